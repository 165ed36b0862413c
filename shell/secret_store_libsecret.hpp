#pragma once

// The credential store of the Linux desktop: the Secret Service (GNOME Keyring, KWallet)
// reached through libsecret's synchronous password calls.
//
// Every entry carries the schema "app.korvanta.desktop" and the two string attributes
// `service` and `account`. The schema name is not matched on lookup, so an entry is found
// by its attributes alone, including one written by other tools, e.g.
//   secret-tool lookup service app.korvanta.desktop account dataforseo
// New entries go to the default collection with the label "Korvanta (<account>)".
//
// The calls block until the service answers (and, for a locked collection, until the user
// unlocks it); they may be made from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/secrets/secret_store.hpp"

namespace korvanta::shell {

class LibsecretStore final : public secrets::SecretStore {
 public:
  LibsecretStore() = default;
  LibsecretStore(const LibsecretStore&) = delete;
  LibsecretStore& operator=(const LibsecretStore&) = delete;

  // Failures carry libsecret's own message; none of them ever includes the secret.
  Result<std::optional<std::string>, std::string> read(std::string_view service,
                                                       std::string_view account) override;
  // A text with a NUL character is refused: the password API would cut it short.
  Result<void, std::string> write(std::string_view service, std::string_view account,
                                  std::string_view text) override;
  Result<void, std::string> remove(std::string_view service, std::string_view account) override;
};

}  // namespace korvanta::shell
