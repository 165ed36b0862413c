#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/update_server.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/json/json.hpp"
#include "plugins/plugins.hpp"
#include "support/minisign.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::shell {
namespace {

namespace fs = std::filesystem;
using commands::Answer;

// A desktop with an updater: tasks run on threads of their own, and what reaches page
// callbacks is recorded.
class UpdaterHost final : public PluginHost {
 public:
  // Holds a reference: the fixture declares updates_ before host_, so the host is destroyed first.
  explicit UpdaterHost(Updates& updates) : updates_(updates) {}
  // Joining here leaves no joinable std::thread to be destroyed, which would terminate the
  // program.
  ~UpdaterHost() override { join(); }

  Result<void, std::string> open_url(const std::string&) override { return {}; }
  Result<void, std::string> open_path(const fs::path&) override { return {}; }
  Result<fs::path, std::string> downloads_dir() override { return fs::path("/nowhere"); }
  void choose_file(const FileDialogOptions&, commands::Call) override {}
  void restart() override {}
  Subscriptions& subscriptions() override { return subscriptions_; }
  Updates* updates() override { return &updates_; }
  // Each task gets its own thread, kept until join().
  void spawn(std::function<void()> task) override { threads_.emplace_back(std::move(task)); }
  PageChannel::Sender page_callbacks() override {
    // Called from task threads, hence the lock around the shared list.
    return [this](std::uint64_t callback, std::string value_json) {
      std::lock_guard lock(mutex_);
      callbacks_.emplace_back(callback, std::move(value_json));
    };
  }

  void join() {
    for (std::thread& thread : threads_) thread.join();
    // Clearing after the join lets join() run again, from send and then from the destructor,
    // without joining a thread twice.
    threads_.clear();
  }
  std::vector<std::pair<std::uint64_t, std::string>> callbacks() {
    std::lock_guard lock(mutex_);
    return callbacks_;
  }

 private:
  Updates& updates_;
  Subscriptions subscriptions_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::string>> callbacks_;
};

class UpdaterPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp ends the test before any key or feed is made.
    ASSERT_FALSE(support::minisign_tool().empty()) << "the minisign tool is not installed";
    fs::create_directories(dir_ / "feed");
    fs::create_directories(dir_ / "bin");
    key_ = support::make_minisign_key(dir_.path(), "release");
    support::write_text_file(installed(), "old program");
    // The installed version is 0.2.3. Package URLs in the feed are written with an {origin}
    // placeholder, and the server's origin is the last setting.
    feed_ = update::FeedSettings{server_.origin() + "/updates/latest.json", "0.2.3", "linux-x86_64",
                                 server_.origin()};
    updates_.emplace(feed_, key_.build_form(), installed(), transport_, transport_);
    // Emplaced only after updates_, since the host keeps a reference to it.
    host_.emplace(*updates_);
  }

  fs::path installed() const { return dir_ / "bin" / "korvanta"; }

  // Publishes version `version` of `content` on the feed.
  void publish(const std::string& version, const std::string& content) {
    // The package name korvanta-<version> matches the URL that latest.json gives below.
    const fs::path package = dir_ / "feed" / ("korvanta-" + version);
    support::write_text_file(package, content);
    // The signature carries the version and platform in its signed comment, and it goes into the
    // feed base64-encoded.
    const std::string signature = key_.sign(package, true, "korvanta " + version + " linux-x86_64");
    support::write_text_file(dir_ / "feed" / "latest.json",
                             R"({"version":")" + version + R"(","notes":"New things.",)" +
                                 R"("platforms":{"linux-x86_64":{"url":"{origin}/korvanta-)" +
                                 version + R"(","signature":")" + http::base64_encode(signature) +
                                 R"("}}})");
  }

  Answer send(std::string_view name, std::string_view args) {
    json::Value value;
    json::ReadError error;
    EXPECT_TRUE(json::read_document(args, value, error)) << error.text();
    auto answer = std::make_shared<std::optional<Answer>>();
    run_plugin(*host_,
               commands::Call(std::string(name), std::string(args),
                              [answer](Answer a) { *answer = std::move(a); }),
               value);
    // The answer may come from a spawned thread, so every thread is joined before it is read.
    host_->join();
    EXPECT_TRUE(answer->has_value()) << name;
    // A missing answer has already failed the EXPECT above; the failure Answer keeps the caller
    // going.
    return answer->value_or(Answer::failure("no answer"));
  }

  support::TempDir dir_;
  support::MinisignKey key_;
  fakes::UpdateServer server_{dir_.path() / "feed"};
  http::CurlTransport transport_;
  update::FeedSettings feed_;
  std::optional<Updates> updates_;
  std::optional<UpdaterHost> host_;
};

