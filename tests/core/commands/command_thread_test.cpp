// The command thread: the commands that are not tasks run there one after the other, in
// the order the page sent them, and every call is answered, whatever its command does.

#include "korvanta/commands/command_thread.hpp"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "korvanta/commands/reply.hpp"
#include "support/commands.hpp"

namespace korvanta {
namespace {

using commands::Answer;
using commands::Runs;

// What the commands below saw, in the order they ran.
std::mutex seen_mutex;
// Written by the test commands from other threads, so every access takes `seen_mutex`.
std::vector<std::int64_t> seen;
std::thread::id ran_on;

// Records `n` and the thread it ran on, then answers `n`. An argument refusal answers before
// anything is recorded.
Answer note(commands::Context&, commands::Inputs& in) {
  const auto n = in.get<std::int64_t>("n");
  if (in.refusal()) return commands::refused(in);
  std::lock_guard lock(seen_mutex);
  seen.push_back(n);
  ran_on = std::this_thread::get_id();
  return commands::reply_value(n);
}
Answer refuse(commands::Context&, commands::Inputs&) { return Answer::failure("refused"); }
// A std::exception: the test expects its message, "thrown", as the answer body.
Answer throw_error(commands::Context&, commands::Inputs&) { throw std::runtime_error("thrown"); }
// Throws an int, not a std::exception; the test expects the body "unknown exception".
Answer throw_other(commands::Context&, commands::Inputs&) { throw 7; }

// A long command that runs until the test lets it end.
std::promise<void> long_release;
// Each test that uses it resets it, because a promise can be set only once.
std::shared_future<void> long_released;
Answer long_work(commands::Context&, commands::Inputs&) {
  long_released.wait();
  return Answer::success("\"long\"");
}

// The names are kept in byte order, like the application's own index. "long" is marked Work::Long
// so that it can run apart from the queue.
constexpr std::array kIndex = {
    commands::Command{"fails", Runs::Handler, refuse},
    commands::Command{"long", Runs::Handler, long_work, commands::Work::Long},
    commands::Command{"note", Runs::Inline, note},
    commands::Command{"note_too", Runs::Handler, note},
    commands::Command{"throws", Runs::Inline, throw_error},
    commands::Command{"throws_other", Runs::Handler, throw_other},
};

class CommandThreadOrder : public support::CommandTest {
 protected:
  // The record is global, so it is cleared for each test so that tests do not see each other's
  // calls.
  void SetUp() override {
    support::CommandTest::SetUp();
    std::lock_guard lock(seen_mutex);
    seen.clear();
  }
};

TEST_F(CommandThreadOrder, CallsRunAndAnswerInArrivalOrderOffTheCallingThread) {
  commands::CommandThread thread;
  context_.command_thread = &thread;
  // 300 calls cycle through five names, so each kind appears 60 times, interleaved.
  constexpr int kCalls = 300;
  const char* names[] = {"note", "fails", "note_too", "throws", "throws_other"};
  std::mutex answers_mutex;
  std::vector<std::pair<int, Answer>> answers;
  std::promise<void> all_answered;
  for (int i = 0; i < kCalls; ++i) {
    const std::string name = names[i % 5];
    // The callback captures `i` so that each answer can be matched to its call. It fulfils the
    // promise when the 300th answer arrives.
    commands::Call call(name, "{\"n\":" + std::to_string(i) + "}", [&, i](Answer answer) {
      std::lock_guard lock(answers_mutex);
      answers.emplace_back(i, std::move(answer));
      if (answers.size() == kCalls) all_answered.set_value();
    });
    ASSERT_TRUE(commands::dispatch(kIndex, context_, call));
  }
  // A bounded wait: a lost answer fails the test after 30 s rather than hanging it.
  ASSERT_EQ(all_answered.get_future().wait_for(std::chrono::seconds(30)),
            std::future_status::ready);
  // Stopped before reading the answers, and the context is cleared so that it no longer points at
  // a thread about to be destroyed.
  thread.stop();
  context_.command_thread = nullptr;

  ASSERT_EQ(answers.size(), std::size_t{kCalls});
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    const auto& [sent, answer] = answers[static_cast<std::size_t>(i)];
    // Answers must arrive in sending order. For example, i = 7 gives 7 % 5 = 2, so "note_too" runs
    // and the body is "7".
    EXPECT_EQ(sent, i);
    switch (i % 5) {
      case 0:
      case 2:
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.body, std::to_string(i));
        break;
      case 1:
        EXPECT_EQ(answer.body, "refused");
        break;
      case 3:
        EXPECT_EQ(answer.body, "thrown");
        break;
      // i % 5 == 4 is "throws_other", the int throw.
      default:
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, "unknown exception");
    }
  }
  std::lock_guard lock(seen_mutex);
  std::vector<std::int64_t> expected;
  for (int i = 0; i < kCalls; ++i) {
    // Only "note" and "note_too" record, giving 120 values: 0, 2, 5, 7, ….
    if (i % 5 == 0 || i % 5 == 2) expected.push_back(i);
  }
  EXPECT_EQ(seen, expected);
  // `ran_on` holds the thread of the last recording call (i = 297), which must not be the test's
  // thread.
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST_F(CommandThreadOrder, WithoutACommandThreadCommandsAnswerOnTheCallingThread) {
  // With no command thread in the context, the command runs right here.
  EXPECT_EQ(call_in(kIndex, "note", R"({"n":5})").body, "5");
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(call_in(kIndex, "throws", "{}").body, "thrown");
}

