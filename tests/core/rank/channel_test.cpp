/*
 * Tests how free-typed channel input becomes either a canonical channel URL or a single
 * user-facing message. It also tests the helpers that parsing builds on: handle and channel-ID
 * checks, taking the segment after a marker, URL normalization and video-ID extraction. The
 * message constants are matched exactly, so any wording change in the parser must be made here
 * too. A successful parse holds an optional URL, empty for blank input, and each accepted URL must
 * parse back to itself. channel_warning_for reuses the parser's message for stored values.
 */
#include "korvanta/rank/channel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::rank {
namespace {

const std::string kHandleMessage =
    "That handle doesn't look right. It should look like @yourchannel.";
const std::string kLinkHandleMessage =
    "That handle doesn't look right. It should look like youtube.com/@yourchannel.";
const std::string kNotYoutubeMessage =
    "Enter a YouTube channel link, an @handle, or a channel ID starting with UC.";
const std::string kVideoLinkMessage =
    "That's a video link. Enter the channel's link instead (youtube.com/@\u2026).";
const std::string kChannelIdMessage =
    "That channel ID doesn't look right. It should start with UC and be 24 characters.";
const std::string kOldStyleMessage =
    "Old-style /user/ and /c/ links can't be matched to search results. Open the channel on "
    "YouTube and copy the link that starts with youtube.com/@\u2026";
const std::string kLinkFormMessage =
    "Enter the channel's link in the form youtube.com/@yourchannel.";

// 24 characters using every kind the ID alphabet allows.
const std::string kId = "UCa-b_c1234567890ABCDEFG";

// Joins part times times; a zero or negative count gives an empty string. Used to build handles
// right at the length limits.
std::string repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

TEST(ParseChannelInput, BlankInputMeansNoChannel) {
  // Blank includes Unicode spaces such as the no-break and ideographic spaces, not only ASCII
  // whitespace. The result is a success holding nullopt, not an error.
  for (const std::string input : {"", "   ", "\t\r\n", "\u00A0\u3000"}) {
    SCOPED_TRACE(input);
    const auto parsed = parse_channel_input(input);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, std::nullopt);
  }
}

TEST(ParseChannelInput, AcceptedInputsBecomeCanonicalUrls) {
  struct Case {
    std::string input;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"@MyChannel", "https://www.youtube.com/@MyChannel"},
      {" \t@MyChannel\u3000", "https://www.youtube.com/@MyChannel"},
      {"@abc", "https://www.youtube.com/@abc"},
      {"@" + repeat("a", 30), "https://www.youtube.com/@" + repeat("a", 30)},
      {"@" + repeat("\u00E9", 10), "https://www.youtube.com/@" + repeat("\u00E9", 10)},
      {"@\u041A\u0430\u043D\u0430\u043B-2024.tv_",
       "https://www.youtube.com/@\u041A\u0430\u043D\u0430\u043B-2024.tv_"},
      {kId, "https://www.youtube.com/channel/" + kId},
      {"https://www.youtube.com/@MyChannel/videos?view=0", "https://www.youtube.com/@MyChannel"},
      {"youtube.com/@x_y.z", "https://www.youtube.com/@x_y.z"},
      {"https://m.youtube.com/@MyChannel#about", "https://www.youtube.com/@MyChannel"},
      {"  HTTPS://WWW.YOUTUBE.COM/@MyChannel  ", "https://www.youtube.com/@MyChannel"},
      {"https://www.youtube.com/channel/" + kId + "/featured",
       "https://www.youtube.com/channel/" + kId},
      // The handle is looked for before the channel path.
      {"youtube.com/channel/UCshort/@MyChannel", "https://www.youtube.com/@MyChannel"},
      // The short-link host inside a handle is part of the name, not a video link.
      {"@youtu.beauty", "https://www.youtube.com/@youtu.beauty"},
      {"@YOUTU.BE", "https://www.youtube.com/@YOUTU.BE"},
      {"@m.youtu.be", "https://www.youtube.com/@m.youtu.be"},
      {"https://www.youtube.com/@www.youtu.be/videos", "https://www.youtube.com/@www.youtu.be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parse_channel_input(c.input);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.url);
    // What we store must parse back to itself, or it would warn on the next start.
    const auto again = parse_channel_input(c.url);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, c.url);
  }
}

