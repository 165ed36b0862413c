/*
 * Turns free text into normalised word lists and matches keywords against them. split_words
 * lower-cases the text, walks it one code point at a time, cuts runs of letters and numbers and
 * passes each long-enough run through singularize. significant_words removes stopwords, and
 * phrase_positions and contains_all_words compare these lists by exact string equality. The
 * character helpers count and cut by code point, as next_code_point advances, rather than by byte.
 */
#include "korvanta/research/text.hpp"

#include <algorithm>
#include <array>

#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

// Entries must already be in the form split_words produces; "this" survives singularize only
// because its final 's' follows an 'i'.
constexpr std::array<std::string_view, 26> kStopwords = {
    "a",   "i",   "an",   "in",   "on",   "at",   "to",   "of",   "or",
    "by",  "vs",  "is",   "my",   "it",   "the",  "for",  "and",  "are",
    "you", "with", "from", "into", "your", "this", "that", "about"};

}  // namespace

Words split_words(std::string_view text, std::size_t min_length) {
  if (min_length == 0) min_length = 1;
  const std::string lower = util::to_lower(text);
  const std::string_view view(lower);
  Words words;
  std::size_t pos = 0;
  std::size_t chunk_start = 0;
  std::size_t chunk_chars = 0;
  // chunk_chars counts code points while the substring is cut by byte offsets; with min_length 3,
  // "de café" drops "de" and keeps "café", four characters though more bytes.
  const auto finish_chunk = [&](std::size_t end) {
    if (chunk_chars >= min_length) {
      words.push_back(singularize(view.substr(chunk_start, end - chunk_start)));
    }
    chunk_chars = 0;
  };
  while (pos < view.size()) {
    const std::size_t start = pos;
    const char32_t c = util::next_code_point(view, pos);
    if (util::is_letter_or_number(c)) {
      if (chunk_chars == 0) chunk_start = start;
      ++chunk_chars;
    } else if (chunk_chars > 0) {
      finish_chunk(start);
    }
  }
  // Flushes a word that runs to the very end of the text, which no separator closed.
  if (chunk_chars > 0) finish_chunk(view.size());
  return words;
}

std::string singularize(std::string_view word) {
  if (word.size() < 4) return std::string(word);
  // Any other byte, including those of accented letters in UTF-8, leaves the word unchanged.
  if (!std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return std::string(word);
  }
  // The length guard keeps four-letter words out of this rule: "cities" becomes "city", while
  // "ties" falls through to the final 's' rule and becomes "tie".
  if (word.size() > 4 && word.ends_with("ies")) {
    return std::string(word.substr(0, word.size() - 3)) + "y";
  }
  // Only "es" is dropped: "classes" gives "class" and "boxes" gives "box".
  for (const std::string_view suffix : {"sses", "xes", "ches", "shes", "zzes"}) {
    if (word.ends_with(suffix)) return std::string(word.substr(0, word.size() - 2));
  }
  if (word.back() == 's') {
    const char before = word[word.size() - 2];
    // Protects words such as "glass", "status" and "analysis", which end in 's' without being
    // plurals.
    if (before != 's' && before != 'u' && before != 'i') {
      return std::string(word.substr(0, word.size() - 1));
    }
  }
  return std::string(word);
}

bool is_not_stopword(std::string_view word) {
  return std::find(kStopwords.begin(), kStopwords.end(), word) == kStopwords.end();
}

Words significant_words(const Words& words) {
  Words kept;
  for (const auto& word : words) {
    if (is_not_stopword(word)) kept.push_back(word);
  }
  // A keyword made only of stopwords, such as ["to", "it"], is returned whole rather than emptied.
  if (!kept.empty()) return kept;
  return words;
}

std::vector<std::size_t> phrase_positions(const Words& words, const Words& phrase) {
  std::vector<std::size_t> positions;
  const std::size_t n = words.size();
  const std::size_t m = phrase.size();
  // An empty phrase yields no positions rather than every index.
  if (m == 0 || m > n) return positions;
  // Writing i + m <= n avoids computing n - m. For words "a b a b a" and phrase "a b a", it finds
  // 0 and 2.
  for (std::size_t i = 0; i + m <= n; ++i) {
    if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) {
      positions.push_back(i);
    }
  }
  return positions;
}

bool contains_all_words(std::string_view text, const Words& keyword_words) {
  // Keyword words are compared exactly, so they must already be lower-case and singularised the
  // way split_words does it.
  const Words words = split_words(text, 1);
  const Words wanted = significant_words(keyword_words);
  if (wanted.empty() || words.empty()) return false;
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  });
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Each iteration consumes one code point and increments count once.
  for (std::size_t pos = 0; pos < text.size(); ++count) util::next_code_point(text, pos);
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    util::next_code_point(text, pos);
  }
  // A count beyond the text's length returns the whole text.
  return text.substr(0, pos);
}

std::vector<std::string_view> white_space_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  std::size_t token_start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (util::is_white_space(util::next_code_point(text, pos))) {
      if (token_start != std::string_view::npos) {
        tokens.push_back(text.substr(token_start, start - token_start));
        token_start = std::string_view::npos;
      }
    } else if (token_start == std::string_view::npos) {
      token_start = start;
    }
  }
  // Closes a token that reaches the end of the text.
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

}  // namespace korvanta::research
