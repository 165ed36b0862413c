/*
 * Drives the plugin dispatcher, run_plugin, with named commands and JSON argument text, as the
 * page sends them, against a FakeHost that records each desktop action instead of performing it.
 * The Plugins fixture parses the argument text and passes run_plugin a Call whose callback fills a
 * shared optional. Its ok and error helpers then check whether that answer succeeded. Each test
 * compares reply bodies with what the host recorded: URLs, paths, dialog options, restarts and
 * subscriptions.
 */
#include "plugins/plugins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/json.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::shell {
namespace {

namespace fs = std::filesystem;
using commands::Answer;

// Records what the plugin layer hands to the desktop.
class FakeHost final : public PluginHost {
 public:
  // This is the folder downloads_dir reports; the fixture passes its temporary Downloads folder,
  // the one the open_path test writes its report into.
  explicit FakeHost(fs::path downloads) : downloads_(std::move(downloads)) {}

  Result<void, std::string> open_url(const std::string& url) override {
    opened_urls.push_back(url);
    return {};
  }
  Result<void, std::string> open_path(const fs::path& path) override {
    opened_paths.push_back(path);
    return {};
  }
  Result<fs::path, std::string> downloads_dir() override { return downloads_; }
  // The call is kept and not answered, so the command stays open until the test answers
  // pending_dialog; send therefore returns an empty optional for the dialog.
  void choose_file(const FileDialogOptions& options, commands::Call call) override {
    dialogs.push_back(options);
    pending_dialog.emplace(std::move(call));
  }
  void restart() override { ++restarts; }
  Subscriptions& subscriptions() override { return subscriptions_; }
  // With no Updates object, the updater commands below are expected to fail with
  // kUpdatesUnavailable.
  Updates* updates() override { return nullptr; }
  // Running the task inline means any spawned work has finished, and answered, before run_plugin
  // returns to send.
  void spawn(std::function<void()> task) override { task(); }
  // Page callbacks are dropped; nothing in these tests uses a channel.
  PageChannel::Sender page_callbacks() override {
    return [](std::uint64_t, std::string) {};
  }

  std::vector<std::string> opened_urls;
  std::vector<fs::path> opened_paths;
  std::vector<FileDialogOptions> dialogs;
  std::optional<commands::Call> pending_dialog;
  int restarts = 0;

 private:
  fs::path downloads_;
  Subscriptions subscriptions_;
};

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(downloads()); }

  fs::path downloads() const { return dir_ / "Downloads"; }

  // Returns an empty optional when the command has not answered by the time run_plugin returns.
  std::optional<Answer> send(std::string_view name, std::string_view args = "{}") {
    json::Value value;
    json::ReadError error;
    // A malformed argument text fails the test, but the call is still made with whatever value
    // holds.
    EXPECT_TRUE(json::read_document(args, value, error)) << error.text();
    // The answer may come after this call returns (the file dialog), so it is shared.
    auto answer = std::make_shared<std::optional<Answer>>();
    run_plugin(host_,
               commands::Call(std::string(name), std::string(args),
                              [answer](Answer a) { *answer = std::move(a); }),
               value);
    // The returned copy is taken now; a later answer lands in the shared optional, which the
    // callback keeps alive, and not in this copy.
    return *answer;
  }
  std::string ok(std::string_view name, std::string_view args = "{}") {
    const auto answer = send(name, args);
    EXPECT_TRUE(answer.has_value() && answer->ok) << name << " " << args;
    // Without an answer the body is empty, so a following EXPECT_EQ reports a mismatch instead of
    // crashing.
    return answer ? answer->body : "";
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    const auto answer = send(name, args);
    EXPECT_TRUE(answer.has_value() && !answer->ok) << name << " " << args;
    return answer ? answer->body : "";
  }

  support::TempDir dir_;
  // host_ is declared after dir_, so the temporary folder exists when downloads() is evaluated
  // here; reversing the two would read an unconstructed TempDir.
  FakeHost host_{downloads()};
};

TEST_F(Plugins, TheVersionIsTheApplicationsVersion) {
  // The reply is JSON, so the version arrives as a quoted string.
  EXPECT_EQ(ok("plugin:app|version"), "\"0.2.3\"");
}