TEST(ParseChannelInput, RejectedInputsGiveTheMessageForWhatWasTyped) {
  struct Case {
    std::string input;
    std::string message;
  };
  // The message follows what the input looks like. A leading @ gets the bare-handle message even
  // when a link follows it. A link holding /@ gets the link-handle message. Watch, shorts and
  // redirect links get the video message even with a handle present. A lowercase uc prefix or a
  // 23-character ID is not taken as an ID at all. The old-style path check ignores case, but
  // /Channel/ is not taken as a channel path and falls to the generic link message.
  const std::vector<Case> cases = {
      {"@ab", kHandleMessage},
      {"@", kHandleMessage},
      {"@" + repeat("a", 31), kHandleMessage},
      {"@" + repeat("\u00E9", 16), kHandleMessage},
      {"@my channel", kHandleMessage},
      {"@a+b", kHandleMessage},
      {"@o'neil", kHandleMessage},
      {"@youtube.com/@MyChannel", kHandleMessage},
      {"uca-b_c1234567890ABCDEFG", kNotYoutubeMessage},
      {"UCa-b_c1234567890ABCDEF", kNotYoutubeMessage},
      {"https://youtu.be/abc", kNotYoutubeMessage},
      {"MyChannel", kNotYoutubeMessage},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", kVideoLinkMessage},
      {"https://www.youtube.com/@MyChannel/watch", kVideoLinkMessage},
      {"https://www.youtube.com/shorts/dQw4w9WgXcQ", kVideoLinkMessage},
      {"youtube.com/@MyChannel youtu.be", kVideoLinkMessage},
      {"https://youtu.be/dQw4w9WgXcQ?feature=youtube.com", kVideoLinkMessage},
      {"www.YOUTU.BE:443/dQw4w9WgXcQ#youtube.com/@MyChannel", kVideoLinkMessage},
      {"https://www.youtube.com/redirect?q=https://m.youtu.be/x", kVideoLinkMessage},
      {"HTTPS://WWW.YOUTUBE.COM/WATCH?v=x", kVideoLinkMessage},
      {"https://www.youtube.com/@", kLinkHandleMessage},
      {"https://www.youtube.com/@/videos", kLinkHandleMessage},
      {"https://www.youtube.com/@ab", kLinkHandleMessage},
      // A bad handle decides even when a good channel ID follows.
      {"https://www.youtube.com/@a b/channel/" + kId, kLinkHandleMessage},
      {"https://www.youtube.com/channel/UCa-b_c1234567890ABCDEF", kChannelIdMessage},
      {"https://www.youtube.com/channel/", kChannelIdMessage},
      {"https://www.youtube.com/channel/uca-b_c1234567890ABCDEFG", kChannelIdMessage},
      {"https://www.youtube.com/user/name", kOldStyleMessage},
      {"https://www.youtube.com/c/name", kOldStyleMessage},
      {"https://www.youtube.com/C/Name", kOldStyleMessage},
      {"https://www.youtube.com/Channel/" + kId, kLinkFormMessage},
      {"https://www.youtube.com/feed", kLinkFormMessage},
      {"youtube.com", kLinkFormMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parse_channel_input(c.input);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// Absent or blank stored values give no warning, just as blank input means no channel. Any other
// value gives exactly the message the parser would return, so both a stored old-style link and a
// stored bad handle are flagged.
TEST(ChannelWarningFor, IsTheParserMessageForAStoredChannelThatNoLongerParses) {
  EXPECT_EQ(channel_warning_for(std::nullopt), std::nullopt);
  EXPECT_EQ(channel_warning_for(""), std::nullopt);
  EXPECT_EQ(channel_warning_for(" \t\u00A0"), std::nullopt);
  EXPECT_EQ(channel_warning_for("https://www.youtube.com/@MyChannel"), std::nullopt);
  EXPECT_EQ(channel_warning_for("https://www.youtube.com/channel/" + kId), std::nullopt);
  EXPECT_EQ(channel_warning_for("https://www.youtube.com/@youtu.beauty"), std::nullopt);
  EXPECT_EQ(channel_warning_for("https://www.youtube.com/user/foo"), kOldStyleMessage);
  EXPECT_EQ(channel_warning_for("@ab"), kHandleMessage);
}

TEST(IsValidHandle, CountsBytesAndAllowsLettersAndNumbersOfAnyScript) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Length is counted in UTF-8 bytes and must be 3 to 30, so 15 two-byte letters pass and 16 fail.
  // The characters allowed are letters and numbers of any script plus hyphen, dot and underscore.
  // Spaces, symbols, emoji and malformed bytes fail.
  const std::vector<Case> cases = {
      {"ab", false},
      {"abc", true},
      {repeat("a", 30), true},
      {repeat("a", 31), false},
      {repeat("\u00E9", 2), true},    // 2 characters, but 4 bytes
      {repeat("\u00E9", 15), true},   // 30 bytes
      {repeat("\u00E9", 16), false},  // 32 bytes
      {"A-b.c_9", true},
      {"\u0661\u0662\u0663", true},  // Arabic-Indic digits
      {"x\u00AAy", true},            // the first letter above ASCII
      {"x\u00BDy", true},            // a fraction is a number
      {"\u65E5\u672C\u8A9E", true},  // CJK
      {"a b", false},
      {"a+b", false},
      {"o'neil", false},
      {"abc@", false},
      {"ab/c", false},
      {"x\u00A0y", false},      // no-break space, below the letters
      {"x\u00A9y", false},      // copyright sign
      {"x\u00D7y", false},      // multiplication sign
      {"ab\U0001F600", false},  // emoji
      {"abc\xFF", false},       // malformed UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_handle(c.text), c.valid);
  }
}

TEST(IsChannelId, NeedsUcAndTwentyFourIdCharacters) {
  struct Case {
    std::string text;
    bool valid;
  };
  // A channel ID is exactly 24 bytes: a case-sensitive UC, then 22 ASCII letters, digits, hyphens
  // or underscores. A non-ASCII character that happens to make the byte count right still fails.
  const std::vector<Case> cases = {
      {kId, true},
      {"UC" + repeat("_", 22), true},
      {kId.substr(0, 23), false},
      {kId + "x", false},
      {"uc" + kId.substr(2), false},
      {"Uc" + kId.substr(2), false},
      {"XX" + kId.substr(2), false},
      {kId.substr(0, 23) + ".", false},
      {kId.substr(0, 22) + "\u00E9", false},  // 24 bytes, but not ASCII
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_channel_id(c.text), c.valid);
  }
}

TEST(SegmentAfter, StopsAtThePathQueryOrFragmentAfterTheFirstMarker) {
  struct Case {
    std::string text;
    std::string marker;
    std::optional<std::string_view> segment;
  };
  // Only the first occurrence of the marker counts, and it is matched case-sensitively. The
  // segment ends at the next slash, question mark or hash and may be empty. A missing marker gives
  // nullopt rather than an empty view.
  const std::vector<Case> cases = {
      {"youtube.com/@abc/videos", "/@", "abc"},
      {"youtube.com/@abc?x=1/y", "/@", "abc"},
      {"youtube.com/@abc#top", "/@", "abc"},
      {"youtube.com/@abc", "/@", "abc"},
      {"youtube.com/@", "/@", ""},
      {"youtube.com/@/videos", "/@", ""},
      {"/@one/@two", "/@", "one"},
      {"youtube.com/abc", "/@", std::nullopt},
      {"youtube.com/Channel/UC", "/channel/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " after " + c.marker);
    EXPECT_EQ(segment_after(c.text, c.marker), c.segment);
  }
}

TEST(NormalizeUrl, StripsEachPrefixInOneStepInItsTurn) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  Https://www.m.Channel/Path//  ", "channel/path"},
      {"http://http://www.www.a/b/", "a/b"},
      {"http://https://a", "https://a"},  // uncovered after its own step
      {"www.https://a", "https://a"},
      {"m.www.a", "www.a"},
      {"https://https://m.m.a", "a"},
      {"example.com/a//b", "example.com/a//b"},
      {"\u00C9COLE.fr/", "\u00E9cole.fr"},
      {"   ", ""},
      {"https://", ""},
      {"///", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_url(c.input), c.expected);
  }
}

