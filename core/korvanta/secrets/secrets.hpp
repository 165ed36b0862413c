#pragma once

// The program's two secrets: the DataForSEO login (as the JSON form of `Credentials`)
// and the Anthropic API key. Each entry is read from the credential store once and then
// answered from a cache behind the entry's own lock. No operation here takes the Db lock,
// and callers never hold it while they call one of them.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/json/record.hpp"
#include "korvanta/secrets/secret_store.hpp"

namespace korvanta::secrets {

inline constexpr std::string_view kServiceName = "app.korvanta.desktop";
inline constexpr std::string_view kDataForSeoAccount = "dataforseo";
inline constexpr std::string_view kAnthropicAccount = "anthropic";
inline constexpr std::string_view kPoisonedCache = "Secret cache poisoned";

// The DataForSEO login.
struct Credentials {
  std::string login;
  std::string password;
};

constexpr auto describe(json::Tag<Credentials>) {
  return json::record<Credentials>("Credentials", json::field("login", &Credentials::login),
                                   json::field("password", &Credentials::password));
}

// One secret in the credential store with its cache.
class SecretEntry {
 public:
  SecretEntry(SecretStore& store, std::string_view account) : store_(store), account_(account) {}
  SecretEntry(const SecretEntry&) = delete;
  SecretEntry& operator=(const SecretEntry&) = delete;

  std::string_view account() const { return account_; }

 private:
  enum class State { NotLoaded, Absent, Value };

  friend Result<std::optional<std::string>> get_secret(SecretEntry& entry);
  friend Result<void> set_secret(SecretEntry& entry, std::string_view text);
  friend Result<void> delete_secret(SecretEntry& entry);

  SecretStore& store_;
  std::string_view account_;
  std::mutex mutex_;
  bool poisoned_ = false;  // an exception left the cache half-updated
  State state_ = State::NotLoaded;
  std::string value_;
};

// The two entries of the process, created with their caches not loaded.
struct Secrets {
  explicit Secrets(SecretStore& store)
      : dataforseo(store, kDataForSeoAccount), anthropic(store, kAnthropicAccount) {}

  SecretEntry dataforseo;
  SecretEntry anthropic;
};

// The secret's text, or none when the store has no entry. A store failure is `Keychain`
// and leaves the cache not loaded, so the next call reads the store again.
Result<std::optional<std::string>> get_secret(SecretEntry& entry);
// Writes the store first, then the cache.
Result<void> set_secret(SecretEntry& entry, std::string_view text);
// Removes the entry; the cache knows it as absent afterwards, even when the store refused.
Result<void> delete_secret(SecretEntry& entry);

// The DataForSEO login: `MissingCredentials` without an entry, `InvalidResponse` when its
// text does not read as `Credentials`.
Result<Credentials> load_credentials(Secrets& secrets);
// Stores the login's JSON form in the DataForSEO entry.
Result<void> save_credentials_entry(Secrets& secrets, const Credentials& credentials);

}  // namespace korvanta::secrets
