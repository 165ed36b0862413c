// Showing a file in the file manager, against a private session bus with a stand-in file
// manager on a thread of its own.

#include "reveal.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvanta::shell {
namespace {

using namespace std::chrono_literals;

// Introspection data for the one method the fake serves: ShowItems, taking an array of URIs and a
// startup id string, with no return values.
constexpr const char* kFileManagerXml = R"xml(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)xml";

// Owns org.freedesktop.FileManager1 on the bus at `address` and answers each ShowItems at
// once, recording its URIs.
class FakeFileManager {
 public:
  // Blocks until the worker thread reports whether it became the primary owner of the file manager
  // name; ready() then gives that result.
  explicit FakeFileManager(std::string address) : address_(std::move(address)) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    ready_ = started.get();
  }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;
  // A loop is only running when ownership succeeded, which is the only case that sets context_.
  // The loop is quit from its own context through g_main_context_invoke. When ownership failed,
  // run has already returned and only the join remains.
  ~FakeFileManager() {
    if (context_ != nullptr) {
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    thread_.join();
  }

  bool ready() const { return ready_; }
  // Copied under the lock, because on_call appends from the worker thread.
  std::vector<std::string> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  // Runs on the worker thread. For ShowItems, each URI in the array is appended to shown_. Every
  // call, ShowItems or not, gets an empty reply, which matches ShowItems having no out arguments.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const char* startup_id = nullptr;
      // "&s" borrows the string from the variant without copying it; the "as" iterator is
      // allocated and must be freed after use.
      g_variant_get(parameters, "(as&s)", &uris, &startup_id);
      const char* uri = nullptr;
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void run(std::promise<bool>& ready) {
    // A private context, pushed as this thread's default, so the connection and the object's calls
    // are dispatched here and not in the test thread's default context, which the tests iterate
    // themselves.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // Connects as a client of the test bus; the message-bus flag registers the connection with the
    // bus, which it needs before it can own a name.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    bool owned = false;
    if (connection != nullptr && node != nullptr) {
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // The object is registered before the name is requested, so it is already in place once the
      // name is owned.
      const guint id =
          g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        owned = id != 0 && answer == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    // context_ and loop_ are set before set_value, so the constructor sees them once get()
    // returns.
    if (owned) {
      context_ = context;
      loop_ = loop;
    }
    ready.set_value(owned);
    // Blocks until the destructor quits the loop; cleanup below then runs on this thread.
    if (owned) g_main_loop_run(loop);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string address_;
  std::thread thread_;
  bool ready_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

// A session bus of the test's own, so that no real file manager is ever asked.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_test_dbus_up starts a private bus and points DBUS_SESSION_BUS_ADDRESS at it, so
    // session-bus code under test uses it.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Iterates the default main context until `done` or ten seconds have passed.
  template <class Done>
  static void iterate_until(Done done) {
    // Ten seconds bounds every wait, so a reveal that never arrives fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // A non-blocking iteration; when nothing was dispatched, a 1 ms sleep keeps the loop from
      // spinning.
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
  }

  GTestDBus* bus_ = nullptr;
};

TEST_F(Reveal, AnswersAtOnceAndAsksTheFileManagerFromTheMainLoop) {
  FakeFileManager manager(g_test_dbus_get_bus_address(bus_));
  ASSERT_TRUE(manager.ready());

  // The reveal returns success at once, and the request only goes out while the main context is
  // iterated below.
  ASSERT_TRUE(reveal_in_file_manager("/tmp/Down loads/report.html"));
  // Nothing has gone to the bus while the caller waited for the answer.
  EXPECT_TRUE(manager.shown().empty());

  iterate_until([&] { return !manager.shown().empty(); });
  // The space in the folder name is percent-encoded in the URI: "Down loads" becomes
  // "Down%20loads".
  EXPECT_EQ(manager.shown(), std::vector<std::string>{"file:///tmp/Down%20loads/report.html"});
  // Lets the reply reach its callback, which drops the last use of the bus.
  const auto settle = std::chrono::steady_clock::now() + 200ms;
  iterate_until([&] { return std::chrono::steady_clock::now() >= settle; });
}

// No FakeFileManager is started, so no file manager name exists on the bus.
TEST_F(Reveal, WithoutAFileManagerTheFolderIsOpenedWithItsDefaultHandler) {
  // The folders' default handler is a program that links `opened` to what it is given.
  const support::TempDir home;
  const std::filesystem::path opened = home / "opened";
  std::filesystem::create_directories(home / "data/applications");
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / "Downloads");
  std::ofstream(home / "data/applications/korvanta-test-opener.desktop")
      << "[Desktop Entry]\nType=Application\nName=Opener\nExec=/bin/ln -s %f " << opened.string()
      << "\nMimeType=inode/directory;\n";
  std::ofstream(home / "config/mimeapps.list")
      << "[Default Applications]\ninode/directory=korvanta-test-opener.desktop\n";
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
  // GLib caches the user config folder the first time it is asked. If an earlier test already
  // asked, the variables set above have no effect, so the test is skipped.
  if (std::filesystem::path(g_get_user_config_dir()) != home / "config") {
    GTEST_SKIP() << "GLib read the configuration folder before this test";
  }

  ASSERT_TRUE(reveal_in_file_manager(home / "Downloads" / "report.html"));
  iterate_until([&] { return std::filesystem::is_symlink(opened); });
  ASSERT_TRUE(std::filesystem::is_symlink(opened));
  // The link points at the folder that holds the report, not at the report itself.
  EXPECT_EQ(std::filesystem::read_symlink(opened), home / "Downloads");
}

TEST_F(Reveal, APathThatNamesNoFileFailsWithGLibsText) {
  // A relative name with no file behind it fails, and GLib's error text names the path.
  const auto revealed = reveal_in_file_manager("report.html");
  ASSERT_FALSE(revealed);
  EXPECT_NE(revealed.error().find("report.html"), std::string::npos) << revealed.error();
}

}  // namespace
}  // namespace korvanta::shell
