/*
 * Sends DataForSEO v3 requests and reads their replies. open_client turns the stored credentials
 * into a Client. dataforseo_request makes a GET, or a POST when given a JSON body, with Basic
 * authorisation, parses the response, and copies the envelope's status code, cost and message into
 * a Reply. check_task_status, envelope_error and paid_reply then judge or record that Reply. The
 * member readers walk a reply without failing, and json_integer reads numbers or numeric strings
 * leniently.
 */
#include "korvanta/dataforseo/client.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "korvanta/json/reader.hpp"
#include "korvanta/json/writer.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::dataforseo {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// One static null is returned by reference, so member and element can return a reference that
// stays valid for missing values.
const json::Value& null_value() {
  static const json::Value kNull;
  return kNull;
}

// Rounds half away from zero and saturates at the signed 64-bit range.
std::int64_t saturate(double value) {
  // std::round rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  const double rounded = std::round(value);
  // 2^63 is exactly representable; every double at or above it is out of range.
  if (rounded >= 9223372036854775808.0) return kMax;
  // -2^63 itself is in range, so only values below it are clamped to kMin.
  if (rounded < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(rounded);
}

// Accepts surrounding white space, any number of trailing '%' signs, commas anywhere and one
// leading sign: "+1,250%" becomes 1250, while "12.5" or "1 000" yield nothing.
std::optional<std::int64_t> integer_from_text(std::string_view text) {
  text = util::trim_white_space(text);
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  bool negative = false;
  bool sign_seen = false;
  bool digit_seen = false;
  // Accumulated as a negative number, whose range reaches the most negative value.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c == ',') continue;
    // A sign is accepted only once and only before the first digit, so "1-2" fails when it reaches
    // '-'.
    if (!digit_seen && !sign_seen && (c == '+' || c == '-')) {
      sign_seen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digit_seen = true;
    const std::int64_t digit = c - '0';
    // Rejects the digit when value * 10 - digit would fall below kMin. With digit 8, (kMin + 8) /
    // 10 is exactly -922337203685477580, and accepting that value gives kMin. With digit 9, the
    // division truncates toward zero, so the same value is rejected.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  // Text left empty, or holding only a sign, commas or '%', yields nothing.
  if (!digit_seen) return std::nullopt;
  if (negative) return value;
  // 2^63 cannot be negated into the signed range, so "9223372036854775808" yields nothing while
  // "-9223372036854775808" gives kMin.
  if (value == kMin) return std::nullopt;
  return -value;
}

}  // namespace

Client new_dataforseo_client(const secrets::Credentials& credentials, http::Transport& transport,
                             std::string origin) {
  // Copies the login and password into the client but keeps only a pointer to the transport, which
  // must outlive the client.
  return Client{credentials.login, credentials.password, &transport, std::move(origin)};
}

Result<Client> open_client(const Access& access) {
  // An error from loading the credentials, including missing ones, becomes the result unchanged.
  auto credentials = secrets::load_credentials(access.secrets);
  if (!credentials) return unexpected(std::move(credentials).error());
  return new_dataforseo_client(*credentials, access.transport, access.origin);
}

Result<Reply> dataforseo_request(const Client& client, std::string_view endpoint,
                                 std::string_view path, const std::optional<json::Value>& body) {
  http::Request request;
  // The path is appended after origin + "/v3/" with no slash handling, so an origin that ends in
  // '/' would produce a double slash.
  request.url = client.origin + "/v3/" + std::string(path);
  request.headers.push_back(
      {"Authorization", http::basic_authorization(client.login, client.password)});
  if (body) {
    request.method = "POST";
    request.headers.push_back({"Content-Type", "application/json"});
    json::write_value(request.body, *body);
  } else {
    request.method = "GET";
  }

  auto response = client.transport->send(request);
  if (!response) return unexpected(std::move(response).error());
  // 401 is checked before the body is parsed, so its body is never read.
  if (response->status == 401) {
    return unexpected(AppError::dataforseo(401, "Login or password is wrong"));
  }

  Reply reply;
  json::ReadError read_error;
  // Every other HTTP status, including server errors, goes on to JSON parsing; only a body that is
  // not JSON fails here.
  if (!json::read_value_document(response->body, reply.body, read_error)) {
    return unexpected(AppError::network("error decoding response body: " + read_error.text()));
  }
  reply.endpoint = std::string(endpoint);
  // A missing or non-integer status_code becomes 0. That differs from kOk, so such a reply gets an
  // error text below.
  reply.status_code = integer_member(member(reply.body, "status_code")).value_or(0);
  reply.cost = number_member(member(reply.body, "cost")).value_or(0.0);
  // error is set exactly when the status is not kOk, which keeps the invariant stated on
  // Reply.error.
  if (reply.status_code != kOk) {
    reply.error =
        text_member(member(reply.body, "status_message")).value_or(std::string(kUnknownError));
  }
  return reply;
}

Result<void> check_task_status(const Reply& reply, std::size_t index) {
  // A missing tasks array or an index past its end gives null, so code 0 fails with "Unknown
  // error".
  const json::Value& task = element(member(reply.body, "tasks"), index);
  const std::int64_t code = integer_member(member(task, "status_code")).value_or(0);
  // kNoResults counts as success, so callers receive an empty result rather than an error.
  if (code == kOk || code == kNoResults) return {};
  return unexpected(AppError::dataforseo(
      code, text_member(member(task, "status_message")).value_or(std::string(kUnknownError))));
}

std::optional<AppError> envelope_error(const Reply& reply) {
  if (!reply.error) return std::nullopt;
  // Pairs the envelope's status code with the message that dataforseo_request stored.
  return AppError::dataforseo(reply.status_code, *reply.error);
}

store::PaidReply paid_reply(const Reply& reply) {
  // The ledger keeps the endpoint, cost, status code and error of the reply, but not its body.
  return store::PaidReply{reply.endpoint, reply.cost, reply.status_code, reply.error};
}

const json::Value& member(const json::Value& value, std::string_view key) {
  const json::Value* found = value.find(key);
  return found != nullptr ? *found : null_value();
}

// A value that is not an array, or an index past the end, gives the shared null.
const json::Value& element(const json::Value& value, std::size_t index) {
  const auto* array = value.as_array();
  if (array == nullptr || index >= array->size()) return null_value();
  return (*array)[index];
}

std::optional<std::string> text_member(const json::Value& value) {
  if (const auto* text = value.as_string()) return *text;
  return std::nullopt;
}

// Any value that get_int64 does not accept yields nothing, with no rounding or clamping;
// json_integer does those.
std::optional<std::int64_t> integer_member(const json::Value& value) {
  std::int64_t out = 0;
  if (value.get_int64(out)) return out;
  return std::nullopt;
}

std::optional<double> number_member(const json::Value& value) {
  double out = 0;
  if (value.get_double(out)) return out;
  return std::nullopt;
}

bool flag_member(const json::Value& value) {
  const bool* flag = value.as_bool();
  // Only a JSON true gives true; a missing member or a string such as "true" gives false.
  return flag != nullptr && *flag;
}

std::optional<std::int64_t> json_integer(const json::Value& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value.data())) return *i;
  // An unsigned value that does not fit the signed range is above its maximum, so it clamps to
  // kMax.
  if (std::get_if<std::uint64_t>(&value.data()) != nullptr) {
    std::int64_t fits = 0;
    return value.get_int64(fits) ? fits : kMax;
  }
  if (const auto* d = std::get_if<double>(&value.data())) {
    // NaN is rejected here, because both of saturate's range comparisons are false for it.
    if (std::isnan(*d)) return std::nullopt;
    return saturate(*d);
  }
  // A string goes through integer_from_text; arrays, objects, booleans and null yield nothing.
  if (const auto* text = value.as_string()) return integer_from_text(*text);
  return std::nullopt;
}

}  // namespace korvanta::dataforseo
