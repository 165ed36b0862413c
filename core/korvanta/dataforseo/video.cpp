/*
 * Builds the task objects for the video-info and subtitles endpoints and turns one task of each
 * reply into records. Both builders share base_task, so the two requests differ only in
 * subtitles_language. Each request wraps its single task in a one-element array and hands it to
 * dataforseo_request. Both parsers read the first result's items array through first_result_items,
 * and take a missing or non-array path as no data rather than as an error.
 */
#include "korvanta/dataforseo/video.hpp"

#include <utility>

namespace korvanta::dataforseo {

namespace {

// The fields both video requests share; device and os are fixed to desktop and windows, so only
// the video id, language and location vary between calls.
json::Value::Object base_task(std::string_view video_id, std::int64_t location_code,
                              std::string_view language_code) {
  json::Value::Object task;
  task.emplace("device", "desktop");
  task.emplace("language_code", std::string(language_code));
  task.emplace("location_code", location_code);
  task.emplace("os", "windows");
  task.emplace("video_id", std::string(video_id));
  return task;
}

// The path is result[0].items; callers take a null pointer as a task without items.
const json::Value::Array* first_result_items(const json::Value& task) {
  return member(element(member(task, "result"), 0), "items").as_array();
}

}  // namespace

json::Value build_video_info_task(std::string_view video_id, std::int64_t location_code,
                                  std::string_view language_code) {
  return base_task(video_id, location_code, language_code);
}

json::Value build_subtitles_task(std::string_view video_id, std::int64_t location_code,
                                 std::string_view language_code,
                                 std::string_view subtitles_language) {
  auto task = base_task(video_id, location_code, language_code);
  // Added after the shared fields, so a subtitles task is a video-info task plus this one key.
  task.emplace("subtitles_language", std::string(subtitles_language));
  return task;
}

Result<Reply> request_video_info(const Client& client, std::string_view video_id,
                                 std::int64_t location_code, std::string_view language_code) {
  const json::Value body(
      json::Value::Array{build_video_info_task(video_id, location_code, language_code)});
  return dataforseo_request(client, kVideoInfoEndpoint, kVideoInfoEndpoint, body);
}

Result<Reply> request_video_subtitles(const Client& client, std::string_view video_id,
                                      std::int64_t location_code, std::string_view language_code,
                                      std::string_view subtitles_language) {
  const json::Value body(json::Value::Array{
      build_subtitles_task(video_id, location_code, language_code, subtitles_language)});
  return dataforseo_request(client, kVideoSubtitlesEndpoint, kVideoSubtitlesEndpoint, body);
}

std::optional<records::VideoInfo> parse_video_info(const json::Value& task) {
  const auto* items = first_result_items(task);
  // An empty items array and a missing one both give nullopt, as does a task without a video-info
  // item.
  if (items == nullptr || items->empty()) return std::nullopt;
  const json::Value* item = nullptr;
  // Only the first item typed youtube_video_info is used; any later ones are ignored.
  for (const auto& candidate : *items) {
    if (text_member(member(candidate, "type")) == "youtube_video_info") {
      item = &candidate;
      break;
    }
  }
  if (item == nullptr) return std::nullopt;
  auto video_id = text_member(member(*item, "video_id"));
  // The video id is the one required field. Without a textual id no record is made, while every
  // other field falls back to empty text or stays unset.
  if (!video_id) return std::nullopt;

  records::VideoInfo info;
  info.video_id = std::move(*video_id);
  // The title, url and description default to empty strings; the other texts stay optional, so an
  // absent value can be told apart from an empty one.
  info.title = text_member(member(*item, "title")).value_or("");
  info.url = text_member(member(*item, "url")).value_or("");
  info.thumbnail_url = text_member(member(*item, "thumbnail_url"));
  info.channel_name = text_member(member(*item, "channel_name"));
  info.channel_url = text_member(member(*item, "channel_url"));
  info.description = text_member(member(*item, "description")).value_or("");
  info.views_count = json_integer(member(*item, "views_count"));
  info.likes_count = json_integer(member(*item, "likes_count"));
  info.comments_count = json_integer(member(*item, "comments_count"));
  // Only the object form {"count": …} carries the subscriber count.
  info.subscribers_count = json_integer(member(member(*item, "channel_subscribers_count"), "count"));
  info.publication_date = text_member(member(*item, "publication_date"));
  info.timestamp = text_member(member(*item, "timestamp"));
  // Keywords that are not strings are skipped, so the tags can be fewer than the reply's array
  // while keeping its order.
  if (const auto* keywords = member(*item, "keywords").as_array()) {
    for (const auto& keyword : *keywords) {
      if (const auto* text = keyword.as_string()) info.tags.push_back(*text);
    }
  }
  info.category = text_member(member(*item, "category"));
  info.duration_seconds = json_integer(member(*item, "duration_time_seconds"));
  info.is_live = flag_member(member(*item, "is_live"));
  if (const auto* tracks = member(*item, "subtitles").as_array()) {
    for (const auto& track : *tracks) {
      auto language = text_member(member(track, "language"));
      // A track without a language text is dropped; the two flags are read per track with
      // flag_member.
      if (!language) continue;
      info.subtitles.push_back(records::SubtitleTrack{
          std::move(*language), flag_member(member(track, "is_auto_generated")),
          flag_member(member(track, "is_translatable"))});
    }
  }
  return info;
}

std::vector<SubtitleSegment> parse_subtitle_segments(const json::Value& task) {
  std::vector<SubtitleSegment> segments;
  const auto* items = first_result_items(task);
  // Unlike parse_video_info, a missing items list gives an empty vector, and item types are not
  // checked.
  if (items == nullptr) return segments;
  for (const auto& item : *items) {
    auto text = text_member(member(item, "text"));
    if (!text) continue;
    // A segment without a numeric start_time starts at 0 seconds, so several such segments share
    // time 0 and keep their reply order.
    segments.push_back(
        SubtitleSegment{number_member(member(item, "start_time")).value_or(0.0), std::move(*text)});
  }
  return segments;
}

}  // namespace korvanta::dataforseo
