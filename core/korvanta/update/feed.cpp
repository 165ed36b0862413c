/*
 * Turns the update feed's JSON manifest into an offer of a newer version, and turns that offer
 * into the page's JSON answer. check_for_update fetches the manifest with a GET and passes the
 * body to read_offer. read_offer parses the manifest and compares its version with the running
 * one. Only when the manifest's version is newer does it pick the package for settings.target and
 * check the package address against package_origin. Faults in the manifest's content carry the
 * prefix from unusable, while transport errors and an unparsable running version pass through
 * unchanged.
 */
#include "korvanta/update/feed.hpp"

#include "korvanta/json/reader.hpp"
#include "korvanta/json/writer.hpp"
#include "korvanta/update/semver.hpp"

namespace korvanta::update {
namespace {

AppError unusable(std::string why) {
  return AppError::message("the update feed's answer cannot be used: " + std::move(why));
}

// A text member, or none when it is missing or null; an error for anything else.
Result<std::optional<std::string>> optional_text(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (const std::string* text = value->as_string()) return std::optional<std::string>(*text);
  return unexpected(unusable("`" + std::string(key) + "` is not a text"));
}

bool package_address_allowed(std::string_view url, const FeedSettings& settings) {
  if (settings.package_origin.empty()) return url.starts_with("https://") && url.size() > 8;
  return url.starts_with(settings.package_origin + "/");
}

}  // namespace

// The processor is chosen when compiling, and an unlisted one gives "linux-unknown".
std::string_view platform_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<Offer>> read_offer(std::string_view manifest, const FeedSettings& settings) {
  json::Value root;
  json::ReadError error;
  if (!json::read_value_document(manifest, root, error)) return unexpected(unusable(error.text()));
  if (!root.is_object()) return unexpected(unusable("it is not a JSON object"));
  const json::Value* version_value = root.find("version");
  const std::string* version_text = version_value ? version_value->as_string() : nullptr;
  if (version_text == nullptr) return unexpected(unusable("it names no `version`"));
  auto offered = parse_semver(*version_text);
  if (!offered) return unexpected(unusable(offered.error().message()));
  auto running = parse_semver(settings.current_version);
  // The running version's error is returned as is, without the feed prefix.
  if (!running) return unexpected(running.error());
  // An equal or older version ends the read here, before notes, pub_date and platforms are looked
  // at, so those may be malformed without error. For example, offered 0.2.4 against running 0.2.4
  // gives 0 and no offer.
  if (precedence(*offered, *running) <= 0) return std::optional<Offer>();

  auto notes = optional_text(root, "notes");
  if (!notes) return unexpected(notes.error());
  auto date = optional_text(root, "pub_date");
  if (!date) return unexpected(date.error());
  const json::Value* platforms = root.find("platforms");
  const json::Value* entry = platforms != nullptr ? platforms->find(settings.target) : nullptr;
  // A missing platforms object or target key is an error only for a newer version, and its message
  // names both the version and the target.
  if (entry == nullptr || !entry->is_object()) {
    return unexpected(AppError::message("the update feed offers version " + *version_text +
                                        " but no package for " + settings.target));
  }
  const json::Value* url = entry->find("url");
  const json::Value* signature = entry->find("signature");
  if (url == nullptr || !url->is_string() || signature == nullptr || !signature->is_string()) {
    return unexpected(
        unusable("the package for " + settings.target + " needs a `url` and a `signature` text"));
  }
  if (!package_address_allowed(*url->as_string(), settings)) {
    return unexpected(
        unusable("the package address " + *url->as_string() + " is not an https address"));
  }
  Offer offer;
  offer.current_version = settings.current_version;
  offer.version = *version_text;
  offer.date = std::move(*date);
  offer.body = std::move(*notes);
  offer.package =
      Package{*url->as_string(), *signature->as_string(), *version_text, settings.target};
  // The whole parsed manifest is kept for the page's rawJson.
  offer.raw_json = std::move(root);
  return std::optional<Offer>(std::move(offer));
}

Result<std::optional<Offer>> check_for_update(http::Transport& transport,
                                              const FeedSettings& settings,
                                              std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "GET";
  request.url = settings.endpoint;
  request.headers.push_back({"Accept", "application/json"});
  request.timeout = timeout;
  auto response = transport.send(request);
  if (!response) return unexpected(std::move(response).error());
  if (response->status != 200) {
    return unexpected(
        AppError::message("the update feed answered HTTP " + std::to_string(response->status)));
  }
  // The size is checked only after the whole body has arrived, and an answer of exactly 1 MiB is
  // still read.
  if (response->body.size() > kMaxManifestSize) {
    return unexpected(unusable("it is larger than 1 MiB"));
  }
  return read_offer(response->body, settings);
}

// Date and body are left out, not written as null, when absent; available is always true because
// only an offer is written.
std::string offer_json(std::int64_t rid, const Offer& offer) {
  std::string out = "{\"rid\":";
  json::write_integer(out, rid);
  out += ",\"available\":true,\"currentVersion\":";
  json::write_string(out, offer.current_version);
  out += ",\"version\":";
  json::write_string(out, offer.version);
  if (offer.date) {
    out += ",\"date\":";
    json::write_string(out, *offer.date);
  }
  if (offer.body) {
    out += ",\"body\":";
    json::write_string(out, *offer.body);
  }
  out += ",\"rawJson\":";
  json::write_value(out, offer.raw_json);
  out += '}';
  return out;
}

}  // namespace korvanta::update
