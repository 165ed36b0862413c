/*
 * Builds the organic-search task, runs the live search, and reads organic and task-post replies.
 * The same build_serp_task object serves the live request (without a tag) and the task post (with
 * one). search_youtube_organic_live sends a one-element array and parses only the reply's first
 * task. A failed request returns its error, while a reply whose statuses report failure still
 * returns, together with whatever results it holds. task_get_path forms the path for fetching a
 * posted task by id.
 */
#include "korvanta/dataforseo/youtube.hpp"

#include "korvanta/http/transport.hpp"

namespace korvanta::dataforseo {

json::Value build_serp_task(std::string_view keyword, std::int64_t location_code,
                            std::string_view language_code, std::optional<std::string> tag) {
  json::Value::Object task;
  task.emplace("device", "desktop");
  task.emplace("keyword", std::string(keyword));
  task.emplace("language_code", std::string(language_code));
  task.emplace("location_code", location_code);
  task.emplace("os", "windows");
  // The tag key appears only when one is given; parse_task_post reads it back from each task's
  // data.tag.
  if (tag) task.emplace("tag", std::move(*tag));
  return task;
}

Result<std::pair<Reply, std::vector<records::YoutubeResult>>> search_youtube_organic_live(
    const Client& client, std::string_view keyword, std::int64_t location_code,
    std::string_view language_code) {
  json::Value body(
      json::Value::Array{build_serp_task(keyword, location_code, language_code, std::nullopt)});
  auto reply = dataforseo_request(client, kLiveEndpoint, kLiveEndpoint, body);
  // A failed request passes its error on unchanged, and nothing is parsed.
  if (!reply) return unexpected(std::move(reply).error());
  // Only tasks[0] is parsed; any further tasks in the reply are left in the returned body.
  auto results = parse_youtube_results(element(member(reply->body, "tasks"), 0));
  return std::pair{std::move(*reply), std::move(results)};
}

std::vector<records::YoutubeResult> parse_youtube_results(const json::Value& task) {
  std::vector<records::YoutubeResult> results;
  const auto* items = member(element(member(task, "result"), 0), "items").as_array();
  if (items == nullptr) return results;
  for (const auto& item : *items) {
    if (text_member(member(item, "type")) != "youtube_video") continue;
    auto rank = integer_member(member(item, "rank_absolute"));
    // rank_absolute is preferred and rank_group is the fallback. An item with neither, or without
    // a textual video_id, is skipped, so ranks can have gaps: items ranked 1, 2, 3 where item 2
    // lacks a video_id give results ranked 1 and 3.
    if (!rank) rank = integer_member(member(item, "rank_group"));
    auto video_id = text_member(member(item, "video_id"));
    if (!rank || !video_id) continue;
    records::YoutubeResult result;
    result.rank = *rank;
    result.video_id = std::move(*video_id);
    result.title = text_member(member(item, "title")).value_or("");
    result.url = text_member(member(item, "url")).value_or("");
    result.channel_name = text_member(member(item, "channel_name"));
    result.channel_id = text_member(member(item, "channel_id"));
    result.channel_url = text_member(member(item, "channel_url"));
    result.views_count = integer_member(member(item, "views_count"));
    result.publication_date = text_member(member(item, "publication_date"));
    result.timestamp = text_member(member(item, "timestamp"));
    result.duration = text_member(member(item, "duration_time"));
    result.duration_seconds = integer_member(member(item, "duration_time_seconds"));
    result.is_shorts = flag_member(member(item, "is_shorts"));
    results.push_back(std::move(result));
  }
  return results;
}

std::vector<PostedTask> parse_task_post(const json::Value::Array& tasks) {
  std::vector<PostedTask> posted;
  // Exactly one entry per input task, in order, so the size is known up front.
  posted.reserve(tasks.size());
  for (const auto& task : tasks) {
    PostedTask entry;
    entry.tag = text_member(member(member(task, "data"), "tag")).value_or("");
    entry.cost = number_member(member(task, "cost")).value_or(0.0);
    // Only a task with status kTaskCreated gets a task_id, which stays empty if its id is not
    // text. Any other task gets the status_message or "Task not created". The tag and the cost (0
    // when absent) are filled in both cases.
    if (integer_member(member(task, "status_code")) == kTaskCreated) {
      entry.task_id = text_member(member(task, "id"));
    } else {
      entry.error = text_member(member(task, "status_message")).value_or("Task not created");
    }
    posted.push_back(std::move(entry));
  }
  return posted;
}

std::string task_get_path(std::string_view task_id) {
  // The id is encoded as a single path segment, so a slash or other reserved character in it
  // cannot change the path.
  return std::string(kTaskGetEndpoint) + "/" + http::encode_path_segment(task_id);
}

}  // namespace korvanta::dataforseo
