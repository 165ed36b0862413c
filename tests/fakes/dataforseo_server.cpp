/*
 * Serves an HTTP imitation of the DataForSEO v3 API on a local listener. Each connection's
 * requests pass to serve_request, which records them, picks a fault from the per-path table or the
 * front of the script, and either builds a fault reply or lets answer route by method and path to
 * the builders for task posting and polling, live results, account data, video info, subtitles,
 * autocomplete and trends. Every builder wraps its task objects with task_json inside envelope.
 * Tasks, costs, item templates, faults, delays and counters live behind mutex_, which setters and
 * builders take; stopping_ and stop_cv_ let the destructor cut delayed replies short.
 */
#include "fakes/dataforseo_server.hpp"

#include <algorithm>
#include <cstdio>

#include "korvanta/json/json.hpp"

namespace korvanta::fakes {

namespace {

// Builds the outer reply object; tasks_json is inserted as given, so the caller must pass valid
// JSON such as "null" or a bracketed list, and tasks_count is reported exactly as passed.
std::string envelope(std::int64_t status_code, std::string_view message, double cost,
                     const std::string& tasks_json, std::size_t tasks_count) {
  std::string out = "{\"version\":\"0.1.20250101\",\"status_code\":";
  json::write_integer(out, status_code);
  out += ",\"status_message\":";
  json::write_string(out, message);
  out += ",\"time\":\"0.0100 sec.\",\"cost\":";
  json::write_float(out, cost);
  out += ",\"tasks_count\":" + std::to_string(tasks_count) + ",\"tasks_error\":0,\"tasks\":";
  out += tasks_json;
  out += "}";
  return out;
}

// result_count is always 0 and path always names the YouTube organic endpoint, whichever endpoint
// builds the task; data_json and result_json are inserted unchanged.
std::string task_json(const std::string& id, std::int64_t status_code, std::string_view message,
                      double cost, const std::string& data_json, const std::string& result_json) {
  std::string out = "{\"id\":";
  json::write_string(out, id);
  out += ",\"status_code\":";
  json::write_integer(out, status_code);
  out += ",\"status_message\":";
  json::write_string(out, message);
  out += ",\"time\":\"0.0050 sec.\",\"cost\":";
  json::write_float(out, cost);
  out += ",\"result_count\":0,\"path\":[\"v3\",\"serp\",\"youtube\",\"organic\"],\"data\":";
  out += data_json;
  out += ",\"result\":";
  out += result_json;
  out += "}";
  return out;
}

// Template for video_info; each {video_id} is replaced by the requested id. The keywords list
// mixes a number among strings and views_count is a formatted string, so a reader of this reply
// meets loosely typed fields.
constexpr std::string_view kDefaultVideoItems =
    R"([{"type":"youtube_video_info","video_id":"{video_id}","title":"Best Budget Mics for )"
    R"(Podcasts","url":"https://www.youtube.com/watch?v={video_id}","thumbnail_url":null,)"
    R"("channel_name":"Audio Lab","channel_url":"https://www.youtube.com/@audiolab",)"
    R"("description":"The best budget mic for podcasts, tested.\n0:00 Intro\n2:15 Setup\n)"
    R"(5:40 Test\n#podcast #mic","views_count":"1,234,567","likes_count":41000,)"
    R"("comments_count":310,"channel_subscribers_count":{"count":52000},)"
    R"("publication_date":"2026-10-01","timestamp":"2026-10-01 12:00:00 +00:00",)"
    R"("keywords":["best budget mic","podcast mic",7,"usb mic"],"category":"Science & )"
    R"(Technology","duration_time_seconds":754,"is_live":false,"subtitles":[{"language":"en",)"
    R"("is_auto_generated":true,"is_translatable":true},{"language":"en-GB",)"
    R"("is_auto_generated":false,"is_translatable":true}]}])";

// The third cue has no end_time and a null text at the same start time as the fourth, so a reader
// must cope with both.
constexpr std::string_view kDefaultSubtitleItems =
    R"([{"type":"youtube_subtitles","start_time":10,"end_time":12.5,"text":"the best budget"},)"
    R"({"type":"youtube_subtitles","start_time":12.5,"end_time":15,"text":"Mic ever, best )"
    R"(budget mic"},{"type":"youtube_subtitles","start_time":95.25,"text":null},)"
    R"({"type":"youtube_subtitles","start_time":95.25,"text":"thanks for watching"}])";

