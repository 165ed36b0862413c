#pragma once

// A credential store in memory, with the failures a real one can have: a read, write or
// delete can be made to fail with a message, and every call to the store is counted.

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "korvanta/secrets/secret_store.hpp"

namespace korvanta::support {

class MemorySecretStore final : public secrets::SecretStore {
 public:
  Result<std::optional<std::string>, std::string> read(std::string_view service,
                                                       std::string_view account) override {
    ++reads;
    if (read_pause.count() > 0) std::this_thread::sleep_for(read_pause);
    if (throw_on_read) throw std::runtime_error("store crashed");
    if (fail_read) return unexpected(*fail_read);
    auto found = entries.find(key(service, account));
    if (found == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

  Result<void, std::string> write(std::string_view service, std::string_view account,
                                  std::string_view text) override {
    ++writes;
    if (fail_write) return unexpected(*fail_write);
    entries[key(service, account)] = std::string(text);
    return {};
  }

  Result<void, std::string> remove(std::string_view service, std::string_view account) override {
    ++removes;
    if (fail_remove) return unexpected(*fail_remove);
    entries.erase(key(service, account));
    return {};
  }

  static std::pair<std::string, std::string> key(std::string_view service,
                                                 std::string_view account) {
    return {std::string(service), std::string(account)};
  }

  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<std::string> fail_read, fail_write, fail_remove;
  bool throw_on_read = false;
  std::chrono::milliseconds read_pause{0};  // a slow store, for overlapping first reads
  std::atomic<int> reads = 0, writes = 0, removes = 0;
};

}  // namespace korvanta::support
