// Feeds arbitrary bytes as the body of a DataForSEO reply to every request the program makes
// and to every parser of a task: each must read what it can and never crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korvanta/dataforseo/google.hpp"
#include "korvanta/dataforseo/video.hpp"
#include "korvanta/dataforseo/youtube.hpp"
#include "support/fake_transport.hpp"

namespace {

namespace dataforseo = korvanta::dataforseo;

void parse_tasks(const dataforseo::Reply& reply) {
  (void)dataforseo::envelope_error(reply);
  (void)dataforseo::paid_reply(reply);
  const auto& tasks = dataforseo::member(reply.body, "tasks");
  if (const auto* list = tasks.as_array()) {
    (void)dataforseo::parse_task_post(*list);
    for (std::size_t i = 0; i < list->size(); ++i) {
      (void)dataforseo::check_task_status(reply, i);
      const auto& task = (*list)[i];
      (void)dataforseo::parse_trend(task);
      (void)dataforseo::parse_autocomplete_suggestions(task);
      (void)dataforseo::parse_video_info(task);
      (void)dataforseo::parse_subtitle_segments(task);
      (void)dataforseo::parse_youtube_results(task);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  korvanta::support::FakeTransport transport;
  const dataforseo::Client client{"login", "password", &transport, "http://127.0.0.1:1"};

  transport.reply(200, body);
  if (const auto reply = dataforseo::dataforseo_request(
          client, dataforseo::kLiveEndpoint, "serp/youtube/organic/live/advanced", std::nullopt)) {
    parse_tasks(*reply);
  }

  // The requests that read their reply themselves.
  transport.reply(200, body);
  (void)dataforseo::search_youtube_organic_live(client, "keyword", 2840, "en");
  transport.reply(200, body);
  (void)dataforseo::fetch_google_trend(client, "keyword", 2840, "en");
  transport.reply(200, body);
  if (const auto reply =
          dataforseo::fetch_autocomplete_suggestions(client, "keyword", 2840, "en")) {
    for (const auto& suggestion : reply->suggestions) {
      if (suggestion.empty()) std::abort();
    }
  }
  return 0;
}