TEST_F(UpdaterPlugin, CheckOffersANewerVersionUnderAResourceIdAndNullOtherwise) {
  // A feed version equal to the installed one yields a null reply.
  publish("0.2.3", "same version");
  Answer answer = send("plugin:updater|check", R"({"timeout":20000})");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(answer.body, "null");

  publish("0.2.4", "new program");
  answer = send("plugin:updater|check", R"({"timeout":20000})");
  ASSERT_TRUE(answer.ok) << answer.body;
  json::Value reply;
  json::ReadError error;
  ASSERT_TRUE(json::read_value_document(answer.body, reply, error)) << answer.body;
  std::int64_t rid = 0;
  ASSERT_TRUE(reply.find("rid")->get_int64(rid));
  // The first offer is stored under resource id 1.
  EXPECT_EQ(rid, 1);
  EXPECT_EQ(*reply.find("available"), json::Value(true));
  EXPECT_EQ(*reply.find("currentVersion"), json::Value("0.2.3"));
  EXPECT_EQ(*reply.find("version"), json::Value("0.2.4"));
  EXPECT_EQ(*reply.find("body"), json::Value("New things."));
  // The feed has no date, so the reply has no date key.
  EXPECT_EQ(reply.find("date"), nullptr);
  EXPECT_TRUE(reply.find("rawJson")->is_object());
}

TEST_F(UpdaterPlugin, DownloadAndInstallReportsOnTheChannelEndsItAndReplacesTheProgram) {
  const std::string content(1000, 'k');
  publish("0.2.4", content);
  server_.set_pieces(125, std::chrono::milliseconds(10));
  ASSERT_TRUE(send("plugin:updater|check", "{}").ok);

  const Answer answer =
      send("plugin:updater|download_and_install", R"({"onEvent":"__CHANNEL__:9","rid":1})");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(answer.body, "null");
  EXPECT_EQ(support::read_text_file(installed()), content);

  const auto callbacks = host_->callbacks();
  // At least Started, one Progress, Finished and the end marker.
  ASSERT_GE(callbacks.size(), 4u);
  for (const auto& [callback, value] : callbacks) EXPECT_EQ(callback, 9u);
  EXPECT_EQ(callbacks.front().second,
            R"({"index":0,"message":{"event":"Started","data":{"contentLength":1000}}})");
  // The Finished event is second to last, and a bare end marker follows it.
  EXPECT_EQ(
      callbacks[callbacks.size() - 2].second,
      "{\"index\":" + std::to_string(callbacks.size() - 2) + R"(,"message":{"event":"Finished"}})");
  EXPECT_EQ(callbacks.back().second,
            "{\"index\":" + std::to_string(callbacks.size() - 1) + R"(,"end":true})");
  std::uint64_t total = 0;
  // Everything between Started and Finished must be Progress, and the chunk lengths must add up to
  // the 1000-byte package.
  for (std::size_t i = 1; i + 2 < callbacks.size(); ++i) {
    json::Value message;
    json::ReadError error;
    ASSERT_TRUE(json::read_value_document(callbacks[i].second, message, error));
    std::int64_t index = 0;
    ASSERT_TRUE(message.find("index")->get_int64(index));
    EXPECT_EQ(index, static_cast<std::int64_t>(i));
    const json::Value& event = *message.find("message");
    EXPECT_EQ(*event.find("event"), json::Value("Progress"));
    std::int64_t chunk = 0;
    ASSERT_TRUE(event.find("data")->find("chunkLength")->get_int64(chunk));
    total += static_cast<std::uint64_t>(chunk);
  }
  EXPECT_EQ(total, 1000u);
}

