/*
 * Answers each suggestion query from state shared under mutex_: a scripted reply for that exact
 * query, else the default status, else the default list filled in with the query.
 * handle_connection records the request and its decoded q, counts it in flight, and holds it for
 * delay_ on stop_cv_ before replying. The destructor wakes those waits so the listener can join
 * its threads.
 */
#include "fakes/suggest_server.hpp"

#include "korvanta/json/json.hpp"

namespace korvanta::fakes {

namespace {

// Builds [query,[suggestions…],[],{…}] with write_string quoting each text; "knit" with {"knit
// tips"} gives ["knit",["knit tips"],[],{…}].
std::string list_body(const std::string& query, const std::vector<std::string>& suggestions) {
  std::string body = "[";
  json::write_string(body, query);
  body += ",[";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (i > 0) body += ",";
    json::write_string(body, suggestions[i]);
  }
  body += "],[],{\"google:suggestsubtypes\":[]}]";
  return body;
}

}  // namespace

// Takes the first pair whose name equals key exactly; "+" becomes a space before percent decoding,
// so "%2B" stays a plus. For example, "/s?client=x&q=how+to%20knit" with key q gives "how to
// knit", and a pair "q" without "=" gives an empty text.
std::optional<std::string> query_parameter(std::string_view path, std::string_view key) {
  const std::size_t question = path.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = path.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key) {
      std::string value(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
      for (char& c : value) {
        if (c == '+') c = ' ';
      }
      return percent_decode(value);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

SuggestServer::SuggestServer() : listener_([this](int fd) { handle_connection(fd); }) {}

// Woken handlers see stopping_ and return without replying; listener_, destroyed after this body,
// then waits for their threads.
SuggestServer::~SuggestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
}

std::string SuggestServer::origin() const { return listener_.origin(); }

void SuggestServer::reply_list(const std::string& query,
                               const std::vector<std::string>& suggestions) {
  std::lock_guard lock(mutex_);
  replies_[query] = Reply{200, "application/json", list_body(query, suggestions)};
}

void SuggestServer::reply_status(const std::string& query, long status) {
  std::lock_guard lock(mutex_);
  replies_[query] = Reply{status, "text/plain", "try again later"};
}

void SuggestServer::reply_body(const std::string& query, std::string body,
                               std::string content_type) {
  std::lock_guard lock(mutex_);
  replies_[query] = Reply{200, std::move(content_type), std::move(body)};
}

void SuggestServer::set_default_list(std::vector<std::string> templates) {
  std::lock_guard lock(mutex_);
  default_list_ = std::move(templates);
}

void SuggestServer::set_default_status(long status) {
  std::lock_guard lock(mutex_);
  default_status_ = status;
}

void SuggestServer::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

std::vector<RecordedRequest> SuggestServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> SuggestServer::queries() {
  std::lock_guard lock(mutex_);
  return queries_;
}

std::size_t SuggestServer::max_in_flight() {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

// Called with mutex_ held. Only the first "{query}" of a template is replaced, 7 being its length:
// "how to {query}" with "knit" gives "how to knit".
SuggestServer::Reply SuggestServer::reply_for(const std::string& query) {
  if (const auto found = replies_.find(query); found != replies_.end()) return found->second;
  if (default_status_ != 0) return Reply{default_status_, "text/plain", "try again later"};
  std::vector<std::string> suggestions;
  for (const std::string& text : default_list_) {
    std::string suggestion = text;
    if (const std::size_t at = suggestion.find("{query}"); at != std::string::npos) {
      suggestion.replace(at, 7, query);
    }
    suggestions.push_back(std::move(suggestion));
  }
  return Reply{200, "application/json", list_body(query, suggestions)};
}

void SuggestServer::handle_connection(int fd) {
  auto request = read_request(fd);
  if (!request) return;
  // A request without q counts as the empty query.
  const std::string query = query_parameter(request->path, "q").value_or("");
  Reply reply;
  {
    std::unique_lock lock(mutex_);
    requests_.push_back(*request);
    queries_.push_back(query);
    ++in_flight_;
    if (in_flight_ > max_in_flight_) max_in_flight_ = in_flight_;
    reply = reply_for(query);
    // The wait releases mutex_, so other handlers can enter and raise in_flight_ while this one is
    // delayed; the reply is already chosen, so scripts changed meanwhile do not alter it.
    const bool stopped = stop_cv_.wait_for(lock, delay_, [this] { return stopping_; });
    // Counted out before the reply leaves, so a client that starts its next request as soon
    // as it has read this one never sees it still counted.
    --in_flight_;
    // Stopping during the delay sends nothing; the listener then closes the socket.
    if (stopped) return;
  }
  send_reply(fd, reply.status, reply.content_type, reply.body);
}

}  // namespace korvanta::fakes
