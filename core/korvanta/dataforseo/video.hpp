#pragma once

// The details of one YouTube video and the timed text of one of its subtitle tracks, from
// DataForSEO's live video-info and video-subtitles endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::dataforseo {

inline constexpr std::string_view kVideoInfoEndpoint = "serp/youtube/video_info/live/advanced";
inline constexpr std::string_view kVideoSubtitlesEndpoint =
    "serp/youtube/video_subtitles/live/advanced";

// One timed stretch of a transcript, in reply order.
struct SubtitleSegment {
  double start_time = 0;  // seconds from the start of the video
  std::string text;
  friend bool operator==(const SubtitleSegment&, const SubtitleSegment&) = default;
};

// {device, language_code, location_code, os, video_id}.
json::Value build_video_info_task(std::string_view video_id, std::int64_t location_code,
                                  std::string_view language_code);
// The same with `subtitles_language`.
json::Value build_subtitles_task(std::string_view video_id, std::int64_t location_code,
                                 std::string_view language_code,
                                 std::string_view subtitles_language);

// The two live requests, each with a one-element array body. The reply comes back whole,
// its statuses not judged.
Result<Reply> request_video_info(const Client& client, std::string_view video_id,
                                 std::int64_t location_code, std::string_view language_code);
Result<Reply> request_video_subtitles(const Client& client, std::string_view video_id,
                                      std::int64_t location_code, std::string_view language_code,
                                      std::string_view subtitles_language);

// The first "youtube_video_info" item of one task, or none when there is no such item or
// it has no textual video id.
std::optional<records::VideoInfo> parse_video_info(const json::Value& task);

// The items of one subtitles task that carry a text, in order.
std::vector<SubtitleSegment> parse_subtitle_segments(const json::Value& task);

}  // namespace korvanta::dataforseo
