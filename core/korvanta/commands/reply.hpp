#pragma once

// Turns a command's outcome into its answer: the reply's JSON form (null for nothing),
// or the error's text.

#include "korvanta/commands/call.hpp"
#include "korvanta/commands/inputs.hpp"
#include "korvanta/error.hpp"
#include "korvanta/json/record.hpp"

namespace korvanta::commands {

template <class T>
Answer reply(const Result<T>& outcome) {
  if (!outcome) return Answer::failure(outcome.error().message());
  return Answer::success(json::to_json(*outcome));
}

inline Answer reply(const Result<void>& outcome) {
  if (!outcome) return Answer::failure(outcome.error().message());
  return Answer::success("null");
}

template <class T>
Answer reply_value(const T& value) {
  return Answer::success(json::to_json(value));
}

inline Answer reply_error(const AppError& error) { return Answer::failure(error.message()); }

// The argument error of a refused call.
inline Answer refused(const Inputs& inputs) { return Answer::failure(*inputs.refusal()); }

}  // namespace korvanta::commands
