#pragma once

// A fake public search-suggestion service on a loopback port. Each query gets its scripted
// reply: a list of suggestions, an HTTP status without a list, or a body of any kind; a
// query without a script gets the default list, "<query> tips", "<query> ideas" unless it
// is set. Replies may wait a
// delay first. The server records every request, the decoded queries in the order they
// arrived, and the largest number of requests it held at the same time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/loopback.hpp"

namespace korvanta::fakes {

class SuggestServer {
 public:
  SuggestServer();
  ~SuggestServer();
  SuggestServer(const SuggestServer&) = delete;
  SuggestServer& operator=(const SuggestServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;

  // The reply for `query`: ["<query>", [suggestions…]].
  void reply_list(const std::string& query, const std::vector<std::string>& suggestions);
  // The reply for `query`: this status with a short text body.
  void reply_status(const std::string& query, long status);
  // The reply for `query`: this body, as it is.
  void reply_body(const std::string& query, std::string body,
                  std::string content_type = "application/json");
  // The list answered for a query without a script of its own: each text with "{query}"
  // standing for the query.
  void set_default_list(std::vector<std::string> templates);
  // Every query without a script of its own is answered with this status (0: the default
  // list again).
  void set_default_status(long status);
  // Every reply waits this long before it is sent.
  void set_delay(std::chrono::milliseconds delay);

  std::vector<RecordedRequest> requests();
  // The `q` parameter of each request, decoded, in order of arrival.
  std::vector<std::string> queries();
  // The most requests that were held at the same time.
  std::size_t max_in_flight();

 private:
  struct Reply {
    long status = 200;
    std::string content_type = "application/json";
    std::string body;
  };

  void handle_connection(int fd);
  Reply reply_for(const std::string& query);

  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> default_list_{"{query} tips", "{query} ideas"};
  long default_status_ = 0;
  std::chrono::milliseconds delay_{0};
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> queries_;
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;

  LoopbackListener listener_;  // last: serves once everything else exists
};

// The decoded value of a form-encoded query parameter of `path`, or none.
std::optional<std::string> query_parameter(std::string_view path, std::string_view key);

}  // namespace korvanta::fakes
