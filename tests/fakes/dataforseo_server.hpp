#pragma once

// A fake DataForSEO API on a loopback port, for tests and benchmarks. It speaks just enough
// HTTP/1.1 (one request per connection, each on a thread of its own, then close), checks the Basic
// authorisation of every request (401 when it is wrong), records every request for exact
// comparison, and keeps the state of the tasks posted to it: queued, finished with items, finished
// without results (40102) or failed. It also answers Google autocomplete and Google Trends
// requests. A script of faults answers the next requests with a 401, an HTTP 500 carrying an
// error envelope, an HTML page, a dropped connection, a slow reply, an error envelope or a
// refused task; a fault can also be set for every request to one path.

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
#include <thread>
#include <vector>

#include "fakes/loopback.hpp"
#include "korvanta/http/transport.hpp"

namespace korvanta::fakes {

enum class TaskState { Queued, Finished, NoResults, Failed };

enum class Fault {
  None,           // answered normally
  Unauthorized,   // HTTP 401
  ServerError,    // HTTP 500 with an envelope {status_code 50000, "Internal Error."}
  Html,           // HTTP 200 with an HTML page
  Drop,           // the connection is closed without a reply
  Slow,           // answered normally after the slow delay
  EnvelopeError,  // HTTP 200 with an error envelope {status_code 40200, "Payment Required."}
  TaskError,      // HTTP 200, envelope Ok, its task refused {40501, "Invalid Field: 'keyword'."}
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
  // weeks and a queries list) and the cost of each reply.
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
  };

  void handle_connection(int fd);
  Reply answer(const RecordedRequest& request);
  Reply task_post(const RecordedRequest& request);
  Reply task_get(std::string_view id);
  Reply live(const RecordedRequest& request);
  Reply user_data();
  Reply autocomplete(const RecordedRequest& request);
  Reply trends();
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
  TaskState new_task_state_ = TaskState::Queued;
  std::size_t items_per_task_ = 10;
  std::map<std::string, Task> tasks_;
  std::vector<std::string> task_order_;
  std::uint64_t next_task_ = 1;
  double task_cost_ = 0.0006;
  double live_cost_ = 0.002;
  double balance_ = 12.5;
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
