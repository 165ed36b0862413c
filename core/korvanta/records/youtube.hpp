/*
 * Declares the records for YouTube data fetched from the search service: one ranked entry of a
 * result list, a video's details with its subtitle tracks, and the reply of the one-off search.
 * Each record is paired with a describe overload that lists its JSON keys through json::record.
 * YoutubeResult alone marks some keys with json::defaulted instead of field. VideoInfo nests
 * SubtitleTrack and SearchResult nests YoutubeResult, so their JSON holds arrays of those objects.
 */
#pragma once

// What DataForSEO reports about YouTube videos: one entry of a search result list, the
// details of one video and its subtitle tracks. Each record's JSON form is its member
// table below, in this order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::records {

using json::defaulted;
using json::field;
using json::Tag;

// One entry of a search result list: rank, video_id, title and url are plain values, while the
// channel, the counts, the dates and the durations may each be absent, and is_shorts defaults to
// false.
struct YoutubeResult {
  std::int64_t rank = 0;
  std::string video_id;
  std::string title;
  std::string url;
  std::optional<std::string> channel_name;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_url;
  std::optional<std::int64_t> views_count;
  std::optional<std::string> publication_date;
  std::optional<std::string> timestamp;
  // duration and duration_seconds are separate members, one text and one number, and either may be
  // missing while the other is present.
  std::optional<std::string> duration;
  std::optional<std::int64_t> duration_seconds;
  bool is_shorts = false;
  friend bool operator==(const YoutubeResult&, const YoutubeResult&) = default;
};
// timestamp, duration_seconds and is_shorts are listed with defaulted, while the ten other keys
// use field.
constexpr auto describe(Tag<YoutubeResult>) {
  using Y = YoutubeResult;
  return json::record<Y>(
      "YoutubeResult", field("rank", &Y::rank), field("video_id", &Y::video_id),
      field("title", &Y::title), field("url", &Y::url), field("channel_name", &Y::channel_name),
      field("channel_id", &Y::channel_id), field("channel_url", &Y::channel_url),
      field("views_count", &Y::views_count), field("publication_date", &Y::publication_date),
      defaulted("timestamp", &Y::timestamp), field("duration", &Y::duration),
      defaulted("duration_seconds", &Y::duration_seconds), defaulted("is_shorts", &Y::is_shorts));
}

// One subtitle track of a video, named by its language, with two flags that default to false.
struct SubtitleTrack {
  std::string language;
  bool is_auto_generated = false;
  bool is_translatable = false;
  friend bool operator==(const SubtitleTrack&, const SubtitleTrack&) = default;
};
constexpr auto describe(Tag<SubtitleTrack>) {
  return json::record<SubtitleTrack>("SubtitleTrack", field("language", &SubtitleTrack::language),
                                     field("is_auto_generated", &SubtitleTrack::is_auto_generated),
                                     field("is_translatable", &SubtitleTrack::is_translatable));
}

// A single video's details. description is a plain string, and tags and subtitles are lists, so an
// empty value rather than an absent one marks their lack; the counts and dates are optional.
struct VideoInfo {
  std::string video_id;
  std::string title;
  std::string url;
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> channel_name;
  std::optional<std::string> channel_url;
  std::string description;
  std::optional<std::int64_t> views_count;
  std::optional<std::int64_t> likes_count;
  std::optional<std::int64_t> comments_count;
  std::optional<std::int64_t> subscribers_count;
  std::optional<std::string> publication_date;
  std::optional<std::string> timestamp;
  std::vector<std::string> tags;
  std::optional<std::string> category;
  std::optional<std::int64_t> duration_seconds;
  bool is_live = false;
  std::vector<SubtitleTrack> subtitles;
  friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};
// Eighteen keys, all through field, in member order; subtitles serializes as an array of
// SubtitleTrack objects.
constexpr auto describe(Tag<VideoInfo>) {
  using V = VideoInfo;
  return json::record<V>(
      "VideoInfo", field("video_id", &V::video_id), field("title", &V::title),
      field("url", &V::url), field("thumbnail_url", &V::thumbnail_url),
      field("channel_name", &V::channel_name), field("channel_url", &V::channel_url),
      field("description", &V::description), field("views_count", &V::views_count),
      field("likes_count", &V::likes_count), field("comments_count", &V::comments_count),
      field("subscribers_count", &V::subscribers_count),
      field("publication_date", &V::publication_date), field("timestamp", &V::timestamp),
      field("tags", &V::tags), field("category", &V::category),
      field("duration_seconds", &V::duration_seconds), field("is_live", &V::is_live),
      field("subtitles", &V::subtitles));
}

// The reply of the one-off YouTube search: the results in the order received and the
// request's cost.
struct SearchResult {
  // The results keep the order they were received in, and each entry carries its own rank;
  // SearchResult has no operator==.
  std::vector<YoutubeResult> results;
  double cost_usd = 0;
};
constexpr auto describe(Tag<SearchResult>) {
  return json::record<SearchResult>("SearchResult", field("results", &SearchResult::results),
                                    field("cost_usd", &SearchResult::cost_usd));
}

}  // namespace korvanta::records
