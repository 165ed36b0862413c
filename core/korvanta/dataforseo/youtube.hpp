#pragma once

// YouTube organic search through DataForSEO: the task object that the live search and the
// task post send, and how a reply becomes ranked results and posted tasks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::dataforseo {

inline constexpr std::string_view kLiveEndpoint = "serp/youtube/organic/live/advanced";
inline constexpr std::string_view kTaskPostEndpoint = "serp/youtube/organic/task_post";
inline constexpr std::string_view kTaskGetEndpoint = "serp/youtube/organic/task_get/advanced";

// One task of a task-post reply.
struct PostedTask {
  std::string tag;                     // the task's data.tag, or empty
  std::optional<std::string> task_id;  // only for a created task with a textual id
  std::optional<std::string> error;    // only for a task that was not created
  double cost = 0;
  friend bool operator==(const PostedTask&, const PostedTask&) = default;
};

// {device, keyword, language_code, location_code, os[, tag]}.
json::Value build_serp_task(std::string_view keyword, std::int64_t location_code,
                            std::string_view language_code, std::optional<std::string> tag);

// One live search: the reply (statuses not judged) and the results of its first task.
Result<std::pair<Reply, std::vector<records::YoutubeResult>>> search_youtube_organic_live(
    const Client& client, std::string_view keyword, std::int64_t location_code,
    std::string_view language_code);

// The "youtube_video" items of one task of an organic reply, in reply order.
std::vector<records::YoutubeResult> parse_youtube_results(const json::Value& task);

// One entry per task, in the same order.
std::vector<PostedTask> parse_task_post(const json::Value::Array& tasks);

// The path of a task-get request: the task id is sent as one path segment.
std::string task_get_path(std::string_view task_id);

}  // namespace korvanta::dataforseo