// This default names the keyword "k" literally, so trends() has no {keyword} to replace in it;
// only items set through set_trend_items get the requested keyword.
constexpr std::string_view kDefaultTrendItems =
    R"([{"type":"google_trends_graph","keywords":["k"],"data":[)"
    R"({"date_from":"2026-01-04","date_to":"2026-01-10","values":[40]},)"
    R"({"date_from":"2026-01-11","date_to":"2026-01-17","values":[55]},)"
    R"({"date_from":"2026-01-18","date_to":"2026-01-24","values":[null],"missing_data":true}]},)"
    R"({"type":"google_trends_queries_list","data":{"top":[{"query":"k tips","value":100}],)"
    R"("rising":[{"query":"k 2027","value":"Breakout"}]}}])";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again and the loop ends: "{k}-{k}" with "{k}" to "x{k}" gives "x{k}-x{k}".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// The expected Authorization value is computed once from the login and password; listener_ calls
// handle_connection with the descriptor of each accepted connection.
DataForSeoServer::DataForSeoServer(std::string login, std::string password)
    : authorization_(http::basic_authorization(login, password)),
      login_(std::move(login)),
      video_items_(kDefaultVideoItems),
      subtitle_items_(kDefaultSubtitleItems),
      listener_([this](int fd) { handle_connection(fd); }) {}

DataForSeoServer::~DataForSeoServer() {
  {
    std::lock_guard lock(mutex_);
    // Setting the flag under the mutex before notifying means a pause that checks its predicate
    // cannot miss the wakeup.
    stopping_ = true;
  }
  // Ends every delayed reply's wait; the listener then ends the waits of idle connections and
  // waits for the connections' threads.
  stop_cv_.notify_all();
}

std::string DataForSeoServer::origin() const { return listener_.origin(); }

// Returns a copy, so callers can inspect the requests without holding the lock while connections
// keep adding to them.
std::vector<RecordedRequest> DataForSeoServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t DataForSeoServer::max_in_flight() {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

void DataForSeoServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Scripted faults are used one per request in arrival order, but only by requests whose path has
// no entry in path_faults_.
void DataForSeoServer::script(std::vector<Fault> faults) {
  std::lock_guard lock(mutex_);
  script_.assign(faults.begin(), faults.end());
}

void DataForSeoServer::set_slow_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  slow_delay_ = delay;
}

void DataForSeoServer::set_reply_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  reply_delay_ = delay;
}

std::size_t DataForSeoServer::accepted_connections() { return listener_.accepted_connections(); }

void DataForSeoServer::set_new_task_state(TaskState state) {
  std::lock_guard lock(mutex_);
  new_task_state_ = state;
}

void DataForSeoServer::set_items_per_task(std::size_t items) {
  std::lock_guard lock(mutex_);
  items_per_task_ = items;
}

// operator[] creates an entry for an unknown id, a task with an empty keyword that task_ids() does
// not list because task_order_ is untouched.
void DataForSeoServer::set_task_state(const std::string& id, TaskState state) {
  std::lock_guard lock(mutex_);
  tasks_[id].state = state;
}

std::string DataForSeoServer::add_task(std::string keyword, TaskState state) {
  std::lock_guard lock(mutex_);
  const std::string id = new_task_id();
  tasks_[id] = Task{std::move(keyword), "", state};
  task_order_.push_back(id);
  return id;
}

std::vector<std::string> DataForSeoServer::task_ids() {
  std::lock_guard lock(mutex_);
  return task_order_;
}

void DataForSeoServer::set_task_cost(double cost) {
  std::lock_guard lock(mutex_);
  task_cost_ = cost;
}

void DataForSeoServer::set_live_cost(double cost) {
  std::lock_guard lock(mutex_);
  live_cost_ = cost;
}

void DataForSeoServer::set_balance(double balance) {
  std::lock_guard lock(mutex_);
  balance_ = balance;
}

void DataForSeoServer::set_video_items(std::string items_json) {
  std::lock_guard lock(mutex_);
  video_items_ = std::move(items_json);
}

void DataForSeoServer::set_subtitle_items(std::string items_json) {
  std::lock_guard lock(mutex_);
  subtitle_items_ = std::move(items_json);
}