TEST(VideoIdFromInput, TakesABareIdOrTheFirstMarkerThatYieldsOne) {
  struct Case {
    std::string input;
    std::optional<std::string> id;
  };
  // After trimming, a bare 11-character ID of letters, digits, hyphen and underscore is taken as
  // is. Otherwise v=, youtu.be/, shorts/, live/ and embed/ are tried, and the first that gives 11
  // ID characters wins. Host matching is case-sensitive, so YOUTU.BE yields nothing. Twelve
  // characters or a stray ? also yield nothing.
  const std::vector<Case> cases = {
      {"dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {" \tab-_CD12xyZ\u3000", "ab-_CD12xyZ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s", "dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ?si=x", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/shorts/ab-_CD12xyZ", "ab-_CD12xyZ"},
      {"https://www.youtube.com/live/ab-_CD12xyZ?feature=share", "ab-_CD12xyZ"},
      {"https://www.youtube.com/embed/ab-_CD12xyZ", "ab-_CD12xyZ"},
      // Only eleven characters are taken; what follows them is not looked at.
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQX", "dQw4w9WgXcQ"},
      // A "v=" that yields no ID gives way to the later markers.
      {"v=short&x=1 https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      // ...but a later "v=" is never tried.
      {"https://www.youtube.com/watch?v=short&v=dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt},
      {"https://YOUTU.BE/dQw4w9WgXcQ", std::nullopt},
      {"dQw4w9WgX?c", std::nullopt},
      {"dQw4w9WgXcQX", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(video_id_from_input(c.input), c.id);
  }
}

}  // namespace
}  // namespace korvanta::rank
