#pragma once

// Reads a command's inputs by key, in the order in which the command asks for them. The
// first input that is missing, null where a value is required, or not of its kind
// refuses the call with the framework's argument error naming the key and the command;
// every later read is skipped, so nothing runs, no lock is taken and nothing is written.
//
// Kinds and the C++ types that read them: integer `std::int64_t`, count `std::uint32_t`,
// number `double`, boolean `bool`, text `std::string`, list of texts
// `std::vector<std::string>`, mode `records::Mode`; `optional<T>` reads an absent key or
// null as none. Keys that the command does not ask for are ignored.

#include <optional>
#include <string>
#include <string_view>

#include "korvanta/commands/call.hpp"
#include "korvanta/commands/context.hpp"
#include "korvanta/json/json.hpp"

namespace korvanta::commands {

class Inputs {
 public:
  Inputs(Context& context, const Call& call);

  // The injected inputs.
  store::Db* db();
  AppHandle* app();

  template <class T>
  T get(std::string_view key) {
    T out{};
    if (refusal_) return out;
    const json::Value* value = member(key);
    if (value == nullptr) {
      refuse(key, "command " + command_ + " missing required key " + std::string(key));
    } else {
      decode(key, *value, out);
    }
    return out;
  }

  template <class T>
  std::optional<T> optional(std::string_view key) {
    if (refusal_) return std::nullopt;
    const json::Value* value = member(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    T out{};
    if (!decode(key, *value, out)) return std::nullopt;
    return out;
  }

  // The argument error of the first refused input, if any.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  const json::Value* member(std::string_view key);
  void refuse(std::string_view key, const std::string& reason);

  // Reads the member with the same strict reader and messages as every record.
  template <class T>
  bool decode(std::string_view key, const json::Value& value, T& out) {
    std::string text;
    json::write_value(text, value);
    json::ReadError error;
    if (json::read_document(text, out, error)) return true;
    refuse(key, error.message);
    return false;
  }

  Context& context_;
  std::string command_;
  json::Value args_;
  std::optional<std::string> args_error_;  // the arguments were no JSON object
  std::optional<std::string> refusal_;
};

}  // namespace korvanta::commands
