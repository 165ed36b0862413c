/*
 * Serves one request per connection. It records the request under the mutex, then answers with
 * whatever reply the handler builds; the listener runs each connection on a thread of its own.
 */
#include "fakes/loopback_http.hpp"

namespace korvanta::fakes {

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : handler_(std::move(handler)), listener_([this](int fd) { handle_connection(fd); }) {}

std::string LoopbackHttpServer::origin() const { return listener_.origin(); }

std::vector<RecordedRequest> LoopbackHttpServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LoopbackHttpServer::handle_connection(int fd) {
  // Recorded before the handler runs, so requests() may list a request whose reply has not yet
  // gone out.
  const auto request = read_request(fd);
  if (!request) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  const HttpReply reply = handler_(*request);
  send_reply(fd, reply.status, reply.content_type, reply.body);
}

}  // namespace korvanta::fakes