TEST_F(Plugins, OperationsWithoutAGrantAreRefusedBeforeAnythingRuns) {
  EXPECT_EQ(error("plugin:dialog|message", R"({"message":"hi"})"),
            "Command plugin:dialog|message not allowed by ACL");
  EXPECT_EQ(error("plugin:webview|internal_toggle_devtools"),
            "Command plugin:webview|internal_toggle_devtools not allowed by ACL");
  EXPECT_EQ(error("plugin:fs|read_file", R"({"path":"/etc/passwd"})"),
            "Command plugin:fs|read_file not allowed by ACL");
  EXPECT_EQ(error("plugin:opener|reveal_item_in_dir", R"({"path":"/etc"})"),
            "Command plugin:opener|reveal_item_in_dir not allowed by ACL");
  // The plugin name is matched exactly: "Opener" is refused even though "opener|open_url" is
  // granted further down.
  EXPECT_EQ(error("plugin:Opener|open_url", R"({"url":"https://example.com"})"),
            "Command plugin:Opener|open_url not allowed by ACL");
  EXPECT_EQ(error("plugin:process|exit"), "Command plugin:process|exit not allowed by ACL");
  // Nothing reached the host, which shows the refusal came before any handler ran.
  EXPECT_TRUE(host_.opened_urls.empty());
  EXPECT_EQ(host_.restarts, 0);
}

TEST_F(Plugins, SubscriptionsGetIncreasingIdsAndEndWithUnlisten) {
  // Ids start at 1 and rise by one per listen. A handler of 4294967295, the largest 32-bit
  // unsigned value, is accepted unchanged.
  EXPECT_EQ(
      ok("plugin:event|listen", R"({"event":"ranks-updated","target":{"kind":"Any"},"handler":7})"),
      "1");
  EXPECT_EQ(ok("plugin:event|listen",
               R"({"event":"ranks-updated","target":{"kind":"Any"},"handler":4294967295})"),
            "2");
  auto deliveries = host_.subscriptions().deliveries("ranks-updated");
  ASSERT_EQ(deliveries.size(), 2u);
  // A delivery pairs the handler with a JSON frame naming the event and the subscription id, with
  // a null payload.
  EXPECT_EQ(deliveries[0], (Delivery{7, R"({"event":"ranks-updated","id":1,"payload":null})"}));
  EXPECT_EQ(deliveries[1].handler, 4294967295u);

  // Unlisten answers null and removes only subscription 1, leaving the handler 4294967295
  // subscription.
  EXPECT_EQ(ok("plugin:event|unlisten", R"({"event":"ranks-updated","eventId":1})"), "null");
  deliveries = host_.subscriptions().deliveries("ranks-updated");
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].handler, 4294967295u);
}

TEST_F(Plugins, ClearedSubscriptionsGetNothingAndTheirIdsAreNotReused) {
  ok("plugin:event|listen", R"({"event":"ranks-updated","target":{"kind":"Any"},"handler":1})");
  // clear() drops the subscriptions but not the id counter, so the next listen gets 2 and not 1.
  host_.subscriptions().clear();
  EXPECT_TRUE(host_.subscriptions().deliveries("ranks-updated").empty());
  EXPECT_EQ(
      ok("plugin:event|listen", R"({"event":"ranks-updated","target":{"kind":"Any"},"handler":1})"),
      "2");
  EXPECT_EQ(host_.subscriptions().deliveries("ranks-updated").size(), 1u);
}

TEST_F(Plugins, UnlistenNeedsTheMatchingEventName) {
  ok("plugin:event|listen", R"({"event":"ranks-updated","target":{"kind":"Any"},"handler":3})");
  // A wrong event name or an unknown id still answers ok, but removes nothing.
  ok("plugin:event|unlisten", R"({"event":"other","eventId":1})");
  ok("plugin:event|unlisten", R"({"event":"ranks-updated","eventId":99})");
  EXPECT_EQ(host_.subscriptions().deliveries("ranks-updated").size(), 1u);
  EXPECT_TRUE(host_.subscriptions().deliveries("other").empty());
}

TEST_F(Plugins, MalformedEventArgumentsAreRefused) {
  EXPECT_EQ(error("plugin:event|listen", R"({"event":"ranks-updated"})"),
            "command plugin:event|listen missing required key handler");
  // A negative handler is reported the same way as a missing one.
  EXPECT_EQ(error("plugin:event|listen", R"({"event":"ranks-updated","handler":-1})"),
            "command plugin:event|listen missing required key handler");
  EXPECT_EQ(error("plugin:event|listen", R"({"handler":1})"),
            "command plugin:event|listen missing required key event");
  EXPECT_EQ(error("plugin:event|unlisten", R"({"event":"ranks-updated"})"),
            "command plugin:event|unlisten missing required key eventId");
}

