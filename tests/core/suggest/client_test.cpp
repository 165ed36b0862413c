/*
 * Checks how the suggestion client builds its request address, turns status codes into failure
 * text and reduces a reply to a list of texts. The fetch tests go through a transport that records
 * each request and answers with the reply last set, so every case sets its reply before calling
 * fetch.
 */
#include "korvanta/suggest/client.hpp"

#include <gtest/gtest.h>

#include "support/fake_transport.hpp"

namespace korvanta::suggest {
namespace {

TEST(SuggestUrl, SendsTheLanguageUnchangedAndTheCountryOfTheLocation) {
  // The language goes into hl exactly as given, the country for gl comes from
  // country_for_location, and the query is form-encoded last.
  EXPECT_EQ(suggest_url("https://s.example", "best mic", "pt-BR", 2826),
            "https://s.example/complete/search?client=firefox&ds=yt&hl=pt-BR&gl=gb&ie=utf-8&"
            "oe=utf-8&q=best+mic");
  // Numbers the table has no country for, such as 2276 and 0, fall back to "us".
  const struct {
    std::int64_t location;
    std::string_view gl;
  } cases[] = {{2036, "au"}, {2124, "ca"}, {2356, "in"}, {2704, "vn"},
               {2826, "gb"}, {2840, "us"}, {2276, "us"}, {0, "us"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(country_for_location(c.location), c.gl);
  }
}

TEST(SuggestUrl, FormEncodesTheQuery) {
  // Spaces become +, and +, &, the quote, the slash and the non-ASCII letter are percent-encoded
  // byte by byte from UTF-8, so ü yields %C3%BC.
  EXPECT_EQ(suggest_url("o", "c++ & \"tips\"/ü", "en", 2840),
            "o/complete/search?client=firefox&ds=yt&hl=en&gl=us&ie=utf-8&oe=utf-8&"
            "q=c%2B%2B+%26+%22tips%22%2F%C3%BC");
}

TEST(HttpStatusText, NamesTheStandardReasonPhrase) {
  EXPECT_EQ(http_status_text(503), "HTTP 503 Service Unavailable");
  EXPECT_EQ(http_status_text(429), "HTTP 429 Too Many Requests");
  // A code without a known phrase keeps the prefix and the number, with a fixed placeholder in
  // place of the phrase.
  EXPECT_EQ(http_status_text(599), "HTTP 599 <unknown status code>");
}

class SuggestFetch : public ::testing::Test {
 protected:
  Result<std::vector<std::string>, std::string> fetch() {
    // The client holds a pointer to the fixture's transport, so every fetch in a test shows up in
    // transport_'s request list.
    return fetch_google_suggestions(Client{&transport_, "http://127.0.0.1:9"}, "guitar", "en",
                                    2840);
  }
  support::FakeTransport transport_;
};

TEST_F(SuggestFetch, SendsAGetWithTheBrowserUserAgentOnly) {
  transport_.reply(200, R"(["guitar",["guitar tabs"]])");
  ASSERT_TRUE(fetch());
  const auto requests = transport_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].headers,
            (std::vector<http::Header>{
                {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Korvanta"}}));
}

TEST_F(SuggestFetch, KeepsTheTrimmedTextsOfTheSecondElementInOrder) {
  // Only the second array element is read: the number and null are skipped, texts are trimmed,
  // texts left empty by trimming are dropped, and the trailing array is ignored.
  transport_.reply(200, R"(["guitar",[5,"","  guitar tabs  ",null,"guitar chords","   "],[]])");
  auto got = fetch();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (std::vector<std::string>{"guitar tabs", "guitar chords"}));
  transport_.reply(200, R"(["guitar",[]])");
  got = fetch();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST_F(SuggestFetch, FailsWithATextForEveryOtherReply) {
  // A non-200 status fails with its status text even when the body would parse, while a 200 fails
  // only when the second element is missing or is not an array.
  const struct {
    long status;
    std::string_view body;
    std::string_view failure;
  } cases[] = {
      {503, "busy", "HTTP 503 Service Unavailable"},
      {429, R"(["guitar",["x"]])", "HTTP 429 Too Many Requests"},
      {200, R"(["guitar"])", "unexpected response"},
      {200, "{}", "unexpected response"},
      {200, R"(["guitar",{"a":1}])", "unexpected response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    transport_.reply(c.status, std::string(c.body));
    const auto got = fetch();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.failure);
  }
  transport_.reply(200, "<html>", "text/html");
  EXPECT_FALSE(fetch());
  // A transport failure reaches the caller with its own text unchanged.
  transport_.fail("connection refused");
  const auto refused = fetch();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "connection refused");
}

}  // namespace
}  // namespace korvanta::suggest
