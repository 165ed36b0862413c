/*
 * Turns one video's details, a target keyword and a transcript summary into an ordered list of
 * checks, then folds those checks into a 0–100 score. build_audit_checks splits the keyword, title
 * and description into words once and hands them to the text module's phrase and word matchers. It
 * appends checks group by group in the order Title, Description, Tags, Captions, Engagement. When
 * an input is missing, such as the keyword, duration, transcript, view and like counts or comment
 * count, the check becomes a weightless Info or is left out. compute_audit_score reads only each
 * check's status and weight. The helpers in the anonymous namespace format detail text and parse
 * description lines, and keep no state.
 */
#include "korvanta/research/audit_checks.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "korvanta/research/text.hpp"
#include "korvanta/util/rounding.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

using records::Check;
using records::CheckStatus;

// Fills the one "{}" of a detail template.
std::string format(std::string_view text, std::string_view value) {
  // Only the first "{}" is replaced; a template without one comes back unchanged. For example,
  // "Said {} times." with "3" gives "Said 3 times.", while a second "{}" would stay literal.
  const std::size_t at = text.find("{}");
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(value);
  out.append(text.substr(at + 2));
  return out;
}

// Turns a count into decimal text first, so callers can pass size_t values straight in.
std::string format(std::string_view text, std::uint64_t number) {
  return format(text, std::to_string(number));
}

// The parameter order differs from Check's member order, with status before title and weight last.
// The weight is the only number the score uses, and every Info check passes 0.
Check make(std::string_view id, std::string_view group, std::string_view title,
           CheckStatus status, std::uint32_t weight, std::string detail) {
  return Check{std::string(id), std::string(group), status, std::string(title),
               std::move(detail), weight};
}

// Rebuilds words with single spaces, so a tag and the keyword are compared after the same
// split_words normalisation. For example, {"video","editing"} gives "video editing".
std::string joined(const Words& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

// ASCII only and independent of locale, so digits from other scripts never start a timestamp.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a line's timestamp ("0:00", "1:02:03") without the colons, or nothing
// when the line does not begin with one.
std::optional<std::string> timestamp_digits(std::string_view line) {
  // Only the first whitespace token is examined, so "Intro 0:00" is not a timestamp line but "0:00
  // Intro" is.
  const auto tokens = white_space_tokens(line);
  if (tokens.empty()) return std::nullopt;
  // Trailing non-digits are dropped before parsing, so "0:00)" and "1:02:" are read as "0:00" and
  // "1:02".
  std::string_view token = tokens.front();
  while (!token.empty() && !is_ascii_digit(token.back())) token.remove_suffix(1);
  std::string digits;
  std::size_t parts = 0;
  std::size_t start = 0;
  // Splits the token at each colon; each part must be one or two ASCII digits. For example,
  // "1:02:03" yields "10203" in three parts, while "123:45" fails on a three-digit part and "1::2"
  // fails on an empty part.
  while (true) {
    const std::size_t colon = token.find(':', start);
    const std::string_view part =
        token.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                            : colon - start);
    if (part.empty() || part.size() > 2 || !std::all_of(part.begin(), part.end(), is_ascii_digit)) {
      return std::nullopt;
    }
    digits.append(part);
    ++parts;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Accepts only the m:ss and h:mm:ss shapes, so a lone number like "12" has one part and is
  // rejected.
  if (parts < 2 || parts > 3) return std::nullopt;
  return digits;
}

// lines counts the description lines that begin with a timestamp; first_at_zero reflects the first
// such line only.
struct Chapters {
  std::size_t lines = 0;
  bool first_at_zero = false;
};

Chapters count_timestamp_lines(std::string_view description) {
  Chapters chapters;
  std::size_t start = 0;
  // Uses <= so the text after the last newline still gets a pass. An empty description runs once
  // with an empty line, and start then moves past the end.
  while (start <= description.size()) {
    std::size_t end = description.find('\n', start);
    if (end == std::string_view::npos) end = description.size();
    std::string_view line = description.substr(start, end - start);
    // Strips a carriage return so descriptions with CRLF line endings parse the same way.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto digits = timestamp_digits(line)) {
      // Decided on the first timestamp line alone: "0:00" gives digits "000", which are all zeros,
      // and "00:00:00" counts too.
      if (chapters.lines == 0) {
        chapters.first_at_zero =
            std::all_of(digits->begin(), digits->end(), [](char c) { return c == '0'; });
      }
      ++chapters.lines;
    }
    start = end + 1;
  }
  return chapters;
}

