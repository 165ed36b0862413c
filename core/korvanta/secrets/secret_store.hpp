#pragma once

// The operating system's credential store, as the program uses it: one text per pair of
// service name and account, which can be read, written and deleted. A missing entry is
// told apart from every other failure; failures carry the store's own message.

#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::secrets {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The entry's text, or none when the store has no such entry.
  virtual Result<std::optional<std::string>, std::string> read(std::string_view service,
                                                               std::string_view account) = 0;
  // Creates the entry or replaces its text.
  virtual Result<void, std::string> write(std::string_view service, std::string_view account,
                                          std::string_view text) = 0;
  // Removes the entry; one that does not exist is no failure.
  virtual Result<void, std::string> remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace korvanta::secrets
