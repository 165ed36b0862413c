/*
 * Tests the YouTube organic results part of the DataForSEO layer. It covers the SERP task builder,
 * the parsing of result items into ranked YoutubeResult records, and the reading of task_post
 * replies into PostedTask entries. It also checks building a task_get path from a task id, and the
 * JSON write and read of the YoutubeResult and VideoInfo records. The parsers drop entries that
 * lack the needed identifiers, and they return empty lists for oddly shaped replies.
 */
#include "korvanta/dataforseo/youtube.hpp"

#include <gtest/gtest.h>

#include "korvanta/json/json.hpp"
#include "support/read_error.hpp"

namespace korvanta::dataforseo {
namespace {

using support::read_value;

// Same envelope as in the other parser tests: status 20000 and one result entry holding the given
// items.
json::Value task_with_items(std::string_view items) {
  return read_value(R"({"status_code":20000,"result":[{"items":)" + std::string(items) + "}]}");
}

TEST(SerpTask, HasExactlyItsMembersInKeyOrder) {
  std::string body;
  // Quotes in the keyword are escaped by the writer, and the member is left out when there is no
  // tag.
  json::write_value(body, build_serp_task("how to \"bake\"", 2840, "en", std::nullopt));
  EXPECT_EQ(body, R"({"device":"desktop","keyword":"how to \"bake\"","language_code":"en",)"
                  R"("location_code":2840,"os":"windows"})");
  body.clear();
  // The language code is sent untrimmed, and the tag appears only when one is given.
  json::write_value(body, build_serp_task("bread", 2826, " en ", "42"));
  EXPECT_EQ(body, R"({"device":"desktop","keyword":"bread","language_code":" en ",)"
                  R"("location_code":2826,"os":"windows","tag":"42"})");
}

// The rank comes from rank_absolute when it is an integer literal that fits int64; otherwise it
// comes from rank_group. So 3.0 gives 2, and the out-of-range value gives 7. A video with neither
// field is dropped. Items that are not videos, or whose video_id is missing or not text, are
// dropped too. A negative rank is kept as it is.
TEST(YoutubeResults, TakeTheRankFromTheAbsoluteRankOrTheGroupRank) {
  const auto results = parse_youtube_results(task_with_items(R"([
    {"type":"youtube_video","video_id":"a","rank_absolute":3,"rank_group":2},
    {"type":"youtube_video","video_id":"b","rank_absolute":3.0,"rank_group":2},
    {"type":"youtube_video","video_id":"c"},
    {"type":"youtube_video","video_id":"d","rank_absolute":18446744073709551615,"rank_group":7},
    {"type":"youtube_video","video_id":"e","rank_absolute":-4},
    {"type":"youtube_channel","video_id":"f","rank_absolute":1},
    {"type":"youtube_video","rank_absolute":1},
    {"type":"youtube_video","video_id":5,"rank_absolute":1}
  ])"));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].video_id, "a");
  EXPECT_EQ(results[0].rank, 3);
  EXPECT_EQ(results[1].video_id, "b");
  EXPECT_EQ(results[1].rank, 2);
  EXPECT_EQ(results[2].video_id, "d");
  EXPECT_EQ(results[2].rank, 7);
  EXPECT_EQ(results[3].video_id, "e");
  EXPECT_EQ(results[3].rank, -4);
}

TEST(YoutubeResults, FillEveryMemberOrItsDefault) {
  const auto results = parse_youtube_results(task_with_items(R"([
    {"type":"youtube_video","video_id":"a","rank_absolute":1,"title":"T","url":"U",
     "channel_name":"C","channel_id":"I","channel_url":"L","views_count":1200,
     "publication_date":"P","timestamp":"S","duration_time":"12:34",
     "duration_time_seconds":754,"is_shorts":true},
    {"type":"youtube_video","video_id":"b","rank_absolute":2,"views_count":1200.0,
     "channel_name":null,"is_shorts":"yes","title":7}
  ])"));
  ASSERT_EQ(results.size(), 2u);
  // Members in declaration order: rank, video id, title, url, channel name, channel id, channel
  // link, views, publication date, timestamp, duration text, duration in seconds and the shorts
  // flag.
  const records::YoutubeResult full{1,    "a", "T", "U",     "C", "I", "L",
                                    1200, "P", "S", "12:34", 754, true};
  EXPECT_EQ(results[0], full);
  // For the second item, a float view count, a null channel name, a text is_shorts and a numeric
  // title all fall back to their defaults.
  records::YoutubeResult bare;
  bare.rank = 2;
  bare.video_id = "b";
  EXPECT_EQ(results[1], bare);
}

TEST(YoutubeResults, AnOddlyShapedReplyGivesAnEmptyList) {
  for (const auto* text :
       {R"({})", R"({"result":null})", R"({"result":[]})", R"({"result":[{"items":null}]})",
        R"({"result":[{"items":{}}]})", R"([])", R"(null)"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_youtube_results(read_value(text)).empty());
  }
}

// Every task gives one entry, in order, even when it has no id. The tag comes from data.tag, or is
// empty. An id is kept only when the code is 20100 and the id is text. A refused task takes its
// status_message, or "Task not created" when there is none. A missing cost is 0.
TEST(TaskPost, ReadsCreatedAndRefusedTasksInOrder) {
  const auto tasks = read_value(R"([
    {"id":"t-1","status_code":20100,"cost":0.0006,"data":{"tag":"17"}},
    {"id":"t-2","status_code":40501,"data":{"tag":"18"}},
    {"id":"t-3","status_code":40501,"status_message":"Invalid Field.","cost":0},
    {"status_code":20100,"cost":0.0006},
    {"id":5,"status_code":20100,"data":{"tag":"19"}}
  ])");
  const auto posted = parse_task_post(*tasks.as_array());
  ASSERT_EQ(posted.size(), 5u);
  EXPECT_EQ(posted[0], (PostedTask{"17", "t-1", std::nullopt, 0.0006}));
  EXPECT_EQ(posted[1], (PostedTask{"18", std::nullopt, "Task not created", 0}));
  EXPECT_EQ(posted[2], (PostedTask{"", std::nullopt, "Invalid Field.", 0}));
  EXPECT_EQ(posted[3], (PostedTask{"", std::nullopt, std::nullopt, 0.0006}));
  EXPECT_EQ(posted[4], (PostedTask{"19", std::nullopt, std::nullopt, 0}));
}

