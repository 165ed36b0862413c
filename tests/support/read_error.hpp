#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "korvanta/json/json.hpp"
#include "korvanta/json/record.hpp"

namespace korvanta::support {

// "read" when `text` reads as a T, else the reader's error text with its position.
template <class T>
std::string read_error(std::string_view text) {
  T out{};
  json::ReadError error;
  if (json::read_document(text, out, error)) return "read";
  return error.text();
}

// The JSON value of `text`; the test fails when it does not read.
inline json::Value read_value(std::string_view text) {
  json::Value value;
  json::ReadError error;
  EXPECT_TRUE(json::read_value_document(text, value, error)) << text << ": " << error.text();
  return value;
}

}  // namespace korvanta::support
