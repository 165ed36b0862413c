#include "korvanta/research/difficulty.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "korvanta/research/text.hpp"
#include "korvanta/util/rfc3339.hpp"
#include "korvanta/util/rounding.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

constexpr double kViewsWeight = 0.55;
constexpr double kTitlesWeight = 0.3;
constexpr double kChannelsWeight = 0.15;
constexpr auto kTwoYears = std::chrono::seconds(63'072'000);

std::optional<std::int64_t> median(std::vector<std::int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  const std::int64_t a = values[middle - 1];
  const std::int64_t b = values[middle];
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum / 2;
  // Both halves are large and of one sign: halve first, keeping the cut toward zero.
  return a / 2 + b / 2 + (a % 2 + b % 2) / 2;
}

// The score of the three terms as a whole number, halves away from zero.
std::int64_t to_score(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// The views term in quarters of its weight, when it is a whole number of quarters: without a
// count, for a median of 1,000 views or less, of 10,000,000 or more, or of exactly 10,000,
// 100,000 or 1,000,000. The logarithm of any other median is irrational, and so is the score.
std::optional<std::uint64_t> views_quarters(std::optional<std::int64_t> median) {
  if (!median || *median <= 1'000) return 0;
  if (*median >= 10'000'000) return 4;
  switch (*median) {
    case 10'000:
      return 1;
    case 100'000:
      return 2;
    case 1'000'000:
      return 3;
    default:
      return std::nullopt;
  }
}

// DataForSEO's result times, "YYYY-MM-DD HH:MM:SS +HH:MM", "YYYY-MM-DD HH:MM:SS +HHMM" or
// "YYYY-MM-DD HH-MM-SS +HH:MM", written as RFC 3339 for the one reader of stored times.
std::optional<std::string> as_rfc3339(std::string_view text) {
  const bool colon_offset = text.size() == 26;
  if (!colon_offset && text.size() != 25) return std::nullopt;
  if (text[19] != ' ' || (colon_offset && text[23] != ':')) return std::nullopt;
  std::string out(text.substr(0, 19));
  if (colon_offset && out[13] == '-' && out[16] == '-') out[13] = out[16] = ':';
  if (out[13] != ':' || out[16] != ':') return std::nullopt;
  out += text.substr(20, 3);
  out += ':';
  out += text.substr(text.size() - 2);
  return out;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_result_timestamp(std::string_view text) {
  text = util::trim_white_space(text);
  if (auto rewritten = as_rfc3339(text)) return util::parse_rfc3339(*rewritten);
  return util::parse_rfc3339(text);
}

void unique_channel_keys(std::span<const records::YoutubeResult> sample,
                         std::set<std::string>& keys) {
  for (const auto& result : sample) {
    if (result.channel_id) {
      keys.insert(*result.channel_id);
    } else if (result.channel_name) {
      keys.insert(*result.channel_name);
    } else {
      keys.insert(result.video_id);
    }
  }
}

std::string_view difficulty_label(std::int64_t score) {
  if (score < 30) return "Easy";
  if (score < 60) return "Medium";
  return "Hard";
}

records::Difficulty compute_difficulty(std::string_view keyword,
                                       const std::vector<records::YoutubeResult>& results,
                                       std::chrono::system_clock::time_point now) {
  const std::span<const records::YoutubeResult> sample(results.data(),
                                                       std::min(kDifficultySample, results.size()));
  const std::size_t n = sample.size();
  records::Difficulty difficulty;
  difficulty.sample_size = n;
  if (n == 0) {
    difficulty.label = std::string(difficulty_label(0));
    return difficulty;
  }

  std::vector<std::int64_t> views;
  for (const auto& result : sample) {
    if (result.views_count) views.push_back(*result.views_count);
  }
  difficulty.median_views = median(std::move(views));
  double views_term = 0;
  if (difficulty.median_views) {
    const double magnitude =
        std::log10(static_cast<double>(std::max<std::int64_t>(*difficulty.median_views, 1)));
    views_term = std::min(1.0, std::max(0.0, (magnitude - 3) * 0.25)) * kViewsWeight;
  }

  const auto keyword_words = significant_words(split_words(keyword, 2));
  const auto cutoff = now - kTwoYears;
  for (const auto& result : sample) {
    if (!keyword_words.empty()) {
      const auto title_words = split_words(result.title, 2);
      const std::unordered_set<std::string> title_set(title_words.begin(), title_words.end());
      const bool matches = std::all_of(keyword_words.begin(), keyword_words.end(),
                                       [&](const auto& word) { return title_set.contains(word); });
      if (matches) ++difficulty.titles_matching;
    }
    if (result.timestamp) {
      const auto published = parse_result_timestamp(*result.timestamp);
      if (published && *published < cutoff) ++difficulty.older_than_2y;
    }
    if (result.is_shorts) ++difficulty.shorts;
  }
  std::set<std::string> channels;
  unique_channel_keys(sample, channels);
  difficulty.unique_channels = channels.size();

  const double count = static_cast<double>(n);
  const double titles_term =
      static_cast<double>(difficulty.titles_matching) / count * kTitlesWeight;
  const double channels_term =
      n > 1 ? static_cast<double>(n - difficulty.unique_channels) / (count - 1) * kChannelsWeight
            : 0.0;
  if (const auto quarters = views_quarters(difficulty.median_views)) {
    // The three terms are fractions then: add them up in whole numbers over 4·n·(n − 1),
    // so that a score of an exact half rounds as one.
    const std::uint64_t others = std::max<std::uint64_t>(n - 1, 1);
    const std::uint64_t part = 55 * *quarters * n * others +
                               120 * difficulty.titles_matching * others +
                               (n > 1 ? 60 * (n - difficulty.unique_channels) * n : 0);
    difficulty.score = static_cast<std::int64_t>(util::rounded_quotient(part, 4 * n * others));
  } else {
    difficulty.score = to_score(((views_term + titles_term) + channels_term) * 100);
  }
  difficulty.label = std::string(difficulty_label(difficulty.score));
  return difficulty;
}

}  // namespace korvanta::research
