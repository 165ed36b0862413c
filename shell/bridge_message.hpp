#pragma once

// The page's message to the native half: the JSON text {"cmd": name, "args": {…}}.
// Plain C++ without GTK, so tests can link it on its own.

#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/json/value.hpp"

namespace korvanta::shell {

struct BridgeMessage {
  std::string cmd;
  json::Value args;       // always an object; {} when the page sent none
  std::string args_json;  // the same object as JSON text, for the command layer
};

// Reads a message with the strict JSON reader. Fails, with a text for the page, when the
// text is no JSON object, `cmd` is not a non-empty text, or `args` is neither absent, null
// nor an object.
Result<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

}  // namespace korvanta::shell