TEST_F(UpdaterPlugin, AFailedInstallationEndsTheChannelAndAnswersWithItsReason) {
  publish("0.2.4", "new program");
  ASSERT_TRUE(send("plugin:updater|check", "{}").ok);
  // The package is replaced after the check, so the feed's signature no longer matches it.
  support::write_text_file(dir_ / "feed" / "korvanta-0.2.4", "tampered program");

  const Answer answer =
      send("plugin:updater|download_and_install", R"({"onEvent":"__CHANNEL__:3","rid":1})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "the package does not match its signature");
  // The installed program is left untouched, and the channel still receives its end marker.
  EXPECT_EQ(support::read_text_file(installed()), "old program");
  const auto callbacks = host_->callbacks();
  ASSERT_FALSE(callbacks.empty());
  EXPECT_EQ(callbacks.back().second,
            "{\"index\":" + std::to_string(callbacks.size() - 1) + R"(,"end":true})");
}

TEST_F(UpdaterPlugin, AClosedOrUnknownOfferCannotBeInstalled) {
  publish("0.2.4", "new program");
  ASSERT_TRUE(send("plugin:updater|check", "{}").ok);
  // The first close answers null; the second finds the id gone.
  EXPECT_EQ(send("plugin:resources|close", R"({"rid":1})").body, "null");
  EXPECT_EQ(send("plugin:resources|close", R"({"rid":1})").body, "resource id 1 is invalid");
  const Answer answer =
      send("plugin:updater|download_and_install", R"({"onEvent":"__CHANNEL__:3","rid":1})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "resource id 1 is invalid");
  EXPECT_EQ(support::read_text_file(installed()), "old program");

  // An onEvent value that is not in channel form is reported as a missing onEvent.
  EXPECT_EQ(send("plugin:updater|download_and_install", R"({"onEvent":"channel 3","rid":1})").body,
            "command plugin:updater|download_and_install missing required key onEvent");
  EXPECT_EQ(send("plugin:updater|download_and_install", R"({"onEvent":"__CHANNEL__:3"})").body,
            "command plugin:updater|download_and_install missing required key rid");
}

TEST_F(UpdaterPlugin, AFeedWithoutOurPlatformFailsTheCheckWithItsReason) {
  // The feed lists only a darwin-aarch64 package, not linux-x86_64.
  support::write_text_file(dir_ / "feed" / "latest.json",
                           R"({"version":"0.2.4","platforms":{"darwin-aarch64":)"
                           R"({"url":"{origin}/k","signature":"eA=="}}})");
  const Answer answer = send("plugin:updater|check", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "the update feed offers version 0.2.4 but no package for linux-x86_64");
}

TEST(PageChannels, ReadOnlyTheChannelFormOfTheirId) {
  // Only the exact prefix followed by decimal digits is read. Values above 32 bits, such as
  // 4294967296, are kept whole.
  EXPECT_EQ(read_channel("__CHANNEL__:0"), 0u);
  EXPECT_EQ(read_channel("__CHANNEL__:4294967296"), 4294967296u);
  // Rejected: an empty or missing number, signs, spaces, leading zeros, a lowercase prefix, and
  // 99999999999999999999, which exceeds the largest 64-bit unsigned value of about 1.8e19.
  for (const std::string text :
       {"", "__CHANNEL__:", "__CHANNEL__:x", "__CHANNEL__:-1", "__CHANNEL__:01", "__CHANNEL__: 1",
        "__channel__:1", "__CHANNEL__:99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_channel(text), std::nullopt);
  }
}

}  // namespace
}  // namespace korvanta::shell
