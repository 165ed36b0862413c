#pragma once

// Calls commands the way the page does: by name, with a JSON argument object, through the
// command layer, against a real database file, an in-memory credential store, a fixed
// clock, a Downloads folder in a temporary directory and an in-process HTTP transport (no
// network unless a test scripts replies or hands requests on to a loopback server).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "korvanta/commands/registry.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/json/json.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/version.hpp"
#include "support/fake_transport.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::support {

class CommandTest : public ::testing::Test {
 protected:
  using Answer = commands::Answer;

  void SetUp() override {
    auto opened = store::open_database(database_path());
    ASSERT_TRUE(opened) << opened.error().message();
    db_ = std::make_unique<store::Db>(std::move(*opened));
    context_.db = db_.get();
    std::filesystem::create_directory(downloads());
  }

  std::filesystem::path database_path() const { return dir_ / "korvanta.sqlite3"; }
  std::filesystem::path downloads() const { return dir_ / "Downloads"; }

  // Sends one call and waits for its answer.
  Answer call(std::string_view name, std::string_view args = "{}") {
    return call_in(commands::command_index(), name, args);
  }

  Answer call_in(std::span<const commands::Command> index, std::string_view name,
                 std::string_view args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    commands::Call call(std::string(name), std::string(args),
                        [promise](Answer a) { promise->set_value(std::move(a)); });
    if (!commands::dispatch(index, context_, call)) {
      call.answer(Answer::failure(commands::not_found_text(name)));
    }
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " was not answered";
      return Answer::failure("no answer");
    }
    return answer.get();
  }

  // The reply's JSON text of a call that must succeed.
  std::string ok(std::string_view name, std::string_view args = "{}") {
    Answer answer = call(name, args);
    EXPECT_TRUE(answer.ok) << name << " " << args << " failed: " << answer.body;
    return answer.body;
  }

  // The error text of a call that must fail.
  std::string error(std::string_view name, std::string_view args = "{}") {
    Answer answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name << " " << args << " answered " << answer.body;
    return answer.body;
  }

  // Runs SQL under the Db lock, for seeding and inspecting rows.
  void run_sql(const std::string& sql) {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    auto ran = (*guard)->execute_batch(sql);
    ASSERT_TRUE(ran) << sql << ": " << ran.error().message();
  }

  // The one value of a single-value query, as text ("<null>" for null).
  std::string text_of(const std::string& sql) {
    auto guard = store::lock_db(*db_);
    if (!guard) return "<poisoned>";
    auto value = (*guard)->query_one(
        "SELECT CAST((" + sql + ") AS TEXT)",
        [](const store::Row& row) { return row.is_null(0) ? std::string("<null>") : row.text(0); });
    return value ? *value : "<" + value.error().message() + ">";
  }

  // Marks the Db lock poisoned, as an exception thrown while it is held does.
  void poison_db() {
    try {
      auto guard = store::lock_db(*db_);
      throw 1;
    } catch (int) {
    }
    ASSERT_TRUE(db_->poisoned());
  }

  TempDir dir_;
  std::unique_ptr<store::Db> db_;
  MemorySecretStore store_;
  secrets::Secrets secrets_{store_};
  FixedClock clock_ = FixedClock::at(std::chrono::year{2026} / 3 / 1, std::chrono::hours{12});
  std::vector<std::filesystem::path> revealed_;
  FakeTransport transport_;
  commands::Context context_{
      nullptr,
      commands::AppHandle{
          std::string(kAppVersion),
          [this]() -> Result<std::filesystem::path, std::string> { return downloads(); },
          [this](const std::filesystem::path& path) -> Result<void, std::string> {
            revealed_.push_back(path);
            return {};
          }},
      secrets_,
      clock_,
      tasks_,
      transport_,
      "http://127.0.0.1:9"};
  // Last, so that it is destroyed first: it waits for running tasks while the rest lives.
  commands::TaskRunner tasks_;
};

}  // namespace korvanta::support