void DataForSeoServer::set_video_costs(double info_cost, double subtitles_cost) {
  std::lock_guard lock(mutex_);
  video_info_cost_ = info_cost;
  subtitles_cost_ = subtitles_cost;
}

void DataForSeoServer::set_subtitles_status(std::int64_t status_code, std::string message) {
  std::lock_guard lock(mutex_);
  subtitles_status_ = status_code;
  subtitles_message_ = std::move(message);
}

// Fault::None removes the entry, so requests to that path go back to the script or normal answers;
// paths are matched without their query string.
void DataForSeoServer::set_path_fault(std::string path, Fault fault) {
  std::lock_guard lock(mutex_);
  if (fault == Fault::None) {
    path_faults_.erase(path);
  } else {
    path_faults_[std::move(path)] = fault;
  }
}

void DataForSeoServer::set_suggestions(std::string query, std::vector<std::string> suggestions) {
  std::lock_guard lock(mutex_);
  suggestions_[std::move(query)] = std::move(suggestions);
}

void DataForSeoServer::set_check_url(std::string query, std::string url) {
  std::lock_guard lock(mutex_);
  check_urls_[std::move(query)] = std::move(url);
}

void DataForSeoServer::set_autocomplete_cost(double cost) {
  std::lock_guard lock(mutex_);
  autocomplete_cost_ = cost;
}

void DataForSeoServer::set_trend_items(std::string items_json) {
  std::lock_guard lock(mutex_);
  trend_items_ = std::move(items_json);
}

void DataForSeoServer::set_trends_cost(double cost) {
  std::lock_guard lock(mutex_);
  trends_cost_ = cost;
}

// The shared counter is formatted as twelve zero-padded digits after a fixed prefix, e.g. 7 gives
// "...-000000000007"; every caller holds mutex_.
std::string DataForSeoServer::new_task_id() {
  char id[64];
  std::snprintf(id, sizeof id, "12140700-1535-0066-0000-%012llu",
                static_cast<unsigned long long>(next_task_++));
  return id;
}

void DataForSeoServer::handle_connection(int fd) {
  // pending carries bytes already read past the current request, so pipelined requests are served
  // in turn.
  std::string pending;  // what has arrived beyond the request being served
  while (const auto request = listener_.next_request(fd, pending)) {
    // A false return means the connection must close, after a drop, a stop, a failed write or a
    // reply that does not keep the connection alive.
    if (!serve_request(fd, *request)) return;
  }
}

// True only when stopping_ ends the wait; a delay of zero or less and a wait that times out both
// give false, and callers treat true as a reason to close.
bool DataForSeoServer::pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return false;
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

bool DataForSeoServer::send(int fd, const Reply& reply, bool keep_open) {
  // Filler replies send a head with no length, then that many blanks in 64 KiB chunks: 64 MiB plus
  // 4096 gives 1024 full chunks and one of 4096 bytes. The connection then always closes.
  if (reply.filler > 0) {
    if (!send_all(fd, reply_head(reply.status, reply.content_type, std::nullopt, false))) {
      return false;
    }
    const std::string chunk(1 << 16, ' ');
    for (std::size_t sent = 0; sent < reply.filler; sent += chunk.size()) {
      if (!send_all(
              fd, std::string_view(chunk).substr(0, std::min(chunk.size(), reply.filler - sent)))) {
        break;
      }
    }
    return false;
  }
  const std::string head =
      reply_head(reply.status, reply.content_type, reply.body.size(), keep_open);
  // A body delay sends the head first and the body only after the pause, so a client sees the
  // reply stall midway.
  if (reply.body_delay.count() > 0) {
    if (!send_all(fd, head) || pause(reply.body_delay)) return false;
    // True only when the body was written and the connection may stay open.
    return send_all(fd, reply.body) && keep_open;
  }
  return send_all(fd, head + reply.body) && keep_open;
}

