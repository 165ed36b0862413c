/*
 * Parses the call's argument text once, when built, and holds any parse or non-object error; the
 * first member read turns that error into the refusal, and a later refusal never replaces the
 * first.
 */
#include "korvanta/commands/inputs.hpp"

namespace korvanta::commands {

Inputs::Inputs(Context& context, const Call& call) : context_(context), command_(call.name()) {
  json::ReadError error;
  if (!json::read_value_document(call.args(), args_, error)) {
    args_error_ = error.text();
  } else if (!args_.is_object()) {
    args_error_ = "the arguments are not a JSON object";
  }
}

store::Db* Inputs::db() {
  if (refusal_) return nullptr;
  // A closed database refuses the call under the key `db` and still returns the null pointer.
  if (context_.db == nullptr) refuse("db", "the database is not open");
  return context_.db;
}

AppHandle* Inputs::app() { return refusal_ ? nullptr : &context_.app; }

const json::Value* Inputs::member(std::string_view key) {
  if (args_error_) {
    refuse(key, *args_error_);
    return nullptr;
  }
  return args_.find(key);
}

void Inputs::refuse(std::string_view key, const std::string& reason) {
  if (refusal_) return;
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

}  // namespace korvanta::commands
