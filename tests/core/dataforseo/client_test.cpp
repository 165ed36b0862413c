/*
 * Tests the DataForSEO client layer: lenient integer reading, path-walking member readers that
 * give null instead of failing, and dataforseo_request driven through a fake transport.
 * RequestTest builds one client over a FakeTransport. Each request takes the next queued reply or
 * failure, and the transport records what was sent so tests can inspect the method, URL, headers
 * and body. The envelope tests show the HTTP layer and the JSON envelope being read separately.
 * check_task_status then decides from the first task whether a reply counts as usable.
 */
#include "korvanta/dataforseo/client.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "korvanta/json/json.hpp"
#include "support/fake_transport.hpp"
#include "support/read_error.hpp"

namespace korvanta::dataforseo {
namespace {

using support::read_value;

// Numbers are clamped to the int64 range, and fractions round half away from zero: 2.5 gives 3,
// -2.5 gives -3 and -0.5 gives -1. Text may carry thousands commas, a leading sign, trailing
// percent signs and surrounding Unicode blanks. Text is not clamped, and a decimal point or an
// inner space makes it unreadable.
TEST(JsonInteger, ReadsIntegersNumbersAndNumericTextLeniently) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string json;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"-7", -7},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"18446744073709551615", kMax},
      {"123456789012345678901234567890", kMax},
      {"12.5", 13},
      {"2.5", 3},
      {"-2.5", -3},
      {"-0.5", -1},
      {"1e300", kMax},
      {"-1e300", kMin},
      {"9.3e18", kMax},
      {"\"1,234\"", 1234},
      {"\"+250%\"", 250},
      {"\"-7\"", -7},
      {"\"50%%\"", 50},
      {"\" 42 \"", 42},
      {"\"\\u00a042\\u3000\"", 42},
      {"\"9223372036854775807\"", kMax},
      {"\"-9223372036854775808\"", kMin},
      {"\"9223372036854775808\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"-\"", std::nullopt},
      {"\"12.5\"", std::nullopt},
      {"\"1 234\"", std::nullopt},
      {"\"Breakout\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json_integer(read_value(c.json)), c.expected);
  }
}

// Looking up a missing index, or a member of a string, gives null, so whole chains can be written
// with no checks in between. Each typed reader accepts only its own kind: integer_member rejects
// the literal 5.0, while number_member accepts the integer 5.
TEST(MemberReaders, ReadOnlyTheirOwnKindAndYieldNullAlongAMissingPath) {
  const auto doc = read_value(R"({"a":[{"b":1}],"i":5,"f":5.0,"s":"x","t":true,"n":1.5})");
  EXPECT_EQ(integer_member(member(element(member(doc, "a"), 0), "b")), 1);
  EXPECT_TRUE(member(element(member(doc, "a"), 3), "b").is_null());
  EXPECT_TRUE(member(member(member(doc, "s"), "x"), "y").is_null());
  EXPECT_EQ(integer_member(member(doc, "i")), 5);
  EXPECT_EQ(integer_member(member(doc, "f")), std::nullopt);
  EXPECT_EQ(number_member(member(doc, "i")), 5.0);
  EXPECT_EQ(number_member(member(doc, "s")), std::nullopt);
  EXPECT_EQ(text_member(member(doc, "s")), "x");
  EXPECT_EQ(text_member(member(doc, "i")), std::nullopt);
  EXPECT_TRUE(flag_member(member(doc, "t")));
  EXPECT_FALSE(flag_member(member(doc, "i")));
}

class RequestTest : public ::testing::Test {
 protected:
  // Without a body the request goes out as GET; with one it goes out as POST, as the next two
  // tests show.
  Result<Reply> request(std::optional<json::Value> body = std::nullopt) {
    return dataforseo_request(client_, "appendix/user_data", "appendix/user_data", body);
  }

  support::FakeTransport transport_;
  Client client_ =
      new_dataforseo_client({"me@example.com", "pa:ss"}, transport_, "http://127.0.0.1:8080");
};

// The URL is the base address plus "/v3/" plus the path. The only header is Authorization, and the
// login never appears in the URL.
TEST_F(RequestTest, SendsBasicAuthorisationInAHeaderAndNeverInTheUrl) {
  transport_.reply(200, R"({"status_code":20000,"cost":0,"tasks":[]})");
  ASSERT_TRUE(request());
  const auto sent = transport_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:8080/v3/appendix/user_data");
  EXPECT_EQ(sent[0].body, "");
  ASSERT_EQ(sent[0].headers.size(), 1u);
  EXPECT_EQ(sent[0].headers[0],
            (http::Header{"Authorization", http::basic_authorization("me@example.com", "pa:ss")}));
  EXPECT_EQ(sent[0].url.find("me@example.com"), std::string::npos);
}