bool DataForSeoServer::serve_request(int fd, const RecordedRequest& request) {
  // Counts the request as held until its reply leaves or it ends without one.
  struct Held {
    DataForSeoServer* server;
    bool held = true;
    // Runs at most once, whether called before sending or by the destructor on an early return, so
    // in_flight_ is decremented exactly once per request.
    void release() {
      if (!held) return;
      held = false;
      std::lock_guard lock(server->mutex_);
      --server->in_flight_;
    }
    ~Held() { release(); }
  };

  Fault fault = Fault::None;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds reply_delay{0};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The peak count is updated under the lock in the same step as the increment.
    max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    // The query string is cut off so path faults match on the path alone.
    const std::string path = request.path.substr(0, request.path.find('?'));
    // A path fault takes precedence and leaves the script untouched for later requests.
    if (const auto found = path_faults_.find(path); found != path_faults_.end()) {
      fault = found->second;
    } else if (!script_.empty()) {
      fault = script_.front();
      script_.pop_front();
    }
    // The delays are copied under the lock, so setters called later do not affect this request.
    delay = slow_delay_;
    reply_delay = reply_delay_;
  }
  Held held{this};
  // The reply delay applies to every request, before any check; a stop during it closes the
  // connection without a reply.
  if (pause(reply_delay)) return false;

  Reply reply;
  const std::string refusal =
      envelope(40100, "You are not authorized to access this resource.", 0, "null", 0);
  // Tested before the credential check, so this fault gives a 401 with a delayed body even when
  // the credentials are right.
  if (fault == Fault::SlowUnauthorized) {
    reply = Reply{401, "application/json", refusal, false, delay};
  } else if (request.header("Authorization") != authorization_ || fault == Fault::Unauthorized) {
    reply = Reply{401, "application/json", refusal, false};
  } else if (fault == Fault::ServerError) {
    reply = Reply{500, "application/json", envelope(50000, "Internal Error.", 0, "[]", 0), false};
  } else if (fault == Fault::Html) {
    reply =
        Reply{200, "text/html", "<html><body><h1>Service maintenance</h1></body></html>", false};
  } else if (fault == Fault::Oversized) {
    // An empty body with 64 MiB plus 4096 bytes of filler, which send streams and then closes.
    reply = Reply{200, "application/json", "", false, {}, (std::size_t{64} << 20) + 4096};
  } else if (fault == Fault::EnvelopeError) {
    reply =
        Reply{200, "application/json", envelope(40200, "Payment Required.", 0, "null", 0), false};
  } else if (fault == Fault::TaskError) {
    const std::string task = task_json("12140700-1535-0066-0000-refused00000", 40501,
                                       "Invalid Field: 'keyword'.", 0, "{}", "null");
    reply = Reply{200, "application/json", envelope(20000, "Ok.", 0, "[" + task + "]", 1), false};
  } else if (fault == Fault::Drop) {
    // The start of a reply, so that a client does not take the connection for one that
    // went stale while idle and send the request again.
    send_all(fd,
             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
    return false;
  } else {
    // Slow pauses before the normal answer; a stop during the pause closes without a reply.
    if (fault == Fault::Slow && pause(delay)) return false;
    reply = answer(request);
  }
  if (reply.drop) return false;
  // The request stops counting as in flight once its reply is built, before it is written.
  held.release();
  return send(fd, reply, keeps_connection(request));
}

// Paths other than task_get must match exactly, so a query string on them gives the 404 envelope.
DataForSeoServer::Reply DataForSeoServer::answer(const RecordedRequest& request) {
  constexpr std::string_view kTaskGet = "/v3/serp/youtube/organic/task_get/advanced/";
  if (request.method == "POST" && request.path == "/v3/serp/youtube/organic/task_post") {
    return task_post(request);
  }
  if (request.method == "GET" && request.path.starts_with(kTaskGet)) {
    return task_get(std::string_view(request.path).substr(kTaskGet.size()));
  }
  if (request.method == "POST" && request.path == "/v3/serp/youtube/organic/live/advanced") {
    return live(request);
  }
  if (request.method == "GET" && request.path == "/v3/appendix/user_data") return user_data();
  if (request.method == "POST" && request.path == "/v3/serp/youtube/video_info/live/advanced") {
    return video_info(request);
  }
  if (request.method == "POST" &&
      request.path == "/v3/serp/youtube/video_subtitles/live/advanced") {
    return video_subtitles();
  }
  if (request.method == "POST" && request.path == "/v3/serp/google/autocomplete/live/advanced") {
    return autocomplete(request);
  }
  if (request.method == "POST" && request.path == "/v3/keywords_data/google_trends/explore/live") {
    return trends(request);
  }
  return Reply{404, "application/json", envelope(40400, "Not Found.", 0, "null", 0), false};
}