TEST_F(CommandThreadOrder, ALongCommandDoesNotHoldBackTheCallsBehindIt) {
  commands::CommandThread thread;
  context_.command_thread = &thread;
  // A fresh promise is needed, since one set in an earlier run cannot be set again.
  long_release = std::promise<void>();
  long_released = long_release.get_future().share();
  std::promise<Answer> long_answer;
  commands::Call long_call("long", "{}", [&](Answer a) { long_answer.set_value(std::move(a)); });
  ASSERT_TRUE(commands::dispatch(kIndex, context_, long_call));
  // Answered while the long command still runs.
  EXPECT_EQ(call_in(kIndex, "note", R"({"n":1})").body, "1");
  EXPECT_EQ(call("get_auto_check").body, "true");
  auto answered = long_answer.get_future();
  // A zero wait only looks: the long call must still be unanswered.
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Released before `stop`, so the blocked work can end and the thread can be joined.
  long_release.set_value();
  EXPECT_EQ(answered.get().body, "\"long\"");
  thread.stop();
  context_.command_thread = nullptr;
}

TEST_F(CommandThreadOrder, AGetAutoCheckAnswersWhileALongOperationHoldsTheLock) {
  commands::CommandThread thread;
  context_.command_thread = &thread;
  // Set to false first, so that a "false" answer shows the stored value was read.
  ok("set_auto_check", R"({"enabled":false})");
  {
    // If `get_auto_check` waited for this lock, `call` could not return while the guard lives.
    auto guard = store::lock_db(*db_);  // as a restore does from its start to its end
    ASSERT_TRUE(guard);
    EXPECT_EQ(call("get_auto_check").body, "false");
  }
  thread.stop();
  context_.command_thread = nullptr;
}

TEST(CommandThread, StopRunsWhatIsQueuedThenDropsLaterWork) {
  commands::CommandThread thread;
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) {
    // Each task sleeps 2 ms, so `stop` arrives while work is still queued; all five must still
    // run, in order.
    thread.post([&ran, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ran.push_back(i);
    });
  }
  thread.stop();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));

  // A call whose work is dropped still answers, with the error of an unanswered call.
  std::optional<Answer> answer;
  auto owned = std::make_shared<commands::Call>("late", "{}", [&](Answer a) { answer = a; });
  // Posted after `stop`, so it never runs. Once the test's reference is dropped, the Call is held
  // only by the dropped task, and its answer is already set by the time `reset` returns.
  thread.post([owned] { owned->answer(Answer::success("null")); });
  owned.reset();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->body, "Command late ended without an answer");
  // A second `stop` on a stopped thread is allowed.
  thread.stop();
}

TEST(CommandThread, WaitIdleTellsWhetherWorkIsStillRunning) {
  commands::CommandThread thread;
  // An empty thread is idle at once, even with a zero timeout.
  EXPECT_TRUE(thread.wait_idle(std::chrono::milliseconds(0)));
  std::promise<void> release;
  auto released = release.get_future().share();
  thread.post([released] { released.wait(); });
  // While the task blocks, a 20 ms wait ends with false.
  EXPECT_FALSE(thread.wait_idle(std::chrono::milliseconds(20)));
  release.set_value();
  EXPECT_TRUE(thread.wait_idle(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace korvanta
