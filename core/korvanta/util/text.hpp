#pragma once

// Unicode text helpers shared by every module that looks at what the user typed.
// Input is UTF-8; a byte that does not start a well-formed sequence counts as one
// character that is neither white space nor a letter.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::util {

// True for a character with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without the Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// The parts of `text` between runs of Unicode White_Space, joined with one U+0020.
std::string collapse_white_space(std::string_view text);

// Full Unicode lower case, with the root locale's rules (no Turkish dotless i).
std::string to_lower(std::string_view text);

// True for a letter or number of any script: the Alphabetic property, or the general
// categories Nd, Nl and No.
bool is_letter_or_number(char32_t c);

// Decodes the character at `text[pos]` and advances `pos` past it. A malformed byte
// gives U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace korvanta::util