// The body must be a JSON array of task objects, else a 400. Each element gets a new id and echoes
// itself as data. A keyword starting with "reject" gets status 40501 and is not stored, though it
// still uses an id and counts in tasks_count; others are stored with new_task_state_ and add
// task_cost_. Three tasks with one rejected at cost 0.0006 give a total of 0.0012.
DataForSeoServer::Reply DataForSeoServer::task_post(const RecordedRequest& request) {
  json::Value body;
  json::ReadError error;
  if (!json::read_value_document(request.body, body, error) || !body.is_array()) {
    return Reply{400, "application/json", envelope(40000, "Invalid request body.", 0, "null", 0),
                 false};
  }
  std::lock_guard lock(mutex_);
  std::string tasks = "[";
  double total = 0;
  bool first = true;
  for (const auto& sent : *body.as_array()) {
    // A missing or non-string keyword or tag reads as an empty string.
    const auto* keyword = sent.find("keyword") ? sent.find("keyword")->as_string() : nullptr;
    const auto* tag = sent.find("tag") ? sent.find("tag")->as_string() : nullptr;
    std::string data;
    json::write_value(data, sent);
    const std::string id = new_task_id();
    const std::string keyword_text = keyword != nullptr ? *keyword : "";
    if (!first) tasks += ",";
    first = false;
    if (keyword_text.starts_with("reject")) {
      tasks += task_json(id, 40501, "Invalid Field: 'keyword'.", 0, data, "null");
      continue;
    }
    tasks_[id] = Task{keyword_text, tag != nullptr ? *tag : "", new_task_state_};
    task_order_.push_back(id);
    total += task_cost_;
    tasks += task_json(id, 20100, "Task Created.", task_cost_, data, "null");
  }
  tasks += "]";
  return Reply{200, "application/json",
               envelope(20000, "Ok.", total, tasks, body.as_array()->size()), false};
}

// The id is percent-decoded before lookup. The envelope is always 20000, even for an unknown id;
// the task's own status tells Not Found, queued, no results, failed or finished.
DataForSeoServer::Reply DataForSeoServer::task_get(std::string_view raw_id) {
  const std::string id = percent_decode(raw_id);
  std::lock_guard lock(mutex_);
  const auto found = tasks_.find(id);
  std::string task;
  const std::string data = "{\"api\":\"serp\",\"function\":\"task_get\",\"se\":\"youtube\"}";
  if (found == tasks_.end()) {
    task = task_json(id, 40400, "Not Found.", 0, data, "null");
  } else {
    switch (found->second.state) {
      case TaskState::Queued:
        task = task_json(id, 40602, "Task In Queue.", 0, data, "null");
        break;
      case TaskState::NoResults:
        task = task_json(id, 40102, "No Search Results.", 0, data, "null");
        break;
      case TaskState::Failed:
        task = task_json(id, 40501, "Invalid Field: 'location_code'.", 0, data, "null");
        break;
      case TaskState::Finished:
        // Finished tasks list results for the keyword stored at posting time, built with the
        // current items_per_task_.
        task = task_json(id, 20000, "Ok.", 0, data, items_json(found->second.keyword));
        break;
    }
  }
  return Reply{200, "application/json", envelope(20000, "Ok.", 0, "[" + task + "]", 1), false};
}

// The keyword comes from the first element; a missing or malformed body gives an empty keyword
// instead of an error, and the reply is always 20000.
DataForSeoServer::Reply DataForSeoServer::live(const RecordedRequest& request) {
  json::Value body;
  json::ReadError error;
  std::string keyword;
  if (json::read_value_document(request.body, body, error) && body.is_array() &&
      !body.as_array()->empty()) {
    if (const auto* k = (*body.as_array())[0].find("keyword"); k && k->as_string()) {
      keyword = *k->as_string();
    }
  }
  std::lock_guard lock(mutex_);
  const std::string data = "{\"api\":\"serp\",\"function\":\"live\",\"se\":\"youtube\"}";
  const std::string task = task_json("12140700-1535-0066-0000-live00000000", 20000, "Ok.",
                                     live_cost_, data, items_json(keyword));
  return Reply{200, "application/json", envelope(20000, "Ok.", live_cost_, "[" + task + "]", 1),
               false};
}

