#pragma once

// Unicode text helpers shared by every module that looks at what the user typed.
// Input is UTF-8; a byte that does not start a well-formed sequence counts as one
// character that is neither white space nor a letter.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::util {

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

// ---- Words, for matching a keyword against titles and other texts. Two words match when
// their texts are equal byte for byte.

// The words of `text`: lower-cased, cut at every character that is not a letter or
// number, parts shorter than `min_length` characters dropped (0 counts as 1), each
// reduced with `singularize`; in order, repeats kept.
std::vector<std::string> split_words(std::string_view text, std::size_t min_length);

// The singular of an English plural by suffix rules alone; a word shorter than 4 bytes or
// with a byte outside a..z is returned unchanged.
std::string singularize(std::string_view word);

// False for the 26 stopwords ("a", "the", "for", …), true for every other word.
bool is_not_stopword(std::string_view word);

// The words that are not stopwords, in order; all of them when every word is one.
std::vector<std::string> significant_words(const std::vector<std::string>& words);

}  // namespace korvanta::util
