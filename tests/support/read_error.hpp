#pragma once

#include <string>
#include <string_view>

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

}  // namespace korvanta::support
