#pragma once

// A loopback fake of the update feed: it serves the files of one folder, the release
// manifest at "/updates/latest.json" (the folder's latest.json, with every "{origin}" in it
// replaced by the server's own origin, so a manifest can name packages on it) and any
// other file of the folder at "/<name>". Unknown paths get 404. Every request is recorded.
//
// Test knobs change how a file other than the manifest is sent: in pieces of a given size
// with a pause between them, without announcing its length, or cut off after a number of
// bytes (the connection closes early).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/loopback.hpp"

namespace korvanta::fakes {

class UpdateServer {
 public:
  explicit UpdateServer(std::filesystem::path folder);
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;
  std::vector<RecordedRequest> requests();

  // Packages go out in pieces of `bytes`, `pause` apart (0: in one piece).
  void set_pieces(std::size_t bytes, std::chrono::milliseconds pause);
  // Packages go out without a Content-Length; the connection's end ends them.
  void set_announce_length(bool announce);
  // Packages stop after this many bytes, although their whole length is announced.
  void set_cut_after(std::optional<std::size_t> bytes);

 private:
  void handle_connection(int fd);
  void send_file(int fd, const std::string& content);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::size_t piece_bytes_ = 0;
  std::chrono::milliseconds pause_{0};
  bool announce_length_ = true;
  std::optional<std::size_t> cut_after_;
  LoopbackListener listener_;  // last: serves once everything else exists
};

}  // namespace korvanta::fakes
