/*
 * Validates the page's message step by step, returning a text prefixed "Invalid message:" at the
 * first failing check.
 */
#include "bridge_message.hpp"

#include "korvanta/json/record.hpp"
#include "korvanta/json/writer.hpp"

namespace korvanta::shell {

Result<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
  json::Value document;
  json::ReadError error;
  if (!json::read_document(text, document, error)) {
    return unexpected("Invalid message: " + error.text());
  }
  if (!document.is_object()) return unexpected(std::string("Invalid message: not an object"));

  BridgeMessage message;
  const json::Value* cmd = document.find("cmd");
  if (cmd == nullptr || !cmd->is_string() || cmd->as_string()->empty()) {
    return unexpected(std::string("Invalid message: cmd must be a command name"));
  }
  message.cmd = *cmd->as_string();

  const json::Value* args = document.find("args");
  // Absent or null args become an empty object, so {"cmd":"x"} gives args {} and args_json "{}".
  if (args == nullptr || args->is_null()) {
    message.args = json::Value(json::Value::Object{});
  } else if (args->is_object()) {
    message.args = *args;
  } else {
    return unexpected(std::string("Invalid message: args must be an object"));
  }
  // The text is written anew from the parsed value, not copied from the input.
  json::write_value(message.args_json, message.args);
  return message;
}

}  // namespace korvanta::shell
