#pragma once

// Word-level text operations shared by the video audit and the keyword explorer: any text
// becomes a list of normalised words (lower case, English plurals reduced), and keywords
// are matched against those words. Pure functions, safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::research {

using Words = std::vector<std::string>;

// Lower-cases `text` (full Unicode mapping), cuts it at every character that is not a
// letter or number, drops the pieces shorter than `min_length` characters (0 counts as 1)
// and singularises the rest, in order.
Words split_words(std::string_view text, std::size_t min_length);

// The singular form of one lower-case English word by a few suffix rules; words shorter
// than 4 bytes or with anything outside a-z stay as they are.
std::string singularize(std::string_view word);

// False for the 26 stopwords ("a", "the", "for", …), true for every other word.
bool is_not_stopword(std::string_view word);

// The words that are not stopwords, in order; all of them when every word is one.
Words significant_words(const Words& words);

// Every index at which `phrase` stands in `words`, ascending, overlaps included.
std::vector<std::size_t> phrase_positions(const Words& words, const Words& phrase);

// Whether every significant word of the keyword occurs somewhere in the text's words.
bool contains_all_words(std::string_view text, const Words& keyword_words);

// The number of characters (Unicode scalar values) of `text`.
std::size_t character_count(std::string_view text);

// `text` cut after its first `count` characters, even inside a word.
std::string_view first_characters(std::string_view text, std::size_t count);

// The pieces of `text` between runs of Unicode white space, empty pieces skipped.
std::vector<std::string_view> white_space_tokens(std::string_view text);

}  // namespace korvanta::research
