#pragma once

// A small HTTP/1.1 server on a loopback port for the fakes of remote services: one request
// per connection, each on a thread of its own, then close. Every request is recorded
// (method, path, headers, body) for exact comparison and answered by the handler.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback.hpp"

namespace korvanta::fakes {

struct HttpReply {
  long status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const RecordedRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;
  std::vector<RecordedRequest> requests();
  void clear_requests();

 private:
  void handle_connection(int fd);

  Handler handler_;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  LoopbackListener listener_;  // last: serves once everything else exists
};

}  // namespace korvanta::fakes
