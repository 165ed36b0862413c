/*
 * Tests the video-info and subtitles parts of the DataForSEO layer. The two task builders are
 * checked as serialised text with sorted keys. parse_video_info takes only the first
 * youtube_video_info item and fills each field from a value of the expected kind, or leaves its
 * default. parse_subtitle_segments keeps every item whose text is a string, along with its numeric
 * start time. Default-constructed records serve as the expected value for sparse or mistyped
 * input.
 */
#include "korvanta/dataforseo/video.hpp"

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

TEST(VideoTasks, HaveExactlyTheirMembersInKeyOrder) {
  std::string body;
  json::write_value(body, build_video_info_task("dQw4w9WgXcQ", 2840, "en"));
  EXPECT_EQ(body, R"({"device":"desktop","language_code":"en","location_code":2840,)"
                  R"("os":"windows","video_id":"dQw4w9WgXcQ"})");
  body.clear();
  // The subtitles task is the info task plus subtitles_language, which sorts between os and
  // video_id.
  json::write_value(body, build_subtitles_task("dQw4w9WgXcQ", 2826, "en", "en-GB"));
  EXPECT_EQ(body, R"({"device":"desktop","language_code":"en","location_code":2826,)"
                  R"("os":"windows","subtitles_language":"en-GB","video_id":"dQw4w9WgXcQ"})");
}

// Only the first youtube_video_info item is considered. An empty value, no items, or no item of
// that type gives no details.
TEST(VideoInfo, ComesFromTheFirstVideoInfoItemOnly) {
  EXPECT_FALSE(parse_video_info(json::Value()));
  EXPECT_FALSE(parse_video_info(task_with_items("[]")));
  EXPECT_FALSE(parse_video_info(task_with_items(R"([{"type":"other","video_id":"a"}])")));
  // The first matching item has no id: no details, even though a later one has.
  EXPECT_FALSE(parse_video_info(task_with_items(
      R"([{"type":"youtube_video_info"},{"type":"youtube_video_info","video_id":"b"}])")));
  const auto info = parse_video_info(task_with_items(
      R"([{"type":"other","video_id":"x"},{"type":"youtube_video_info","video_id":"a"},)"
      R"({"type":"youtube_video_info","video_id":"b"}])"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->video_id, "a");
}

// "1,234,567" reads as 1234567, 1500.6 rounds to 1501, and "1.2M" is unreadable. Subscribers come
// from the nested count member. Non-text tags are dropped, and the duration text "754" reads as
// 754. A subtitle track without a language is dropped, and a missing flag reads as false.
TEST(VideoInfo, FillsEveryFieldOrItsDefault) {
  const auto full = parse_video_info(task_with_items(R"([{"type":"youtube_video_info",
    "video_id":"abc","title":"T","url":"https://y/abc","thumbnail_url":"https://i/abc",
    "channel_name":"C","channel_url":"https://y/@c","description":"D",
    "views_count":"1,234,567","likes_count":1500.6,"comments_count":"1.2M",
    "channel_subscribers_count":{"count":52000},"publication_date":"2026-10-01",
    "timestamp":"2026-10-01 12:00:00 +00:00","keywords":["a","b",7,"c"],"category":"Music",
    "duration_time_seconds":"754","is_live":true,
    "subtitles":[{"language":"en","is_auto_generated":true,"is_translatable":true},
                 {"is_auto_generated":false},{"language":"de"}]}])"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->title, "T");
  EXPECT_EQ(full->url, "https://y/abc");
  EXPECT_EQ(full->thumbnail_url, "https://i/abc");
  EXPECT_EQ(full->channel_name, "C");
  EXPECT_EQ(full->channel_url, "https://y/@c");
  EXPECT_EQ(full->description, "D");
  EXPECT_EQ(full->views_count, 1234567);
  EXPECT_EQ(full->likes_count, 1501);
  EXPECT_EQ(full->comments_count, std::nullopt);
  EXPECT_EQ(full->subscribers_count, 52000);
  EXPECT_EQ(full->publication_date, "2026-10-01");
  EXPECT_EQ(full->timestamp, "2026-10-01 12:00:00 +00:00");
  EXPECT_EQ(full->tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(full->category, "Music");
  EXPECT_EQ(full->duration_seconds, 754);
  EXPECT_TRUE(full->is_live);
  EXPECT_EQ(full->subtitles, (std::vector<records::SubtitleTrack>{{"en", true, true},
                                                                   {"de", false, false}}));

  // Each wrongly typed member falls back to its default: a numeric title, tags as a string,
  // subscribers as a bare number, is_live as text and null subtitles. The result equals a default
  // record with only the id set.
  const auto bare = parse_video_info(task_with_items(
      R"([{"type":"youtube_video_info","video_id":"abc","title":5,"keywords":"x",)"
      R"("channel_subscribers_count":52000,"is_live":"yes","subtitles":null}])"));
  ASSERT_TRUE(bare);
  records::VideoInfo expected;
  expected.video_id = "abc";
  EXPECT_EQ(*bare, expected);
}

TEST(SubtitleSegments, KeepTextItemsWithTheirStartTimes) {
  EXPECT_TRUE(parse_subtitle_segments(json::Value()).empty());
  EXPECT_TRUE(parse_subtitle_segments(task_with_items("{}")).empty());
  const auto segments = parse_subtitle_segments(task_with_items(
      R"([{"start_time":12,"text":"hello"},{"start_time":13,"text":null},)"
      R"({"text":" spaced "},{"start_time":"14","text":""},{"start_time":2.5,"text":"x"}])"));
  EXPECT_EQ(segments, (std::vector<SubtitleSegment>{
                          {12.0, "hello"}, {0.0, " spaced "}, {0.0, ""}, {2.5, "x"}}));
}

}  // namespace
}  // namespace korvanta::dataforseo
