#pragma once

// The update feed: its release manifest, and the check whether it offers a version newer
// than the running one.
//
// The manifest, JSON:
//   {"version": "0.2.4", "notes": "…", "pub_date": "2025-06-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/korvanta-0.2.4", "signature": "…"}}}
// `notes` and `pub_date` may be missing or null. A platform's `signature` is the Base64 of
// the package's minisign signature file.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/json/value.hpp"

namespace korvanta::update {

// The path of the manifest on the feed's origin.
inline constexpr std::string_view kManifestPath = "/updates/latest.json";
// The longest wait for the manifest, unless the caller gives another.
inline constexpr std::chrono::milliseconds kCheckTimeout{20000};
// The manifest is small; a larger answer is refused.
inline constexpr std::size_t kMaxManifestSize = std::size_t{1} << 20;

// The package built for the running system: "linux-" and the processor.
std::string_view platform_target();

struct FeedSettings {
  std::string endpoint;         // the manifest's address
  std::string current_version;  // the running version
  std::string target;           // the manifest's platform key to take the package of
  // Where a package may come from: empty for any https address; otherwise addresses on
  // this origin only (a loopback feed given for tests).
  std::string package_origin;
};

struct Package {
  std::string url;
  std::string signature;  // the Base64 of the signature file, as the manifest gives it
  // What the manifest offers it as; its signed trusted comment must say the same.
  std::string version;
  std::string target;
};

// A newer version that the feed offers.
struct Offer {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // the manifest's `pub_date`
  std::optional<std::string> body;  // the manifest's `notes`
  Package package;
  json::Value raw_json;  // the manifest as it came
};

// Reads a manifest: an offer when its version is newer than the running one by
// semantic-version precedence, none when it is equal or older.
Result<std::optional<Offer>> read_offer(std::string_view manifest, const FeedSettings& settings);

// Reads the manifest from the feed (GET, a 200 answer) and reads the offer in it.
Result<std::optional<Offer>> check_for_update(http::Transport& transport,
                                              const FeedSettings& settings,
                                              std::chrono::milliseconds timeout = kCheckTimeout);

// The check's answer to the page: {"rid", "available": true, "currentVersion", "version",
// "date" and "body" when the manifest gives them, "rawJson"}.
std::string offer_json(std::int64_t rid, const Offer& offer);

}  // namespace korvanta::update
