#pragma once

// The visibility chart: per UTC calendar day of a recent window, how many keywords had
// been checked, how many of them ranked with an own video, how many of those in the top
// 10, and their average own rank. A keyword keeps the state of its latest done check on
// or before the day, so days without a check carry the last known state forward.

#include <cstdint>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {

// The window's days from the oldest to today (UTC), days on which no keyword counts left
// out; `days` 0 or less gives none. The caller holds the Db lock for the whole call, or
// reads on a read-only connection. With `helpers_db`, marks that most of the window lacks
// are worked out by helper threads on read-only connections to that Db's file.
Result<std::vector<records::VisibilityDay>> visibility_by_day(
    store::Connection& connection, std::int64_t workspace_id, std::int64_t days,
    const util::Clock& clock = util::system_clock(), store::Db* helpers_db = nullptr);

}  // namespace korvanta::rank
