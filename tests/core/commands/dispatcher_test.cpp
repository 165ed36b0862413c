// The command layer as the page meets it: names, argument decoding and refusals, and
// answers given exactly once, inline and from tasks.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "korvanta/commands/reply.hpp"
#include "support/commands.hpp"

namespace korvanta {
namespace {

using commands::Answer;

// Uses CommandTest's context, database, store and call helpers unchanged.
class Dispatcher : public support::CommandTest {};

TEST_F(Dispatcher, IndexHoldsTheCommandsInByteOrderAndRunsRemoteCallsAsTasks) {
  std::vector<std::string_view> names;
  // string_view's less-than compares bytes, so `is_sorted` checks byte order, in which "Z" comes
  // before "a".
  for (const auto& command : commands::command_index()) names.push_back(command.name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The count pins the size of the index: adding or removing a command must change it.
  EXPECT_EQ(names.size(), 57u);
  const std::set<std::string_view> remote = {
      "audit_video",     "collect_results", "explore_keyword",   "keyword_ideas",
      "run_checks",      "save_anthropic_key", "suggest_for_audit", "test_connection",
      "youtube_search"};
  // Checked in both directions: each remote name runs as a Task, and no other command does.
  for (const auto& command : commands::command_index()) {
    EXPECT_EQ(command.runs == commands::Runs::Task, remote.contains(command.name)) << command.name;
  }
}

TEST_F(Dispatcher, OnlyExactNamesAreFound) {
  // Each name differs from "list_workspaces" by case, a space, a missing or extra character, or is
  // a plugin-style name; none of them may be found.
  const char* names[] = {"List_workspaces",
                         "LIST_WORKSPACES",
                         " list_workspaces",
                         "list_workspaces ",
                         "list_workspace",
                         "list",
                         "",
                         "list_workspacesx",
                         "plugin:app|version"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error(name), "Command " + std::string(name) + " not found");
  }
  // The exact name is found, and an empty database lists "[]".
  EXPECT_EQ(ok("list_workspaces"), "[]");
}

TEST_F(Dispatcher, DispatcherLeavesAnUnknownCallUnanswered) {
  int answers = 0;
  commands::Call call("nope", "{}", [&](Answer) { ++answers; });
  // An unknown name returns false and leaves the call unanswered for the caller.
  EXPECT_FALSE(commands::command_dispatcher(context_, call));
  EXPECT_EQ(answers, 0);
  EXPECT_FALSE(call.answered());
  // Only the first answer reaches the callback; the second is dropped, so the count stays 1.
  call.answer(Answer::failure("x"));
  call.answer(Answer::failure("y"));
  EXPECT_EQ(answers, 1);
}

TEST_F(Dispatcher, ArgumentsAreRefusedBeforeAnyWork) {
  // One workspace exists, so a delete that slipped through would show in the count checked at the
  // end.
  run_sql("INSERT INTO workspaces (name, created_at) VALUES ('Keep', 't')");
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // 9223372036854775808 is one past the largest i64, and 4294967296 one past the largest u32, so
  // each is refused as a value, not a type.
  const Case cases[] = {
      {"delete_workspace", "{}",
       "invalid args `id` for command `delete_workspace`: command delete_workspace missing "
       "required key id"},
      {"delete_workspace", R"({"id":null})",
       "invalid args `id` for command `delete_workspace`: invalid type: null, expected i64"},
      {"delete_workspace", R"({"id":3.5})",
       "invalid args `id` for command `delete_workspace`: invalid type: floating point `3.5`, "
       "expected i64"},
      {"delete_workspace", R"({"id":"1"})",
       "invalid args `id` for command `delete_workspace`: invalid type: string \"1\", expected "
       "i64"},
      {"delete_workspace", R"({"id":9223372036854775808})",
       "invalid args `id` for command `delete_workspace`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"estimate_cost", R"({"endpoint":"x","count":-1})",
       "invalid args `count` for command `estimate_cost`: invalid value: integer `-1`, expected "
       "u32"},
      {"estimate_cost", R"({"endpoint":"x","count":4294967296})",
       "invalid args `count` for command `estimate_cost`: invalid value: integer `4294967296`, "
       "expected u32"},
      // The first bad key in the command's order is the one named.
      {"estimate_cost", R"({"count":-1})",
       "invalid args `endpoint` for command `estimate_cost`: command estimate_cost missing "
       "required key endpoint"},
      {"create_workspace", R"({"name":"A","channelUrl":5})",
       "invalid args `channelUrl` for command `create_workspace`: invalid type: integer `5`, "
       "expected a string"},
      {"set_keep_running", R"({"enabled":"true"})",
       "invalid args `enabled` for command `set_keep_running`: invalid type: string \"true\", "
       "expected a boolean"},
      {"set_price", R"({"endpoint":"x","usd":"2"})",
       "invalid args `usd` for command `set_price`: invalid type: string \"2\", expected f64"},
      {"save_credentials", R"({"login":"a"})",
       "invalid args `password` for command `save_credentials`: command save_credentials "
       "missing required key password"},
      {"update_workspace", R"({"id":1,"name":["A"]})",
       "invalid args `name` for command `update_workspace`: invalid type: sequence, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    EXPECT_EQ(error(c.command, c.args), c.error);
  }
  // Arguments that are not a JSON object refuse the first key read.
  EXPECT_EQ(error("delete_workspace", "[1]"),
            "invalid args `id` for command `delete_workspace`: the arguments are not a JSON "
            "object");
  // The text `{"id":` has six characters, so the parser reports the end of input at column 6.
  EXPECT_EQ(error("delete_workspace", "{\"id\":"),
            "invalid args `id` for command `delete_workspace`: EOF while parsing a value at line "
            "1 column 6");
  // Nothing was written: still one workspace, no settings and no stored credentials.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM workspaces"), "1");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM settings"), "0");
  EXPECT_TRUE(store_.entries.empty());
}

TEST_F(Dispatcher, RefusalsComeBeforeTheLock) {
  // With the lock poisoned, a command that reached the lock would answer "DB lock
  // poisoned": refusals show the argument error instead.
  poison_db();
  // `rfind(…, 0)` returning 0 checks that the error starts with this prefix.
  EXPECT_EQ(error("delete_workspace", R"({"id":"1"})").rfind("invalid args `id`", 0), 0u);
  EXPECT_EQ(error("estimate_cost", R"({"endpoint":"x","count":4294967296})")
                .rfind("invalid args `count`", 0),
            0u);
  // -1 has the right type but breaks the command's own rule, which is also checked before the
  // lock.
  EXPECT_EQ(error("set_price", R"({"endpoint":"x","usd":-1})"), "Price must be 0 or more");
  // Valid arguments reach the lock and meet the poison.
  EXPECT_EQ(error("delete_workspace", R"({"id":1})"), "DB lock poisoned");
  EXPECT_EQ(error("estimate_cost", R"({"endpoint":"x","count":0})"), "DB lock poisoned");
}

TEST_F(Dispatcher, KindsAcceptTheirWholeRange) {
  // 4294967295, the largest u32, is accepted: 4294967295 × 0.002 = 8589934.59. The unread "extra"
  // key is ignored.
  EXPECT_EQ(ok("estimate_cost", R"({"endpoint":"x","count":4294967295,"extra":[1]})"),
            R"({"endpoint":"x","count":4294967295,"unit_usd":0.002,"total_usd":8589934.59,)"
            R"("source":"fallback"})");
  // A zero total is written as "0.0".
  EXPECT_EQ(ok("estimate_cost", R"({"endpoint":"x","count":0})"),
            R"({"endpoint":"x","count":0,"unit_usd":0.002,"total_usd":0.0,"source":"fallback"})");
  // An integer is a number.
  EXPECT_EQ(ok("set_price", R"({"endpoint":"x","usd":2})"), "null");
  // The integer 2 is stored as the text "2".
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'price:x'"), "2");
  // An optional text may be absent or null.
  EXPECT_EQ(ok("create_workspace", R"({"name":"A"})"), "1");
  // The workspaces get ids 1 and 2, and both store a NULL channel URL.
  EXPECT_EQ(ok("create_workspace", R"({"name":"B","channelUrl":null})"), "2");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM workspaces WHERE channel_url IS NULL"), "2");
  // A key that the command does not read is ignored.
  EXPECT_EQ(ok("delete_workspace", R"({"id":1,"keywordId":"nonsense"})"), "null");
}

// A task that answers its `n` once the test opens the gate.
std::shared_future<void> gate;

// Only n = 1 blocks until the gate opens; any other value answers at once.
Answer wait_for_gate(commands::Context&, commands::Inputs& in) {
  const auto n = in.get<std::int64_t>("n");
  if (in.refusal()) return commands::refused(in);
  if (n == 1) gate.wait();
  return commands::reply_value(n);
}

Answer throws(commands::Context&, commands::Inputs&) { throw std::runtime_error("boom"); }

TEST_F(Dispatcher, TasksRunApartAndAnswerOnce) {
  // A local index: "boom" runs inline, and "wait" runs as a task.
  const commands::Command index[] = {
      {"boom", commands::Runs::Inline, throws},
      {"wait", commands::Runs::Task, wait_for_gate},
  };
  std::promise<void> open;
  gate = open.get_future().share();
  std::atomic<int> answers{0};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  std::promise<std::string> first, second;
  auto send = [&](const char* args, std::promise<std::string>& out) {
    commands::Call call("wait", args, [&](Answer a) {
      ++answers;
      // Notes whether any answer came on the test's thread; none should.
      if (std::this_thread::get_id() == caller) on_caller = true;
      out.set_value(a.body);
    });
    EXPECT_TRUE(commands::dispatch(index, context_, call));
    // Right after dispatch the call counts as answered, because the task now owns it.
    EXPECT_TRUE(call.answered());  // the task owns the call now
  };
  // The first task waits; the second, sent after it, is answered meanwhile.
  send(R"({"n":1})", first);
  send(R"({"n":2})", second);
  // The second task answers while the first is still blocked, so tasks run side by side.
  EXPECT_EQ(second.get_future().get(), "2");
  auto blocked = first.get_future();
  // A 50 ms sample shows that the first task is still waiting.
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  open.set_value();
  EXPECT_EQ(blocked.get(), "1");
  // Waits for the task threads before checking the counters.
  tasks_.wait_idle();
  EXPECT_EQ(answers.load(), 2);
  EXPECT_FALSE(on_caller.load());
  // A task refuses its arguments on its own thread, too.
  EXPECT_EQ(call_in(index, "wait", R"({"n":"x"})").body,
            "invalid args `n` for command `wait`: invalid type: string \"x\", expected i64");
  // An exception stops at the layer and the call is still answered.
  EXPECT_EQ(call_in(index, "boom", "{}").body, "boom");
}

TEST_F(Dispatcher, UnregisteredDatabaseIsAnArgumentError) {
  // With no database registered, a command that uses one refuses with an argument error naming
  // `db`.
  context_.db = nullptr;
  EXPECT_EQ(error("list_workspaces"),
            "invalid args `db` for command `list_workspaces`: the database is not open");
  // A command that reads no database is not affected.
  EXPECT_EQ(ok("has_credentials"), "false");  // reads no database
}

}  // namespace
}  // namespace korvanta
