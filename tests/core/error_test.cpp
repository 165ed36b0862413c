/*
 * Pins the text each AppError variant shows, the rule that only the missing-credentials kind
 * answers is_missing_credentials, how an error is written as JSON, and how Result holds either a
 * value or an error, Result<void> included.
 */
#include "korvanta/error.hpp"

#include <gtest/gtest.h>

#include "korvanta/json/record.hpp"

namespace korvanta {
namespace {

TEST(AppErrorText, EachVariantHasItsOwnTemplate) {
  struct Case {
    AppError error;
    std::string text;
  };
  // Each variant puts its own prefix before the detail it is given, while message() is the bare
  // text, so an empty message gives an empty string; negative codes keep their sign.
  const std::vector<Case> cases = {
      {AppError::database("Query returned no rows"), "Database error: Query returned no rows"},
      {AppError::keychain("no secret service"), "Keychain error: no secret service"},
      {AppError::network("timed out"), "Network error: timed out"},
      {AppError::invalid_response("missing field `name` at line 1 column 2"),
       "Invalid response: missing field `name` at line 1 column 2"},
      {AppError::missing_credentials(),
       "DataForSEO credentials are not set. Open Setup to add them."},
      {AppError::dataforseo(401, "Login or password is wrong"),
       "DataForSEO error 401: Login or password is wrong"},
      {AppError::dataforseo(-40501, "Bad"), "DataForSEO error -40501: Bad"},
      {AppError::message("DB lock poisoned"), "DB lock poisoned"},
      {AppError::message(""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.message(), c.text);
  }
  // Fixing the length at 59 characters pins the credentials template to the byte, so even an added
  // space or a changed full stop fails here.
  EXPECT_EQ(AppError::missing_credentials().message().size(), 59u);
}

TEST(AppErrorKind, OnlyMissingCredentialsTestsAsMissing) {
  EXPECT_TRUE(AppError::missing_credentials().is_missing_credentials());
  // The kind decides, not the text: a plain message with the very words of the credentials
  // template is still not missing credentials.
  EXPECT_FALSE(AppError::message("DataForSEO credentials are not set. Open Setup to add them.")
                   .is_missing_credentials());
  EXPECT_FALSE(AppError::dataforseo(401, "x").is_missing_credentials());
  EXPECT_EQ(AppError::dataforseo(401, "x").code(), 401);
}

TEST(AppErrorJson, IsAStringHoldingExactlyItsText) {
  EXPECT_EQ(json::to_json(AppError::message("DB lock poisoned")), "\"DB lock poisoned\"");
  EXPECT_EQ(json::to_json(AppError::message("say \"hi\"\\\n")), R"("say \"hi\"\\\n")");
  EXPECT_EQ(json::to_json(AppError::network("a\x01z")), R"("Network error: a\u0001z")");
}

TEST(ResultType, CarriesAValueOrAnError) {
  Result<int> ok = 5;
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  // unexpected wraps an AppError so that it converts into a failed Result of any value type.
  Result<int> failed = unexpected(AppError::message("no"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no");

  Result<std::string> moved = std::string("text");
  EXPECT_EQ(moved->size(), 4u);
  // Taking value() from an rvalue Result hands back the string that was held inside.
  EXPECT_EQ(std::move(moved).value(), "text");

  Result<void> done;
  EXPECT_TRUE(done.has_value());
  Result<void> refused = unexpected(AppError::missing_credentials());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_missing_credentials());
}

}  // namespace
}  // namespace korvanta
