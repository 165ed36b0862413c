/*
 * Runs the update offers and the page channels. `check` asks the feed and, when a release is
 * offered, keeps it under a new resource id and returns its JSON; `install` looks that id up,
 * copies its package out under the mutex and downloads and installs it with the build's key. The
 * offer map and id counter are shared under `mutex_`, while `installing_` allows one installation
 * at a time without holding the lock through the download. `PageChannel` wraps messages with a
 * running index for one page callback, and `read_channel` parses the callback id that the page
 * writes.
 */
#include "plugins/updates.hpp"

#include <limits>
#include <utility>

#include "korvanta/json/writer.hpp"

namespace korvanta::shell {

Updates::Updates(update::FeedSettings feed, std::string_view public_key,
                 std::filesystem::path installed, http::Transport& feed_transport,
                 http::Transport& package_transport)
    : feed_(std::move(feed)),
      installed_(std::move(installed)),
      feed_transport_(feed_transport),
      package_transport_(package_transport) {
  // `key_` stays empty without a key, so `check` and `install` answer kUpdatesUnavailable. A key
  // that fails to read is kept as its error and reported by each call, and the constructor does
  // not fail.
  if (!public_key.empty()) key_.emplace(update::read_public_key(public_key));
}

Result<std::string, std::string> Updates::check(std::chrono::milliseconds timeout) {
  if (!key_) return unexpected(std::string(kUpdatesUnavailable));
  if (!*key_) return unexpected(key_->error().message());
  // The feed is asked without the lock, so `holds` and `close` are not held up by the network.
  auto offer = update::check_for_update(feed_transport_, feed_, timeout);
  if (!offer) return unexpected(offer.error().message());
  // A successful answer with no offer becomes the JSON literal null and uses no resource id.
  if (!*offer) return std::string("null");
  std::lock_guard lock(mutex_);
  // The id is taken and the offer stored under one lock, so two checks never share an id. The
  // reply is built before the offer is moved into the map.
  const std::int64_t rid = next_rid_++;
  std::string reply = update::offer_json(rid, **offer);
  offers_.emplace(rid, std::move(**offer));
  return reply;
}

bool Updates::holds(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  return offers_.contains(rid);
}

bool Updates::close(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  return offers_.erase(rid) > 0;
}

Result<void, std::string> Updates::install(std::int64_t rid,
                                           const update::DownloadProgress& progress) {
  if (!key_) return unexpected(std::string(kUpdatesUnavailable));
  if (!*key_) return unexpected(key_->error().message());
  std::optional<update::Package> package;
  {
    std::lock_guard lock(mutex_);
    // Only the package is copied out, and the lock ends before the download. The offer stays in
    // the map after installing until `close` removes it.
    if (const auto found = offers_.find(rid); found != offers_.end()) {
      package = found->second.package;
    }
  }
  if (!package) return unexpected("resource id " + std::to_string(rid) + " is invalid");
  // `exchange` returns the old value: if another install already set it, this one refuses without
  // downloading. It is checked after the lookup, so an unknown rid is reported first.
  if (installing_.exchange(true)) return unexpected(std::string(kUpdateInstalling));
  auto installed =
      update::download_and_install(package_transport_, *package, **key_, installed_, progress);
  // Reset after `download_and_install` returns, whether or not it succeeded, so a failed attempt
  // does not block later ones.
  installing_ = false;
  if (!installed) return unexpected(installed.error().message());
  return {};
}

void PageChannel::send(std::string_view message_json) {
  std::string value = "{\"index\":";
  // Indexes count from 0 for each channel, so the first `send` gives {"index":0,"message":…}.
  json::write_unsigned(value, next_index_++);
  value += ",\"message\":";
  value += message_json;
  value += '}';
  send_(id_, std::move(value));
}

void PageChannel::end() {
  std::string value = "{\"index\":";
  // The end marker takes the next unused index without advancing it: after three sends it is
  // {"index":3,"end":true}.
  json::write_unsigned(value, next_index_);
  value += ",\"end\":true}";
  send_(id_, std::move(value));
}

std::optional<std::uint64_t> read_channel(std::string_view text) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  // The bare prefix with no digits is refused.
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // Leading zeros are refused, so every id has exactly one spelling; "0" by itself passes.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so that id * 10 + digit stays within the maximum. For
    // "18446744073709551616", at the last digit id is 1844674407370955161, which exceeds (max − 6)
    // / 10 = 1844674407370955160, so the text is refused. "…615" passes.
    if (id > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

}  // namespace korvanta::shell
