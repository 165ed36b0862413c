#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvanta/json/value.hpp"

namespace korvanta::json {

// Appends a JSON string: quote and backslash escaped, \b \t \n \f \r for those
// control characters, \u00XX for the other ones below 32; everything else as it is,
// except bytes that are not well-formed UTF-8, which become U+FFFD.
void write_string(std::string& out, std::string_view text);

void write_integer(std::string& out, std::int64_t value);
void write_unsigned(std::string& out, std::uint64_t value);

// Appends a float in its shortest round-trip digits: plain form for decimal exponents
// -5..15 (always with a fraction, "1.0"), exponent form otherwise ("1e+16", "1e-6").
// A value that is not finite is written as null.
void write_float(std::string& out, double value);

// Appends an arbitrary value, object members in ascending byte order of their keys.
void write_value(std::string& out, const Value& value);

}  // namespace korvanta::json
