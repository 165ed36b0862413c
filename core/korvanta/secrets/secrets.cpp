/*
 * Caches each credential-store entry behind its own mutex in one of three states: not loaded,
 * absent, or holding a value. get_secret fills the cache on first use. set_secret and
 * delete_secret call the store first, without the lock, and then update the cache. An exception
 * during a store read marks the entry poisoned: later get_secret calls fail, and writes stop
 * touching the cache. load_credentials and save_credentials_entry convert Credentials to and from
 * the DataForSEO entry's JSON text.
 */
#include "korvanta/secrets/secrets.hpp"

namespace korvanta::secrets {

Result<std::optional<std::string>> get_secret(SecretEntry& entry) {
  std::lock_guard lock(entry.mutex_);
  // Once poisoned, an entry stays so for the entry's lifetime, since only these functions touch
  // the flag.
  if (entry.poisoned_) return unexpected(AppError::message(std::string(kPoisonedCache)));
  switch (entry.state_) {
    case SecretEntry::State::Value:
      return std::optional<std::string>(entry.value_);
    case SecretEntry::State::Absent:
      return std::optional<std::string>();
    case SecretEntry::State::NotLoaded:
      break;
  }
  // The lock stays held through the store read, so concurrent first reads wait for this
  // one and then answer from the cache.
  try {
    auto read = entry.store_.read(kServiceName, entry.account_);
    // The state stays NotLoaded, so the next call asks the store again.
    if (!read) return unexpected(AppError::keychain(std::move(read).error()));
    if (*read) {
      entry.value_ = **read;
      entry.state_ = SecretEntry::State::Value;
    } else {
      entry.state_ = SecretEntry::State::Absent;
    }
    return std::move(*read);
  } catch (...) {
    entry.poisoned_ = true;
    throw;
  }
}

Result<void> set_secret(SecretEntry& entry, std::string_view text) {
  if (auto written = entry.store_.write(kServiceName, entry.account_, text); !written) {
    return unexpected(AppError::keychain(std::move(written).error()));
  }
  // The store call above runs without the lock, so cache readers are not held up while the store
  // is written.
  std::lock_guard lock(entry.mutex_);
  if (!entry.poisoned_) {
    entry.value_.assign(text);
    entry.state_ = SecretEntry::State::Value;
  }
  return {};
}

Result<void> delete_secret(SecretEntry& entry) {
  Result<void> outcome;
  // A store failure is kept as the result, but the cache is still set to absent below.
  if (auto removed = entry.store_.remove(kServiceName, entry.account_); !removed) {
    outcome = unexpected(AppError::keychain(std::move(removed).error()));
  }
  std::lock_guard lock(entry.mutex_);
  if (!entry.poisoned_) {
    entry.value_.clear();
    entry.state_ = SecretEntry::State::Absent;
  }
  return outcome;
}

Result<Credentials> load_credentials(Secrets& secrets) {
  auto text = get_secret(secrets.dataforseo);
  if (!text) return unexpected(std::move(text).error());
  // A store with no entry is reported as missing credentials rather than as an empty login.
  if (!*text) return unexpected(AppError::missing_credentials());
  return json::parse_document<Credentials>(**text);
}

Result<void> save_credentials_entry(Secrets& secrets, const Credentials& credentials) {
  auto text = json::to_stored_document(credentials);
  if (!text) return unexpected(std::move(text).error());
  return set_secret(secrets.dataforseo, *text);
}

}  // namespace korvanta::secrets
