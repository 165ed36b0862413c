/*
 * Implements the desktop credential store on libsecret's synchronous password calls, all keyed by
 * one schema whose service and account attributes name an entry. Each call copies its string_view
 * arguments into std::strings to get NUL-terminated C strings, takes ownership of any GError and
 * turns it into an error text. `read` hands back the password found or none, `write` refuses
 * embedded NULs and passes a copy that is wiped afterwards, and `remove` treats a missing entry as
 * success.
 */
#include "secret_store_libsecret.hpp"

#include <libsecret/secret.h>
#include <string.h>

#include <memory>
#include <utility>

#include "glib_ptr.hpp"

namespace korvanta::shell {

namespace {

constexpr char kSchemaName[] = "app.korvanta.desktop";
constexpr char kServiceAttribute[] = "service";
constexpr char kAccountAttribute[] = "account";

const SecretSchema* schema() {
  // The schema is a C struct filled field by field, so it is built once by a lambda. C++
  // initialises a function-local static once, even when threads race to the first call.
  static const SecretSchema kSchema = [] {
    SecretSchema built{};
    built.name = kSchemaName;
    // With this flag, lookups and clears match the attributes alone, not the schema name.
    built.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    built.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;  // the zeroed third attribute ends the list
  }();
  return &kSchema;
}

// A password handed out by libsecret lives in its secure memory and is wiped on release.
struct SecretPasswordFree {
  // A password from `secret_password_lookup_sync` must be released with `secret_password_free`;
  // this deleter does that whenever the pointer goes out of scope.
  void operator()(gchar* password) const { secret_password_free(password); }
};
using SecretPasswordPtr = std::unique_ptr<gchar, SecretPasswordFree>;

// A NUL-terminated copy of a secret for the C call, zeroed before its memory is released.
class WipedCopy {
 public:
  explicit WipedCopy(std::string_view text) : text_(text) {}
  WipedCopy(const WipedCopy&) = delete;
  WipedCopy& operator=(const WipedCopy&) = delete;
  // `explicit_bzero` is not dropped by the optimiser as a dead store, unlike a plain memset just
  // before destruction.
  ~WipedCopy() { explicit_bzero(text_.data(), text_.size()); }

  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

std::string error_text(const GErrorPtr& error) {
  // Precondition: `error` is non-null, because it is dereferenced. A GError with a null or empty
  // message still yields a readable text.
  if (error->message != nullptr && error->message[0] != '\0') return error->message;
  return "The credential store failed without saying why";
}

}  // namespace

Result<std::optional<std::string>, std::string> LibsecretStore::read(std::string_view service,
                                                                     std::string_view account) {
  const std::string service_value(service);
  const std::string account_value(account);
  GError* raw_error = nullptr;
  SecretPasswordPtr password(secret_password_lookup_sync(
      schema(), nullptr, &raw_error, kServiceAttribute, service_value.c_str(), kAccountAttribute,
      account_value.c_str(), nullptr));
  // The GError is owned before it is checked, so it is freed on every return path.
  GErrorPtr error(raw_error);
  // An error wins over any password that came back.
  if (error) return unexpected(error_text(error));
  // Null with no error means no entry matched: a success holding no value, distinct from a
  // failure.
  if (!password) return std::optional<std::string>();
  // Copies the text out of libsecret's memory into an ordinary string; the original is freed when
  // `password` is destroyed.
  return std::optional<std::string>(password.get());
}

Result<void, std::string> LibsecretStore::write(std::string_view service, std::string_view account,
                                                std::string_view text) {
  // The C call reads up to the first NUL, so "ab\0cd" would be stored as "ab"; refusing such text
  // keeps what is read back equal to what was written.
  if (text.find('\0') != std::string_view::npos) {
    return unexpected(std::string("The credential store cannot hold a text with a NUL character"));
  }
  const std::string service_value(service);
  const std::string account_value(account);
  const std::string label = "Korvanta (" + account_value + ")";
  // A copy is needed because a string_view need not end with a NUL.
  const WipedCopy password(text);
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &raw_error,
      kServiceAttribute, service_value.c_str(), kAccountAttribute, account_value.c_str(), nullptr);
  GErrorPtr error(raw_error);
  if (error) return unexpected(error_text(error));
  // A FALSE result without a GError is still reported, with a text of its own.
  if (!stored) return unexpected(std::string("The credential store did not save the entry"));
  return {};
}

Result<void, std::string> LibsecretStore::remove(std::string_view service,
                                                 std::string_view account) {
  const std::string service_value(service);
  const std::string account_value(account);
  GError* raw_error = nullptr;
  // FALSE without an error only means that no entry matched.
  secret_password_clear_sync(schema(), nullptr, &raw_error, kServiceAttribute,
                             service_value.c_str(), kAccountAttribute, account_value.c_str(),
                             nullptr);
  // Only a GError is a failure; the boolean result of the clear call is ignored.
  GErrorPtr error(raw_error);
  if (error) return unexpected(error_text(error));
  return {};
}

}  // namespace korvanta::shell