// The id is percent-encoded as one segment, so "/", "?" and "=" stay inside it and "..%2F" cannot
// change the path. Hyphens are left as they are.
TEST(TaskGetPath, SendsTheTaskIdAsOnePathSegment) {
  EXPECT_EQ(task_get_path("12140700-1535-0066-0000-a1b2c3d4e5f6"),
            "serp/youtube/organic/task_get/advanced/12140700-1535-0066-0000-a1b2c3d4e5f6");
  EXPECT_EQ(task_get_path("../../appendix/user_data?x=1"),
            "serp/youtube/organic/task_get/advanced/..%2F..%2Fappendix%2Fuser_data%3Fx%3D1");
}

// Every member is written in declaration order, with empty optionals as null. A positional array
// is also read, and the two members after the eleventh keep their defaults.
TEST(YoutubeResultRecord, WritesAllMembersAndReadsThemBack) {
  records::YoutubeResult bare;
  bare.rank = 3;
  bare.video_id = "abc";
  const std::string text = json::to_json(bare);
  EXPECT_EQ(text,
            R"({"rank":3,"video_id":"abc","title":"","url":"","channel_name":null,)"
            R"("channel_id":null,"channel_url":null,"views_count":null,"publication_date":null,)"
            R"("timestamp":null,"duration":null,"duration_seconds":null,"is_shorts":false})");
  auto back = json::parse_document<records::YoutubeResult>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bare);
  auto short_array = json::parse_document<records::YoutubeResult>(
      R"([1,"v","t","u",null,null,null,5,null,null,"1:00"])");
  ASSERT_TRUE(short_array) << short_array.error().message();
  EXPECT_EQ(short_array->views_count, 5);
  EXPECT_FALSE(short_array->is_shorts);
}

// A round trip with a subtitle track gives an equal record. Each failing case is missing one
// required member, or has tags as null. Every error message begins with "Invalid response:" and
// names the problem.
TEST(VideoInfoRecord, RequiresItsNonOptionalMembersInDeclaredOrder) {
  records::VideoInfo info;
  info.video_id = "abc";
  info.subtitles.push_back({"en", true, false});
  const std::string text = json::to_json(info);
  auto back = json::parse_document<records::VideoInfo>(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, info);
  struct Case {
    std::string text;
    std::string message_start;
  };
  const Case cases[] = {
      {R"({"video_id":"a","title":"","url":"","description":"","is_live":false,"subtitles":[]})",
       "Invalid response: missing field `tags`"},
      {R"({"video_id":"a","title":"","url":"","description":"","tags":[],"subtitles":[]})",
       "Invalid response: missing field `is_live`"},
      {R"({"title":"","url":"","tags":[],"is_live":false,"subtitles":[]})",
       "Invalid response: missing field `video_id`"},
      {R"({"video_id":"a","title":"","url":"","description":"","tags":null,"is_live":false,)"
       R"("subtitles":[]})",
       "Invalid response: invalid type: null"},
      {R"({"video_id":"a","title":"","url":"","description":"","tags":[],"is_live":false,)"
       R"("subtitles":[{"language":"en","is_auto_generated":true,"is_translatable":true},)"
       R"({"is_auto_generated":true,"is_translatable":true}]})",
       "Invalid response: missing field `language`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::parse_document<records::VideoInfo>(c.text);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message().starts_with(c.message_start)) << read.error().message();
  }
}

}  // namespace
}  // namespace korvanta::dataforseo