// The account total is fixed at 100.0; only the balance can be set.
DataForSeoServer::Reply DataForSeoServer::user_data() {
  std::lock_guard lock(mutex_);
  std::string result = "[{\"login\":";
  json::write_string(result, login_);
  result += ",\"timezone\":\"UTC\",\"money\":{\"total\":100.0,\"balance\":";
  json::write_float(result, balance_);
  result += "}}]";
  const std::string task = task_json("12140700-1535-0066-0000-user00000000", 20000, "Ok.", 0,
                                     "{\"api\":\"appendix\",\"function\":\"user_data\"}", result);
  return Reply{200, "application/json", envelope(20000, "Ok.", 0, "[" + task + "]", 1), false};
}

// An empty video_items_ gives a 40102 task with a null result. Otherwise the id is JSON-escaped
// and its outer quotes are dropped before substitution, so an id a"b enters the template strings
// as a\"b.
DataForSeoServer::Reply DataForSeoServer::video_info(const RecordedRequest& request) {
  json::Value body;
  json::ReadError error;
  std::string video_id;
  if (json::read_value_document(request.body, body, error) && body.is_array() &&
      !body.as_array()->empty()) {
    if (const auto* id = (*body.as_array())[0].find("video_id"); id && id->as_string()) {
      video_id = *id->as_string();
    }
  }
  std::lock_guard lock(mutex_);
  const std::string data = "{\"api\":\"serp\",\"function\":\"live\",\"se\":\"youtube\"}";
  std::string result = "null";
  std::int64_t code = 40102;
  std::string message = "No Search Results.";
  if (!video_items_.empty()) {
    std::string escaped_id;
    json::write_string(escaped_id, video_id);
    result = "[{\"video_id\":" + escaped_id + ",\"type\":\"video_info\",\"items\":" +
             replace_all(video_items_, "{video_id}",
                         std::string_view(escaped_id).substr(1, escaped_id.size() - 2)) +
             "}]";
    code = 20000;
    message = "Ok.";
  }
  const std::string task = task_json("12140700-1535-0066-0000-info00000000", code, message,
                                     video_info_cost_, data, result);
  return Reply{200, "application/json",
               envelope(20000, "Ok.", video_info_cost_, "[" + task + "]", 1), false};
}

// The request body is not read; the envelope status comes from set_subtitles_status while the task
// status is always 20000.
DataForSeoServer::Reply DataForSeoServer::video_subtitles() {
  std::lock_guard lock(mutex_);
  const std::string data = "{\"api\":\"serp\",\"function\":\"live\",\"se\":\"youtube\"}";
  const std::string task =
      task_json("12140700-1535-0066-0000-subs00000000", 20000, "Ok.", subtitles_cost_, data,
                "[{\"type\":\"subtitles\",\"items\":" + subtitle_items_ + "}]");
  return Reply{
      200, "application/json",
      envelope(subtitles_status_, subtitles_message_, subtitles_cost_, "[" + task + "]", 1), false};
}

// Unless set_suggestions names the query, the suggestions are the query plus " tips" and " for
// beginners"; "mic" gives "mic tips" at rank_group 1 and "mic for beginners" at 2.
DataForSeoServer::Reply DataForSeoServer::autocomplete(const RecordedRequest& request) {
  json::Value body;
  json::ReadError error;
  std::string query;
  if (json::read_value_document(request.body, body, error) && body.is_array() &&
      !body.as_array()->empty()) {
    if (const auto* k = (*body.as_array())[0].find("keyword"); k && k->as_string()) {
      query = *k->as_string();
    }
  }
  std::lock_guard lock(mutex_);
  std::vector<std::string> suggestions{query + " tips", query + " for beginners"};
  if (const auto found = suggestions_.find(query); found != suggestions_.end()) {
    suggestions = found->second;
  }
  // The raw query is appended to the URL unencoded; a check URL set to an empty string leaves the
  // check_url field out.
  std::string check_url = "https://www.google.com/search?q=" + query;
  if (const auto found = check_urls_.find(query); found != check_urls_.end()) {
    check_url = found->second;
  }
  std::string result = "[{\"keyword\":";
  json::write_string(result, query);
  result += ",\"type\":\"autocomplete\",\"se_domain\":\"google.com\"";
  if (!check_url.empty()) {
    result += ",\"check_url\":";
    json::write_string(result, check_url);
  }
  result += ",\"items\":[";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (i > 0) result += ",";
    result +=
        "{\"type\":\"autocomplete\",\"rank_group\":" + std::to_string(i + 1) + ",\"suggestion\":";
    json::write_string(result, suggestions[i]);
    result += "}";
  }
  result += "]}]";
  const std::string task =
      task_json("12140700-1535-0066-0000-autocomplete", 20000, "Ok.", autocomplete_cost_,
                "{\"api\":\"serp\",\"se\":\"google\"}", result);
  return Reply{200, "application/json",
               envelope(20000, "Ok.", autocomplete_cost_, "[" + task + "]", 1), false};
}

