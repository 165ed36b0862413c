#pragma once

// A fake DataForSEO API on a loopback port, for tests and benchmarks. It speaks just enough
// HTTP/1.1 (each connection on a thread of its own, kept open for further requests until the
// client closes it or asks for "Connection: close"), counts the connections it accepts and
// the requests it holds at the same time, checks the Basic authorisation of every request
// (401 when it is wrong), records every request for exact comparison, and keeps the state of
// the tasks posted to it: queued, finished with items, finished without results (40102) or
// failed. It also answers video details, subtitles, Google autocomplete and Google Trends
// requests. A script of faults answers the next requests with a 401, an HTTP 500 carrying an
// error envelope, an HTML page, a connection cut off, a slow reply, a 401 whose body comes
// late, a reply body too large for any client, an error envelope or a refused task; a fault
// can also be set for every request to one path. A reply delay holds up every reply.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/loopback.hpp"
#include "korvanta/http/transport.hpp"

namespace korvanta::fakes {

enum class TaskState { Queued, Finished, NoResults, Failed };

enum class Fault {
  None,              // answered normally
  Unauthorized,      // HTTP 401
  ServerError,       // HTTP 500 with an envelope {status_code 50000, "Internal Error."}
  Html,              // HTTP 200 with an HTML page
  Drop,              // the connection is closed early in the reply's body
  Slow,              // answered normally after the slow delay
  SlowUnauthorized,  // HTTP 401 at once, its body only after the slow delay
  Oversized,         // HTTP 200 with a body of more than 64 MiB, without a length
  EnvelopeError,     // HTTP 200 with an error envelope {status_code 40200, "Payment Required."}
  TaskError,         // HTTP 200, envelope Ok, its task refused {40501, "Invalid Field: 'keyword'."}
};

class DataForSeoServer {
 public:
  DataForSeoServer(std::string login, std::string password);
  ~DataForSeoServer();
  DataForSeoServer(const DataForSeoServer&) = delete;
  DataForSeoServer& operator=(const DataForSeoServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;

  std::vector<RecordedRequest> requests();
  void clear_requests();
  // The most requests that were held at the same time.
  std::size_t max_in_flight();

  // The next requests, one fault each, in order; after the script, requests are answered
  // normally.
  void script(std::vector<Fault> faults);
  void set_slow_delay(std::chrono::milliseconds delay);
  // Every reply from now on waits this long before it is sent (none by default).
  void set_reply_delay(std::chrono::milliseconds delay);
  // How many connections the server has accepted so far.
  std::size_t accepted_connections();

  // The state of tasks created from now on, and how many video items a finished task or a
  // live search has.
  void set_new_task_state(TaskState state);
  void set_items_per_task(std::size_t items);
  void set_task_state(const std::string& id, TaskState state);
  // Adds a task as if it had been posted; answers its id.
  std::string add_task(std::string keyword, TaskState state);
  std::vector<std::string> task_ids();

  // What replies report: the cost of each posted task, of a live search, the balance.
  void set_task_cost(double cost);
  void set_live_cost(double cost);
  void set_balance(double balance);

  // Video details and subtitles. The `items` array (JSON text) of a video-info reply, with
  // "{video_id}" standing for the requested id; by default one video with an automatic
  // "en" track and an uploaded "en-GB" track. An empty text answers a task without results.
  void set_video_items(std::string items_json);
  // The `items` array of a subtitles reply; by default three timed segments.
  void set_subtitle_items(std::string items_json);
  void set_video_costs(double info_cost, double subtitles_cost);
  // Subtitles replies report this envelope status (20000 by default).
  void set_subtitles_status(std::int64_t status_code, std::string message);

  // Every request to `path` (without its query) meets `fault`, ahead of the script;
  // Fault::None clears it.
  void set_path_fault(std::string path, Fault fault);

  // Google autocomplete: the suggestions answered for a query (by default "<query> tips"
  // and "<query> for beginners"), the check link of its result (by default one that names
  // the query; none when set to an empty text) and the cost of each reply.
  void set_suggestions(std::string query, std::vector<std::string> suggestions);
  void set_check_url(std::string query, std::string url);
  void set_autocomplete_cost(double cost);

  // Google Trends: the items of the reply's first result (by default a graph of three
  // weeks and a queries list), with "{keyword}" standing for the requested keyword, and the
  // cost of each reply.
  void set_trend_items(std::string items_json);
  void set_trends_cost(double cost);

 private:
  struct Task {
    std::string keyword;
    std::string tag;
    TaskState state = TaskState::Queued;
  };
  struct Reply {
    long status = 200;
    std::string content_type = "application/json";
    std::string body;
    bool drop = false;
    std::chrono::milliseconds body_delay{0};  // between the head and the body
    std::size_t filler = 0;  // that many spaces instead of the body, then the connection ends
  };

  void handle_connection(int fd);
  // Records and answers one request of a connection; answers whether the connection stays
  // open for another.
  bool serve_request(int fd, const RecordedRequest& request);
  // Waits `delay` unless the server stops first; answers whether it stops.
  bool pause(std::chrono::milliseconds delay);
  bool send(int fd, const Reply& reply, bool keep_open);
  Reply answer(const RecordedRequest& request);
  Reply task_post(const RecordedRequest& request);
  Reply task_get(std::string_view id);
  Reply live(const RecordedRequest& request);
  Reply user_data();
  Reply video_info(const RecordedRequest& request);
  Reply video_subtitles();
  Reply autocomplete(const RecordedRequest& request);
  Reply trends(const RecordedRequest& request);
  std::string new_task_id();
  std::string items_json(const std::string& keyword) const;

  std::string authorization_;
  std::string login_;

  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::deque<Fault> script_;
  std::chrono::milliseconds slow_delay_{3000};
  std::chrono::milliseconds reply_delay_{0};
  TaskState new_task_state_ = TaskState::Queued;
  std::size_t items_per_task_ = 10;
  std::map<std::string, Task> tasks_;
  std::vector<std::string> task_order_;
  std::uint64_t next_task_ = 1;
  double task_cost_ = 0.0006;
  double live_cost_ = 0.002;
  double balance_ = 12.5;
  std::string video_items_;
  std::string subtitle_items_;
  double video_info_cost_ = 0.002;
  double subtitles_cost_ = 0.003;
  std::int64_t subtitles_status_ = 20000;
  std::string subtitles_message_ = "Ok.";
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;
  std::map<std::string, Fault> path_faults_;
  std::map<std::string, std::vector<std::string>> suggestions_;
  std::map<std::string, std::string> check_urls_;
  double autocomplete_cost_ = 0.003;
  std::optional<std::string> trend_items_;
  double trends_cost_ = 0.009;

  LoopbackListener listener_;  // last: serves once everything else exists
};

}  // namespace korvanta::fakes
