#include "fakes/dataforseo_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "korvanta/json/json.hpp"

namespace korvanta::fakes {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const char* reason(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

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

constexpr std::string_view kDefaultSubtitleItems =
    R"([{"type":"youtube_subtitles","start_time":10,"end_time":12.5,"text":"the best budget"},)"
    R"({"type":"youtube_subtitles","start_time":12.5,"end_time":15,"text":"Mic ever, best )"
    R"(budget mic"},{"type":"youtube_subtitles","start_time":95.25,"text":null},)"
    R"({"type":"youtube_subtitles","start_time":95.25,"text":"thanks for watching"}])";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& h : headers) {
    if (lower(h.name) == wanted) return h.value;
  }
  return std::nullopt;
}

DataForSeoServer::DataForSeoServer(std::string login, std::string password)
    : authorization_(http::basic_authorization(login, password)),
      login_(std::move(login)),
      video_items_(kDefaultVideoItems),
      subtitle_items_(kDefaultSubtitleItems) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 128) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("pipe failed");
  }
  thread_ = std::thread([this] { serve(); });
}

DataForSeoServer::~DataForSeoServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  const char byte = 1;
  (void)!::write(wake_pipe_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  // No new worker starts once the accepting thread has ended.
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string DataForSeoServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> DataForSeoServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void DataForSeoServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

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

std::size_t DataForSeoServer::accepted_connections() {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void DataForSeoServer::set_new_task_state(TaskState state) {
  std::lock_guard lock(mutex_);
  new_task_state_ = state;
}

void DataForSeoServer::set_items_per_task(std::size_t items) {
  std::lock_guard lock(mutex_);
  items_per_task_ = items;
}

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

std::string DataForSeoServer::new_task_id() {
  char id[64];
  std::snprintf(id, sizeof id, "12140700-1535-0066-0000-%012llu",
                static_cast<unsigned long long>(next_task_++));
  return id;
}

void DataForSeoServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each connection on a thread of its own, so a slow reply holds up no other request.
    std::lock_guard lock(mutex_);
    ++accepted_;
    workers_.emplace_back([this, fd] {
      handle_connection(fd);
      ::close(fd);
    });
  }
}

bool DataForSeoServer::wait_readable(int fd) {
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return false;  // stopping
    return true;
  }
}

bool DataForSeoServer::pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return false;
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

bool DataForSeoServer::send_reply(int fd, const Reply& reply, bool keep_open) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                     "\r\nContent-Type: " + reply.content_type + "\r\n";
  if (reply.filler > 0) {
    head += "Connection: close\r\n\r\n";
    if (!send_all(fd, head)) return false;
    const std::string chunk(1 << 16, ' ');
    for (std::size_t sent = 0; sent < reply.filler; sent += chunk.size()) {
      if (!send_all(
              fd, std::string_view(chunk).substr(0, std::min(chunk.size(), reply.filler - sent)))) {
        break;
      }
    }
    return false;
  }
  head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += keep_open ? "\r\n" : "Connection: close\r\n\r\n";
  if (reply.body_delay.count() > 0) {
    if (!send_all(fd, head) || pause(reply.body_delay)) return false;
    return send_all(fd, reply.body) && keep_open;
  }
  return send_all(fd, head + reply.body) && keep_open;
}

void DataForSeoServer::handle_connection(int fd) {
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string data;  // what has arrived and is not handled yet
  char buffer[16384];
  while (true) {
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!wait_readable(fd)) return;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      data.append(buffer, static_cast<std::size_t>(got));
    }

    RecordedRequest request;
    std::string_view head(data.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return;
    request.method = std::string(request_line.substr(0, first_space));
    request.path =
        std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    const bool old_protocol = request_line.substr(second_space + 1) == "HTTP/1.0";
    std::size_t content_length = 0;
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string_view::npos) end = head.size();
      const std::string_view line = head.substr(pos, end - pos);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
        if (lower(line.substr(0, colon)) == "content-length") {
          content_length = std::stoul(std::string(value));
        }
      }
      pos = end + 2;
    }
    data.erase(0, head_end + 4);
    while (data.size() < content_length) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    request.body = data.substr(0, content_length);
    data.erase(0, content_length);
    const auto connection = request.header("Connection");
    const bool keep_open = !old_protocol && (!connection || lower(*connection) != "close");

    Fault fault = Fault::None;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds reply_delay{0};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!script_.empty()) {
        fault = script_.front();
        script_.pop_front();
      }
      delay = slow_delay_;
      reply_delay = reply_delay_;
    }
    if (pause(reply_delay)) return;

    Reply reply;
    const std::string refusal =
        envelope(40100, "You are not authorized to access this resource.", 0, "null", 0);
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
      reply = Reply{200, "application/json", "", false, {}, (std::size_t{64} << 20) + 4096};
    } else if (fault == Fault::Drop) {
      // The start of a reply, so that a client does not take the connection for one that
      // went stale while idle and send the request again.
      send_all(fd,
               "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
      return;
    } else {
      if (fault == Fault::Slow && pause(delay)) return;
      reply = answer(request);
    }
    if (reply.drop) return;
    if (!send_reply(fd, reply, keep_open)) return;
  }
}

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
  return Reply{404, "application/json", envelope(40400, "Not Found.", 0, "null", 0), false};
}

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
        task = task_json(id, 20000, "Ok.", 0, data, items_json(found->second.keyword));
        break;
    }
  }
  return Reply{200, "application/json", envelope(20000, "Ok.", 0, "[" + task + "]", 1), false};
}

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

DataForSeoServer::Reply DataForSeoServer::video_subtitles() {
  std::lock_guard lock(mutex_);
  const std::string data = "{\"api\":\"serp\",\"function\":\"live\",\"se\":\"youtube\"}";
  const std::string task =
      task_json("12140700-1535-0066-0000-subs00000000", 20000, "Ok.", subtitles_cost_, data,
                "[{\"type\":\"subtitles\",\"items\":" + subtitle_items_ + "}]");
  return Reply{200, "application/json",
               envelope(subtitles_status_, subtitles_message_, subtitles_cost_,
                        "[" + task + "]", 1),
               false};
}

// A result list as DataForSEO gives it: a channel item first (which rank checks skip), then
// the videos ranked 1..n. The caller holds the mutex.
std::string DataForSeoServer::items_json(const std::string& keyword) const {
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