// The keyword is the first string in the first element's "keywords" array; the items are the
// default template unless set_trend_items has been called.
DataForSeoServer::Reply DataForSeoServer::trends(const RecordedRequest& request) {
  json::Value body;
  json::ReadError error;
  std::string keyword;
  if (json::read_value_document(request.body, body, error) && body.is_array() &&
      !body.as_array()->empty()) {
    if (const auto* keywords = (*body.as_array())[0].find("keywords");
        keywords && keywords->is_array() && !keywords->as_array()->empty() &&
        keywords->as_array()->front().as_string()) {
      keyword = *keywords->as_array()->front().as_string();
    }
  }
  // Escaped as a JSON string, then its outer quotes are dropped, so the keyword can sit inside the
  // template's existing quotes.
  std::string escaped_keyword;
  json::write_string(escaped_keyword, keyword);
  std::lock_guard lock(mutex_);
  const std::string items =
      replace_all(trend_items_.value_or(std::string(kDefaultTrendItems)), "{keyword}",
                  std::string_view(escaped_keyword).substr(1, escaped_keyword.size() - 2));
  const std::string result = R"([{"type":"youtube","items":)" + items + "}]";
  const std::string task = task_json("12140700-1535-0066-0000-trends000000", 20000, "Ok.",
                                     trends_cost_, R"({"api":"keywords_data"})", result);
  return Reply{200, "application/json", envelope(20000, "Ok.", trends_cost_, "[" + task + "]", 1),
               false};
}

// A result list as DataForSEO gives it: a channel item first (which rank checks skip), then
// the videos ranked 1..n. The caller holds the mutex.
std::string DataForSeoServer::items_json(const std::string& keyword) const {
  // items_count is items_per_task_ plus one for the channel item. Video i has rank_group i,
  // rank_absolute i + 1, views i * 1000 and id "v" with ten digits: i = 3 gives "v0000000003" and
  // 3000 views. With zero items only the channel is listed.
  std::string out = "[{\"keyword\":";
  json::write_string(out, keyword);
  out +=
      ",\"type\":\"organic\",\"se_domain\":\"youtube.com\",\"location_code\":2840,"
      "\"language_code\":\"en\",\"items_count\":" +
      std::to_string(items_per_task_ + 1) +
      ",\"items\":[{\"type\":\"youtube_channel\",\"rank_group\":1,\"rank_absolute\":1,"
      "\"channel_id\":\"UCfakechannel0000000000\",\"name\":\"A channel\"}";
  for (std::size_t i = 1; i <= items_per_task_; ++i) {
    char video_id[16];
    std::snprintf(video_id, sizeof video_id, "v%010zu", i);
    const std::string n = std::to_string(i);
    out += ",{\"type\":\"youtube_video\",\"rank_group\":" + n +
           ",\"rank_absolute\":" + std::to_string(i + 1) + ",\"video_id\":\"" + video_id +
           "\",\"title\":";
    json::write_string(out, "Video " + n + " about " + keyword);
    out += ",\"url\":\"https://www.youtube.com/watch?v=" + std::string(video_id) +
           "\",\"channel_name\":\"Channel " + n + "\",\"channel_id\":\"UCchannel" + n +
           "\",\"channel_url\":\"https://www.youtube.com/@channel" + n +
           "\",\"views_count\":" + std::to_string(i * 1000) +
           ",\"publication_date\":\"2 weeks ago\",\"timestamp\":\"2026-11-30 10:00:00 +00:00\","
           "\"duration_time\":\"12:34\",\"duration_time_seconds\":754,\"is_shorts\":false}";
  }
  out += "]}]";
  return out;
}

}  // namespace korvanta::fakes
