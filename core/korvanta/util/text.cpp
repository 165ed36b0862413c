/*
 * Decodes UTF-8 one character at a time and builds white-space trimming, white-space collapsing,
 * lower-casing and letter or number tests on ICU's Unicode properties. next_code_point is the one
 * decoder. Both trim and collapse step through it, so they agree on where characters begin.
 * json::utf8_sequence_length decides whether a sequence is well-formed. to_lower takes a byte-only
 * path for ASCII text and uses ICU otherwise.
 */
#include "korvanta/util/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "korvanta/json/utf8.hpp"

namespace korvanta::util {

// The caller keeps pos < text.size(). For "é" (C3 A9), length 2 masks 0xC3 to 3, and (3 << 6) |
// 0x29 gives U+00E9.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  const auto length = json::utf8_sequence_length(text.substr(pos));
  if (length == 0) {
    ++pos;
    return U'\uFFFD';
  }
  char32_t c = length == 2 ? (b0 & 0x1Fu) : length == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  }
  pos += length;
  return c;
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_white_space(std::string_view text) {
  // One forward pass with the one decoder, so both ends agree on where characters start.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (is_white_space(next_code_point(text, pos))) continue;
    if (begin == text.size()) begin = start;
    end = pos;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (is_white_space(next_code_point(text, pos))) {
      // The flag is set only after something has been written, so leading white space is dropped.
      // Trailing white space sets it, but nothing follows to emit it.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    // The original bytes are copied, so a malformed byte passes through unchanged.
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.reserve(text.size());
    // Adding 32 maps 'A'–'Z' onto 'a'–'z'. Every other byte is below 0x80 here and is kept.
    for (const char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    return out;
  }
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(out);
  return out;
}

bool is_letter_or_number(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // The Alphabetic property is tested first, and the three number categories only for characters
  // it rejects.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

}  // namespace korvanta::util