// "z" is inserted before "a", but the body lists keys in sorted order. Content-Type follows
// Authorization as the second header.
TEST_F(RequestTest, PostsTheBodyAsCompactJsonWithSortedKeys) {
  transport_.reply(200, R"({"status_code":20000})");
  json::Value::Object task;
  task.emplace("z", 1);
  task.emplace("a", "x");
  ASSERT_TRUE(request(json::Value(json::Value::Array{json::Value(task)})));
  const auto sent = transport_.requests();
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, R"([{"a":"x","z":1}])");
  EXPECT_EQ(sent[0].headers[1], (http::Header{"Content-Type", "application/json"}));
}

// An HTTP 500 still gives a Reply rather than a failure. status_code is read only from an integer
// literal, so 20000.0 reads as 0. Cost is read only from a JSON number, so "0.002" reads as 0.
// error is null only for 20000. Otherwise it is the status_message when that is a string, and
// "Unknown error" when it is not.
TEST_F(RequestTest, ReadsTheEnvelopeWithItsRules) {
  struct Case {
    long http_status;
    std::string body;
    std::int64_t status_code;
    double cost;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {200, R"({"status_code":20000,"status_message":"Ok.","cost":0.0006})", 20000, 0.0006,
       std::nullopt},
      {500, R"({"status_code":50000,"status_message":"Internal Error.","cost":0})", 50000, 0,
       "Internal Error."},
      {200, R"({"status_code":20000.0,"cost":1})", 0, 1.0, "Unknown error"},
      {200, R"({"status_code":20000.0,"status_message":"Odd.","cost":"0.002"})", 0, 0.0, "Odd."},
      {200, R"({"status_code":40501,"status_message":5})", 40501, 0.0, "Unknown error"},
      {200, R"([1,2])", 0, 0.0, "Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    transport_.reply(c.http_status, c.body);
    const auto reply = request();
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->status_code, c.status_code);
    EXPECT_EQ(reply->cost, c.cost);
    EXPECT_EQ(reply->error, c.error);
    EXPECT_EQ(reply->endpoint, "appendix/user_data");
  }
}

// A 401 turns into the login error before the body is looked at, so a success code in the body
// does not matter.
TEST_F(RequestTest, Http401IsTheLoginErrorWhateverTheBody) {
  transport_.reply(401, R"({"status_code":20000})");
  const auto reply = request();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "DataForSEO error 401: Login or password is wrong");
}

// Three outcomes are queued and used one per request: an HTML body, an empty body and a transport
// failure. All three must give a Network error.
TEST_F(RequestTest, ABodyThatIsNotJsonOrNoReplyIsANetworkError) {
  transport_.reply(200, "<html>maintenance</html>", "text/html");
  transport_.reply(200, "");
  transport_.fail("Connection refused");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto reply = request();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), AppError::Kind::Network);
    EXPECT_TRUE(reply.error().message().starts_with("Network error: "));
  }
}

// Only the first task's code is read. 20000 and 40102 pass. Any other code fails with "DataForSEO
// error <code>: <message>". A non-integer code or a missing task gives code 0 with "Unknown
// error".
TEST(CheckTaskStatus, AcceptsOnlySuccessAndNoResults) {
  struct Case {
    std::string body;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {R"({"tasks":[{"status_code":20000}]})", std::nullopt},
      {R"({"tasks":[{"status_code":40102,"status_message":"No Search Results."}]})", std::nullopt},
      {R"({"tasks":[{"status_code":40501,"status_message":"Invalid Field."}]})",
       "DataForSEO error 40501: Invalid Field."},
      {R"({"tasks":[{"status_code":20000.0}]})", "DataForSEO error 0: Unknown error"},
      {R"({"tasks":[]})", "DataForSEO error 0: Unknown error"},
      {R"({})", "DataForSEO error 0: Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Reply reply;
    reply.body = read_value(c.body);
    const auto checked = check_task_status(reply, 0);
    // The result is turned into an optional message, so one comparison covers both passing and
    // failing cases.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().message()), c.error);
  }
}

}  // namespace
}  // namespace korvanta::dataforseo
