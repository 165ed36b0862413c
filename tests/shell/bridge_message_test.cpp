/*
 * Tests parse_bridge_message. It reads a JSON object with a non-empty string "cmd" and an optional
 * object "args", and keeps args both parsed and as compact JSON text. Anything else is refused
 * with an error that starts "Invalid message: ".
 */
#include "bridge_message.hpp"

#include <gtest/gtest.h>

namespace korvanta::shell {
namespace {

TEST(BridgeMessage, ReadsTheCommandAndItsArguments) {
  auto message = parse_bridge_message(R"({"cmd":"rank_summary","args":{"workspaceId":3}})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->cmd, "rank_summary");
  EXPECT_EQ(message->args_json, R"({"workspaceId":3})");
  ASSERT_NE(message->args.find("workspaceId"), nullptr);
}

// Absent args, null args and an empty object all normalise to the text "{}", so the three forms
// read the same.
TEST(BridgeMessage, MissingOrNullArgumentsAreAnEmptyObject) {
  for (const char* text : {R"({"cmd":"cost_summary"})", R"({"cmd":"cost_summary","args":null})",
                           R"({"cmd":"cost_summary","args":{}})"}) {
    SCOPED_TRACE(text);
    auto message = parse_bridge_message(text);
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->args_json, "{}");
  }
}

// Covers empty and non-JSON text, non-object roots, a missing, empty or non-string cmd, array or
// string args, trailing text and a trailing comma.
TEST(BridgeMessage, MalformedMessagesAreRefused) {
  const char* cases[] = {
      "",
      "not json",
      R"("cost_summary")",
      R"([])",
      R"({"args":{}})",
      R"({"cmd":"","args":{}})",
      R"({"cmd":7,"args":{}})",
      R"({"cmd":"x","args":[]})",
      R"({"cmd":"x","args":"{}"})",
      R"({"cmd":"x","args":{}} trailing)",
      R"({"cmd":"x","args":{},})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto message = parse_bridge_message(text);
    ASSERT_FALSE(message);
    EXPECT_TRUE(message.error().starts_with("Invalid message: "));
  }
}

}  // namespace
}  // namespace korvanta::shell
