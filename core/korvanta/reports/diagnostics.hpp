#pragma once

// The diagnostics report: nine lines of plain text that the user copies for support. It
// holds no secret, no keyword, no workspace name and no channel link.

#include <cstdint>
#include <string>
#include <string_view>

#include "korvanta/store/db.hpp"

namespace korvanta::reports {

// The system and processor the program was built for, as line 2 shows them.
std::string_view build_system();
std::string_view build_architecture();

// The one integer of a single-row query, or -1 when the query fails in any way.
std::int64_t count_or_minus_one(store::Connection& connection, std::string_view sql);

// "off" only when the stored value is exactly "0"; unset or unreadable is "on".
std::string_view setting_on_off(store::Connection& connection, std::string_view key);

// Never fails: a figure that cannot be read is written as -1, "never" or "none". The
// caller holds the Db lock for the whole call.
std::string build_diagnostics_text(store::Connection& connection, std::string_view version,
                                   bool connected, bool key_set);

}  // namespace korvanta::reports