TEST_F(Plugins, OpenUrlHandsOnlyCheckedAddressesToTheDesktop) {
  // https and mailto addresses are accepted, and a null "with" counts as no "with" at all.
  EXPECT_EQ(ok("plugin:opener|open_url", R"({"url":"https://www.youtube.com/watch?v=x"})"), "null");
  ok("plugin:opener|open_url", R"({"url":"mailto:support@example.com","with":null})");
  // file: and javascript: schemes are refused. So is any non-null "with", even for an accepted
  // https address.
  EXPECT_EQ(error("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"),
            "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(error("plugin:opener|open_url", R"j({"url":"javascript:alert(1)"})j"),
            "Not allowed to open url javascript:alert(1)");
  EXPECT_EQ(error("plugin:opener|open_url", R"({"url":"https://example.com","with":"xterm"})"),
            "Not allowed to open url https://example.com with xterm");
  EXPECT_EQ(error("plugin:opener|open_url", "{}"),
            "command plugin:opener|open_url missing required key url");
  // Only the two accepted addresses reached the host, in call order.
  EXPECT_EQ(host_.opened_urls, (std::vector<std::string>{"https://www.youtube.com/watch?v=x",
                                                         "mailto:support@example.com"}));
}

TEST_F(Plugins, OpenPathOpensOnlyReportsInDownloads) {
  const fs::path report = downloads() / "Korvanta-report-chan-2026-12-14.html";
  std::ofstream(report) << "<html></html>";
  // The argument text is built with the JSON writer, so the temporary path is escaped correctly
  // whatever it holds.
  json::Value args(json::Value::Object{{"path", report.string()}});
  std::string args_json;
  json::write_value(args_json, args);
  EXPECT_EQ(ok("plugin:opener|open_path", args_json), "null");
  ASSERT_EQ(host_.opened_paths.size(), 1u);
  // The host receives the canonical form of the path, not the text the page sent.
  EXPECT_EQ(host_.opened_paths[0], fs::canonical(report));

  EXPECT_EQ(error("plugin:opener|open_path", R"({"path":"/bin/sh"})"),
            "Not allowed to open path /bin/sh");
  // The name looks like a report, but ".." leads out of Downloads, so it is refused; the error
  // echoes the path as sent.
  const std::string escape = (downloads() / ".." / "Korvanta-report-x.html").string();
  std::string escape_json;
  json::write_value(escape_json, json::Value(json::Value::Object{{"path", escape}}));
  EXPECT_EQ(error("plugin:opener|open_path", escape_json), "Not allowed to open path " + escape);
  EXPECT_EQ(host_.opened_paths.size(), 1u);
}

TEST_F(Plugins, TheFileDialogGetsThePagesOptionsAndAnswersLater) {
  const auto answer = send(
      "plugin:dialog|open",
      R"({"options":{"multiple":false,"directory":false,"filters":[{"name":"Korvanta backup","extensions":["korvanta"]}]}})");
  // No answer yet: choose_file only stored the call.
  EXPECT_FALSE(answer.has_value());
  ASSERT_EQ(host_.dialogs.size(), 1u);
  const FileDialogOptions& options = host_.dialogs[0];
  EXPECT_FALSE(options.multiple);
  EXPECT_FALSE(options.directory);
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "Korvanta backup");
  EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"korvanta"});
  ASSERT_TRUE(host_.pending_dialog.has_value());
  EXPECT_FALSE(host_.pending_dialog->answered());
  // Answering the held call closes it; the answer goes into send's shared optional, not into the
  // copy already returned.
  host_.pending_dialog->answer(Answer::success("null"));
}

TEST_F(Plugins, RestartAnswersThenRestarts) {
  EXPECT_EQ(ok("plugin:process|restart"), "null");
  EXPECT_EQ(host_.restarts, 1);
}

TEST_F(Plugins, UpdatesAreNotAvailableInThisBuild) {
  // check and download_and_install reach the missing updater, while download has no grant and is
  // refused by the ACL first.
  EXPECT_EQ(error("plugin:updater|check", R"({"timeout":30000})"), kUpdatesUnavailable);
  EXPECT_EQ(error("plugin:updater|download_and_install", R"({"onEvent":"__CHANNEL__:5","rid":1})"),
            kUpdatesUnavailable);
  EXPECT_EQ(error("plugin:updater|download", R"({"rid":1})"),
            "Command plugin:updater|download not allowed by ACL");
}

TEST_F(Plugins, ClosingAnUnknownResourceFails) {
  // The error names the unknown resource id.
  EXPECT_EQ(error("plugin:resources|close", R"({"rid":12})"), "resource id 12 is invalid");
}

}  // namespace
}  // namespace korvanta::shell
