#pragma once

// The DataForSEO API v3 client: one request to one endpoint with Basic authorisation, the
// reply envelope (status code, status message, cost) and the rules by which every parser
// of this module reads members out of a reply. Nothing here touches the database: the
// operation that made a request writes its ledger row from the reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/ledger.hpp"

namespace korvanta::dataforseo {

// Where requests go and where the login comes from, for one operation.
struct Access {
  http::Transport& transport;
  std::string origin;  // http::kDataForSeoOrigin in the shipped program
  secrets::Secrets& secrets;
};

// The client of one operation.
struct Client {
  std::string login;
  std::string password;
  http::Transport* transport = nullptr;
  std::string origin;
};

// What one exchange yields when a JSON reply arrived, whatever its status codes.
struct Reply {
  std::optional<std::string> error;  // absent exactly when `status_code` is 20000
  json::Value body;
  std::string endpoint;  // the ledger's name of the request
  double cost = 0;
  std::int64_t status_code = 0;
};

inline constexpr std::int64_t kOk = 20000;
inline constexpr std::int64_t kTaskCreated = 20100;
inline constexpr std::int64_t kNoResults = 40102;
inline constexpr std::string_view kUnknownError = "Unknown error";

Client new_dataforseo_client(const secrets::Credentials& credentials, http::Transport& transport,
                             std::string origin);

// Loads the stored login and builds the client from it.
Result<Client> open_client(const Access& access);

// Sends one request: a GET without `body`, a POST of `body` (compact JSON, object members
// sorted) with it. HTTP 401 fails with DataForSEO error 401 "Login or password is wrong";
// no reply, or a reply that is not JSON, is a `Network` error; any other reply comes back
// whole, its status not judged yet.
Result<Reply> dataforseo_request(const Client& client, std::string_view endpoint,
                                 std::string_view path, const std::optional<json::Value>& body);

// Succeeds when the task at `index` of the reply has status 20000 or 40102.
Result<void> check_task_status(const Reply& reply, std::size_t index);

// The envelope's error as the user sees it ("DataForSEO error {}: {}"), when there is one.
std::optional<AppError> envelope_error(const Reply& reply);

// What the ledger keeps of a reply.
store::PaidReply paid_reply(const Reply& reply);

// ---- Reading members of a reply. A missing member, or a step applied to a value of the
// wrong kind, yields null; nothing in a reply is an error by itself.

const json::Value& member(const json::Value& value, std::string_view key);
const json::Value& element(const json::Value& value, std::size_t index);
// A JSON string.
std::optional<std::string> text_member(const json::Value& value);
// A JSON integer (no fraction, no exponent) within the signed 64-bit range.
std::optional<std::int64_t> integer_member(const json::Value& value);
// Any JSON number, as a float.
std::optional<double> number_member(const json::Value& value);
// JSON true or false; false for anything else.
bool flag_member(const json::Value& value);

// The lenient integer reader: integers saturate at the signed 64-bit range, numbers with
// a fraction are rounded half away from zero and saturated, strings like "1,234" or
// "+250%" are read as decimal integers; anything else yields nothing.
std::optional<std::int64_t> json_integer(const json::Value& value);

}  // namespace korvanta::dataforseo