bool is_hashtag(std::string_view token) {
  // Needs at least one character after '#'. That next code point must pass
  // util::is_letter_or_number, so "#" and "#!" are not counted but "#1" is.
  if (token.size() < 2 || token.front() != '#') return false;
  std::size_t pos = 1;
  return util::is_letter_or_number(util::next_code_point(token, pos));
}

bool is_link(std::string_view token) {
  return token.starts_with("http://") || token.starts_with("https://");
}

// Printf rounding to one decimal, e.g. 3.456 becomes "3.5".
std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

std::vector<Check> build_audit_checks(const records::VideoInfo& video, std::string_view keyword,
                                      const records::Transcript& transcript) {
  // The raw keyword is kept for the messages, but matching uses these words; has_keyword is false
  // when the keyword splits into no words.
  const Words k = split_words(keyword, 1);
  const bool has_keyword = !k.empty();
  // The transcript counts as read whenever its language is set, even when it has no keyword hits.
  const bool transcript_read = transcript.language.has_value();
  const Words t = split_words(video.title, 1);
  const Words d = split_words(video.description, 1);
  const auto tokens = white_space_tokens(video.description);
  std::vector<Check> checks;

  // Title
  constexpr std::string_view kTitle = "Title";
  // Branch order sets precedence: exact phrase passes, then all words in any order warns, else it
  // fails. For example, "edit video" against the title "How to video edit" warns.
  if (!has_keyword) {
    checks.push_back(make("title_keyword", kTitle, "Keyword in title", CheckStatus::Info, 0,
                          "Add a target keyword to check keyword placement."));
  } else if (!phrase_positions(t, k).empty()) {
    checks.push_back(make("title_keyword", kTitle, "Keyword in title", CheckStatus::Pass, 15,
                          format("The title contains \"{}\".", keyword)));
  } else if (contains_all_words(video.title, k)) {
    checks.push_back(
        make("title_keyword", kTitle, "Keyword in title", CheckStatus::Warn, 15,
             "All the keyword's words are in the title, but not as the exact phrase."));
  } else {
    checks.push_back(make(
        "title_keyword", kTitle, "Keyword in title", CheckStatus::Fail, 15,
        format("The title doesn't contain \"{}\". This is the strongest ranking signal you control.",
               keyword)));
  }
  if (has_keyword) {
    // The title is cut to 40 characters before splitting, so a keyword that straddles the cut does
    // not count as near the start.
    const Words front = split_words(first_characters(video.title, 40), 1);
    if (!phrase_positions(front, k).empty()) {
      checks.push_back(make("title_front", kTitle, "Keyword near the start", CheckStatus::Pass, 5,
                            "The keyword appears in the first 40 characters."));
    } else {
      checks.push_back(
          make("title_front", kTitle, "Keyword near the start", CheckStatus::Warn, 5,
               "Put the keyword in the first 40 characters so it shows in search and suggested "
               "videos."));
    }
  }
  const std::size_t title_length = character_count(video.title);
  // Bands: up to 19 characters warns, 20–70 passes, 71 or more warns.
  if (title_length <= 19) {
    checks.push_back(make("title_length", kTitle, "Title length", CheckStatus::Warn, 5,
                          format("{} characters. Short titles miss chances to match searches.",
                                 title_length)));
  } else if (title_length <= 70) {
    checks.push_back(make("title_length", kTitle, "Title length", CheckStatus::Pass, 5,
                          format("{} characters, fully visible in search.", title_length)));
  } else {
    checks.push_back(
        make("title_length", kTitle, "Title length", CheckStatus::Warn, 5,
             format("{} characters. Titles over about 70 characters get cut off in search.",
                    title_length)));
  }

  // Description
  constexpr std::string_view kDescription = "Description";
  const std::size_t word_count = d.size();
  // Bands over split_words words: under 100 fails, 100–199 warns, 200 or more passes.
  if (word_count < 200) {
    checks.push_back(make("desc_length", kDescription, "Description length",
                          word_count < 100 ? CheckStatus::Fail : CheckStatus::Warn, 10,
                          format("{} words. Aim for 200+ so YouTube understands the topic.",
                                 word_count)));
  } else {
    checks.push_back(make("desc_length", kDescription, "Description length", CheckStatus::Pass,
                          10, format("{} words.", word_count)));
  }
  if (has_keyword) {
    // Unlike desc_count, this needs only all the keyword's words somewhere in the first 150
    // characters, not the exact phrase.
    if (contains_all_words(first_characters(video.description, 150), k)) {
      checks.push_back(make(
          "desc_early", kDescription, "Keyword in the first lines", CheckStatus::Pass, 10,
          "The keyword is in the first 150 characters (the part shown before \"more\")."));
    } else {
      checks.push_back(make("desc_early", kDescription, "Keyword in the first lines",
                            CheckStatus::Fail, 10,
                            "Mention the keyword in the first 1\u20132 sentences; that's the part "
                            "viewers and search see."));
    }
    // Bands for exact phrase occurrences: 0 fails, 1 warns, 2–6 passes, 7 or more warns.
    const std::size_t mentions = phrase_positions(d, k).size();
    if (mentions == 0) {
      checks.push_back(make("desc_count", kDescription, "Keyword mentions", CheckStatus::Fail, 5,
                            "The exact keyword never appears in the description."));
    } else if (mentions == 1) {
      checks.push_back(make("desc_count", kDescription, "Keyword mentions", CheckStatus::Warn, 5,
                            "Mentioned once. 2\u20134 natural mentions help."));
    } else if (mentions <= 6) {
      checks.push_back(make("desc_count", kDescription, "Keyword mentions", CheckStatus::Pass, 5,
                            format("Mentioned {} times.", mentions)));
    } else {
      checks.push_back(make("desc_count", kDescription, "Keyword mentions", CheckStatus::Warn, 5,
                            format("Mentioned {} times, which can look like keyword stuffing.",
                                   mentions)));
    }
  }
  // A missing duration is treated like a short video, giving a weight-0 Info that leaves the score
  // untouched; 180 seconds is the 3-minute cut-off.
  if (!video.duration_seconds || *video.duration_seconds < 180) {
    checks.push_back(make("chapters", kDescription, "Chapters", CheckStatus::Info, 0,
                          "Not needed for videos under 3 minutes."));
  } else {
    const Chapters chapters = count_timestamp_lines(video.description);
    // Fewer than three timestamp lines is treated the same as none.
    if (chapters.lines < 3) {
      checks.push_back(make("chapters", kDescription, "Chapters", CheckStatus::Warn, 5,
                            "Add chapters (timestamps starting at 0:00). Chapters can appear "
                            "directly in Google and YouTube search."));
    } else if (chapters.first_at_zero) {
      checks.push_back(make("chapters", kDescription, "Chapters", CheckStatus::Pass, 5,
                            format("{} chapter timestamps, starting at 0:00.", chapters.lines)));
    } else {
      checks.push_back(make(
          "chapters", kDescription, "Chapters", CheckStatus::Warn, 5,
          "Timestamps found, but YouTube only creates chapters when the first one is 0:00."));
    }
  }
  // Counts whitespace tokens of the description, not split words. Bands: 0 warns, 1–5 passes, 6–15
  // warns, 16 or more fails.
  const auto hashtags =
      static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(), is_hashtag));
  if (hashtags == 0) {
    checks.push_back(make("hashtags", kDescription, "Hashtags", CheckStatus::Warn, 3,
                          "No hashtags. 1\u20133 relevant hashtags help discovery."));
  } else if (hashtags <= 5) {
    checks.push_back(make("hashtags", kDescription, "Hashtags", CheckStatus::Pass, 3,
                          format("{} hashtags.", hashtags)));
  } else if (hashtags <= 15) {
    checks.push_back(
        make("hashtags", kDescription, "Hashtags", CheckStatus::Warn, 3,
             format("{} hashtags. Only the first 3 show above the title; fewer, better ones work "
                    "best.",
                    hashtags)));
  } else {
    checks.push_back(
        make("hashtags", kDescription, "Hashtags", CheckStatus::Fail, 3,
             format("{} hashtags. YouTube ignores all hashtags on videos with more than 15.",
                    hashtags)));
  }
  const auto links = static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(), is_link));
  // Info with weight 0; for example, 1 link gives "1 link in the description."
  checks.push_back(make("links", kDescription, "Links", CheckStatus::Info, 0,
                        std::to_string(links) + (links == 1 ? " link" : " links") +
                            " in the description."));

  // Tags
  constexpr std::string_view kTags = "Tags";
  const std::size_t tag_count = video.tags.size();
  // Bands: 0 tags and 1–4 tags both warn, 5 or more passes, with no upper limit.
  if (tag_count == 0) {
    checks.push_back(make(
        "tags_count", kTags, "Tags", CheckStatus::Warn, 4,
        "No tags. Tags matter less than title and description, but help with misspellings."));
  } else if (tag_count <= 4) {
    checks.push_back(make("tags_count", kTags, "Tags", CheckStatus::Warn, 4,
                          format("{} tags. 5\u201315 relevant tags is typical.", tag_count)));
  } else {
    checks.push_back(
        make("tags_count", kTags, "Tags", CheckStatus::Pass, 4, format("{} tags.", tag_count)));
  }
  if (has_keyword) {
    const std::string wanted = joined(k);
    // Each tag goes through the same split and join as the keyword, so a tag matches when it
    // splits into the same words in the same order.
    const bool found = std::any_of(video.tags.begin(), video.tags.end(), [&](const auto& tag) {
      return joined(split_words(tag, 1)) == wanted;
    });
    if (found) {
      checks.push_back(make("tags_keyword", kTags, "Keyword as a tag", CheckStatus::Pass, 4,
                            "The exact keyword is one of the tags."));
    } else {
      checks.push_back(make("tags_keyword", kTags, "Keyword as a tag", CheckStatus::Warn, 4,
                            format("Add \"{}\" as a tag.", keyword)));
    }
  }

  // Captions
  constexpr std::string_view kCaptions = "Captions";
  // A single uploaded track passes even when the other tracks are automatic; only automatic tracks
  // warn, and no tracks fails.
  if (std::any_of(video.subtitles.begin(), video.subtitles.end(),
                  [](const auto& track) { return !track.is_auto_generated; })) {
    checks.push_back(make("captions", kCaptions, "Captions", CheckStatus::Pass, 8,
                          "Has uploaded (non-automatic) captions."));
  } else if (!video.subtitles.empty()) {
    checks.push_back(make("captions", kCaptions, "Captions", CheckStatus::Warn, 8,
                          "Only automatic captions. Uploading corrected captions improves "
                          "accuracy for viewers and search."));
  } else {
    checks.push_back(make("captions", kCaptions, "Captions", CheckStatus::Fail, 8,
                          "No captions available."));
  }
  const std::size_t hits = transcript.keyword_hits.size();
  // The transcript is tested before the keyword, so with no transcript the "add a keyword" message
  // never shows.
  if (!transcript_read) {
    checks.push_back(make("spoken", kCaptions, "Keyword spoken", CheckStatus::Info, 0,
                          "Transcript not checked (not requested or no captions)."));
  } else if (!has_keyword) {
    checks.push_back(make("spoken", kCaptions, "Keyword spoken", CheckStatus::Info, 0,
                          "Add a target keyword to check the transcript."));
  } else if (hits == 0) {
    checks.push_back(make("spoken", kCaptions, "Keyword spoken", CheckStatus::Fail, 10,
                          "The keyword is never said in the video. YouTube reads the transcript."));
  } else if (hits == 1) {
    checks.push_back(make("spoken", kCaptions, "Keyword spoken", CheckStatus::Warn, 10,
                          "Said once. Saying it 2\u20133 times naturally helps."));
  } else {
    checks.push_back(make("spoken", kCaptions, "Keyword spoken", CheckStatus::Pass, 10,
                          format("Said {} times.", hits)));
  }
  if (has_keyword && transcript_read) {
    // hits > 0 guards front() against an empty vector; the first hit's start, in seconds, must be
    // at most 60.
    if (hits > 0 && transcript.keyword_hits.front().start <= 60) {
      checks.push_back(make("spoken_early", kCaptions, "Said in the first minute",
                            CheckStatus::Pass, 6,
                            "The keyword is said in the first 60 seconds."));
    } else {
      checks.push_back(make("spoken_early", kCaptions, "Said in the first minute",
                            CheckStatus::Warn, 6,
                            "Say the keyword in the first 60 seconds to confirm the topic early."));
    }
  }

  // Engagement
  constexpr std::string_view kEngagement = "Engagement";
  // Needs both counts and at least 100 views, otherwise the like check is left out. For example,
  // 250 likes on 5000 views gives 5.0 and passes, while 150 likes gives 3.0 and warns.
  if (video.views_count && video.likes_count && *video.views_count >= 100) {
    const double rate = static_cast<double>(*video.likes_count) /
                        static_cast<double>(*video.views_count) * 100.0;
    const std::string shown = one_decimal(rate);
    if (rate >= 4) {
      checks.push_back(make("likes", kEngagement, "Like rate", CheckStatus::Pass, 5,
                            format("{}% of viewers liked it (strong).", shown)));
    } else if (rate >= 2) {
      checks.push_back(make("likes", kEngagement, "Like rate", CheckStatus::Warn, 5,
                            format("{}% of viewers liked it (average).", shown)));
    } else {
      checks.push_back(
          make("likes", kEngagement, "Like rate", CheckStatus::Warn, 5,
               format("{}% of viewers liked it (low). Ask viewers to like if it helped.", shown)));
    }
  }
  // Emitted whenever the count is present, including zero.
  if (video.comments_count) {
    checks.push_back(make("comments", kEngagement, "Comments", CheckStatus::Info, 0,
                          std::to_string(*video.comments_count) + " comments."));
  }
  return checks;
}

// Worked example: a Pass of weight 15, a Warn of weight 5 and a Fail of weight 10 give earned
// 30+5+0=35 and total 30+10+20=60, so 3500/60 is about 58.3 and the score is 58.
std::int64_t compute_audit_score(const std::vector<Check>& checks) {
  // Sums in half weights, so that a warning's half weight is whole and an exact half of a
  // percent rounds as one.
  std::uint64_t earned = 0;
  std::uint64_t total = 0;
  for (const auto& check : checks) {
    const std::uint64_t weight = check.weight;
    switch (check.status) {
      case CheckStatus::Pass:
        earned += 2 * weight;
        total += 2 * weight;
        break;
      case CheckStatus::Warn:
        earned += weight;
        total += 2 * weight;
        break;
      case CheckStatus::Fail:
        total += 2 * weight;
        break;
      case CheckStatus::Info:
        break;
    }
  }
  // With no checks, or with only Info checks, the total is 0, and 0 is returned instead of
  // dividing by zero.
  if (total == 0) return 0;
  // Weights are 32-bit and summed in 64 bits before the multiplication by 100.
  return static_cast<std::int64_t>(util::rounded_quotient(earned * 100, total));
}

}  // namespace korvanta::research
