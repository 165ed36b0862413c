#pragma once

// The updater behind "plugin:updater|check" and "plugin:updater|download_and_install":
// the feed's settings, the key that releases must be signed with, the installed executable
// that an update replaces, and the offers that the page holds by resource id. Safe to use
// from several threads; plain C++.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/update/feed.hpp"
#include "korvanta/update/install.hpp"
#include "korvanta/update/minisign.hpp"

namespace korvanta::shell {

inline constexpr std::string_view kUpdatesUnavailable = "Updates are not available in this build.";
inline constexpr std::string_view kUpdateInstalling = "another update is being installed";

class Updates {
 public:
  // `public_key` is the build's key (the Base64 of a minisign public-key file); an empty one
  // means that this build has no updates. The transports must outlive the object.
  Updates(update::FeedSettings feed, std::string_view public_key, std::filesystem::path installed,
          http::Transport& feed_transport, http::Transport& package_transport);

  // Asks the feed; the page's reply: null, or the offer under a new resource id.
  Result<std::string, std::string> check(std::chrono::milliseconds timeout);

  // Whether `rid` names an offer that the page holds.
  bool holds(std::int64_t rid);
  // Forgets the offer `rid`; false when there is none.
  bool close(std::int64_t rid);

  // Downloads the offer `rid`, checks it and replaces the installed executable with it.
  // One installation at a time.
  Result<void, std::string> install(std::int64_t rid, const update::DownloadProgress& progress);

  const std::filesystem::path& installed() const { return installed_; }

 private:
  update::FeedSettings feed_;
  std::optional<Result<update::PublicKey>> key_;  // none: no updates in this build
  std::filesystem::path installed_;
  http::Transport& feed_transport_;
  http::Transport& package_transport_;
  std::mutex mutex_;
  std::map<std::int64_t, update::Offer> offers_;
  std::int64_t next_rid_ = 1;
  std::atomic<bool> installing_ = false;
};

// Numbered messages to one channel of the page ({"index": i, "message": …}), then its end
// marker ({"index": n, "end": true}), through `send(callback id, value JSON)`.
class PageChannel {
 public:
  using Sender = std::function<void(std::uint64_t callback, std::string value_json)>;

  PageChannel(Sender send, std::uint64_t callback) : send_(std::move(send)), id_(callback) {}
  void send(std::string_view message_json);
  void end();

 private:
  Sender send_;
  std::uint64_t id_;
  std::uint64_t next_index_ = 0;
};

// The callback id of a channel as the page writes it into its arguments:
// "__CHANNEL__:<id>".
std::optional<std::uint64_t> read_channel(std::string_view text);

}  // namespace korvanta::shell
