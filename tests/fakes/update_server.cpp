/*
 * Serves a folder's files, one request per connection. Every request is recorded and a non-GET
 * gets 405; the manifest path gets latest.json with each "{origin}" replaced. Any other plain name
 * is read from disk on each request and handed to send_file, which applies the piece, length and
 * cut settings it copies under mutex_.
 */
#include "fakes/update_server.hpp"

#include <algorithm>
#include <fstream>
#include <thread>

namespace korvanta::fakes {
namespace {

constexpr std::string_view kManifestPath = "/updates/latest.json";

// In one read: a package is a whole program, and reading it a character at a time takes
// seconds in a debug build.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // Opened at the end, tellg gives the size, or -1 when that cannot be told.
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string content(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(content.data(), size)) return std::nullopt;
  return content;
}

// A plain file name directly in the folder: no folders, no "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\?#%") == std::string_view::npos;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

UpdateServer::UpdateServer(std::filesystem::path folder)
    : folder_(std::move(folder)), listener_([this](int fd) { handle_connection(fd); }) {}

std::string UpdateServer::origin() const { return listener_.origin(); }

std::vector<RecordedRequest> UpdateServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void UpdateServer::set_pieces(std::size_t bytes, std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  piece_bytes_ = bytes;
  pause_ = pause;
}

void UpdateServer::set_announce_length(bool announce) {
  std::lock_guard lock(mutex_);
  announce_length_ = announce;
}

void UpdateServer::set_cut_after(std::optional<std::size_t> bytes) {
  std::lock_guard lock(mutex_);
  cut_after_ = bytes;
}

void UpdateServer::handle_connection(int fd) {
  const auto request = read_request(fd);
  if (!request) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  if (request->method != "GET") {
    send_reply(fd, 405, "text/plain", "method not allowed");
    return;
  }
  if (request->path == kManifestPath) {
    const auto manifest = read_file(folder_ / "latest.json");
    if (!manifest) {
      send_reply(fd, 404, "text/plain", "no manifest");
      return;
    }
    // The manifest goes out whole through send_reply; piece, length and cut settings touch only
    // other files.
    send_reply(fd, 200, "application/json", replace_all(*manifest, "{origin}", origin()));
    return;
  }
  // Drops the leading slash, so "/pkg.bin" gives "pkg.bin". min keeps an empty path from throwing
  // in substr, and "/" gives an empty name that plain_name refuses.
  const std::string name = request->path.substr(std::min<std::size_t>(1, request->path.size()));
  const auto content = plain_name(name) ? read_file(folder_ / name) : std::nullopt;
  if (!request->path.starts_with("/") || !content) {
    send_reply(fd, 404, "text/plain", "not found");
    return;
  }
  send_file(fd, *content);
}

void UpdateServer::send_file(int fd, const std::string& content) {
  std::size_t piece = 0;
  std::chrono::milliseconds pause{0};
  bool announce = true;
  std::optional<std::size_t> cut;
  {
    std::lock_guard lock(mutex_);
    // Copied once, so a setting changed mid-transfer affects only later requests.
    piece = piece_bytes_;
    pause = pause_;
    announce = announce_length_;
    cut = cut_after_;
  }
  const std::optional<std::size_t> length =
      announce ? std::optional<std::size_t>(content.size()) : std::nullopt;
  // The head always says "Connection: close", so without a Content-Length the connection's end
  // marks the body's end.
  if (!send_all(fd, reply_head(200, "application/octet-stream", length, false))) return;
  // With a cut of 300 on a 1000-byte file, Content-Length still says 1000 but only 300 bytes go
  // out.
  const std::size_t end = cut ? std::min(*cut, content.size()) : content.size();
  if (piece == 0) piece = std::max<std::size_t>(end, 1);
  // A piece size of 0 sends the body in one write. With end 1000 and piece 400, it writes 400, 400
  // and 200 bytes, pausing before the second and third.
  for (std::size_t at = 0; at < end; at += piece) {
    if (at > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
    if (!send_all(fd, std::string_view(content).substr(at, std::min(piece, end - at)))) return;
  }
}

}  // namespace korvanta::fakes
