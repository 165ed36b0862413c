// The libnotify notifier against a notification server on a private session bus (the test
// runs inside dbus-run-session): a fake org.freedesktop.Notifications that records every
// notification and advertises the capabilities a test asks for.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glib_ptr.hpp"
#include "notifier_libnotify.hpp"

namespace korvanta::shell {
namespace {

// Introspection data for the fake server's one interface. Notify takes eight arguments and returns
// an id. on_call reads only children 0, 3 and 4 of them.
constexpr char kServerXml[] = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// One recorded Notify call. operator== and PrintTo let EXPECT_EQ compare whole vectors and print
// them when they differ.
struct Received {
  std::string app_name;
  std::string summary;
  std::string body;
  friend bool operator==(const Received&, const Received&) = default;
  friend void PrintTo(const Received& r, std::ostream* out) {
    *out << "{" << r.app_name << " / " << r.summary << " / " << r.body << "}";
  }
};

// Owns the server name on a connection of its own, served by a thread of its own.
class FakeNotificationServer {
 public:
  // Starts serve() on its own thread and blocks until that thread signals readiness or records a
  // failure. The constructor therefore never returns before the name is owned or a reason is
  // recorded.
  FakeNotificationServer()
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return ready_ || !failure_.empty(); });
  }
  // Quits the loop through g_main_context_invoke so that the quit runs on the server's context.
  // The loop and context are released only after the thread has left g_main_loop_run and been
  // joined.
  ~FakeNotificationServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Read without the mutex. failure_ is written only before the constructor returns, so later
  // reads see a settled value.
  const std::string& failure() const { return failure_; }

  void set_caps(std::vector<std::string> caps) {
    std::lock_guard lock(mutex_);
    caps_ = std::move(caps);
  }
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }

 private:
  // Runs on the server thread for each incoming call and holds the mutex for the whole reply, so
  // set_caps, received and clear on the test thread do not interleave with it.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_pointer) {
    auto* self = static_cast<FakeNotificationServer*>(self_pointer);
    std::lock_guard lock(self->mutex_);
    const std::string name(method);
    if (name == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      for (const auto& cap : self->caps_) g_variant_builder_add(&caps, "s", cap.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "fake", "Korvanta tests", "1.0", "1.2"));
    } else if (name == "Notify") {
      const gchar* app_name = nullptr;
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      g_variant_get_child(parameters, 0, "&s", &app_name);
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      self->received_.push_back(Received{app_name, summary, body});
      // The returned id is the count of recorded notifications, so ids grow from 1 and start again
      // after clear().
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u)", static_cast<guint32>(self->received_.size())));
    } else {
      // CloseNotification and any other method get an empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // Records the reason, frees the GError, and wakes the waiting constructor. serve returns right
  // after this, so the loop never runs.
  void fail(const std::string& what, GError* error) {
    std::lock_guard lock(mutex_);
    failure_ = what + ": " + (error != nullptr ? error->message : "no reason");
    if (error != nullptr) g_error_free(error);
    started_.notify_all();
  }

  // Makes its context the thread default so that the connection dispatches calls here. It then
  // connects to the session bus as a separate client, registers the object and claims the
  // well-known name. Any step that fails ends the thread through fail().
  void serve() {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GMallocPtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address) return fail("no session bus", error);
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection) return fail("no connection", error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServerXml, &error);
    if (node == nullptr) return fail("bad interface", error);
    // The vtable is static so that it outlives this frame while the registration stays in use.
    static const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};
    const guint registration =
        g_dbus_connection_register_object(connection.get(), "/org/freedesktop/Notifications",
                                          node->interfaces[0], &kVTable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration == 0) return fail("not registered", error);
    GVariant* reply = g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) return fail("name not owned", error);
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    // Any RequestName reply other than 1 is reported as "name taken". SetUp then stops every
    // fixture test on that failure.
    if (outcome != 1) return fail("name taken", nullptr);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
      started_.notify_all();
    }
    // Serves calls until the destructor's quit arrives, then unregisters the object and closes the
    // connection on this same thread.
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(connection.get(), registration);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  std::string failure_;
  std::vector<std::string> caps_ = {"body", "body-markup"};
  std::vector<Received> received_;
  std::thread thread_;
};

// libnotify keeps its connection to the server for the life of the process, so one server
// serves every test that needs one. This test comes first (tests run in file order): its
// bus has no server yet.
TEST(LibnotifyNotifier, WithoutANotificationServerShowingFailsWithTheBusMessage) {
  // Nothing owns the notification name on the bus at this point, so show must fail, and its error
  // must name the notification service.
  LibnotifyNotifier notifier;
  auto shown = notifier.show("Ranking change", "\"bread\": now ranking at #4");
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("org.freedesktop.Notifications"), std::string::npos)
      << shown.error();
}

// Built on the first call, which comes after the test without a server has run. It lives until the
// program exits, so every fixture test shares the one server that libnotify stays connected to.
FakeNotificationServer& server() {
  static FakeNotificationServer instance;
  return instance;
}

class LibnotifyWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops a fixture test at once if the server could not start, and empties the record so that
    // each test sees only its own notifications.
    ASSERT_EQ(server().failure(), "");
    server().clear();
  }
  LibnotifyNotifier notifier_;
};

TEST_F(LibnotifyWithServer, AMarkupServerGetsTheKeywordEscaped) {
  server().set_caps({"body", "body-markup"});
  ASSERT_TRUE(
      notifier_.show("2 ranking changes",
                     "\"<b>cakes</b> & pies\": up from #12 to #9\n\"tea\": now ranking at #3"));
  // With "body-markup" advertised, the body's &, < and > are escaped while quotes stay as they
  // are. The app name comes from the notifier, not from the call.
  EXPECT_EQ(server().received(),
            (std::vector<Received>{{"Korvanta", "2 ranking changes",
                                    "\"&lt;b&gt;cakes&lt;/b&gt; &amp; pies\": up from #12 to #9\n"
                                    "\"tea\": now ranking at #3"}}));
}

TEST_F(LibnotifyWithServer, APlainTextServerGetsTheTextAsItIs) {
  // Advertising only "body" makes the notifier send the body unescaped, so the & arrives as it was
  // written.
  server().set_caps({"body"});
  ASSERT_TRUE(
      notifier_.show("Ranking change", "\"fish & chips\": dropped out of the results (was #3)"));
  EXPECT_EQ(server().received(),
            (std::vector<Received>{{"Korvanta", "Ranking change",
                                    "\"fish & chips\": dropped out of the results (was #3)"}}));
}

TEST(EscapeBodyMarkup, EscapesOnlyWhatMarkupReads) {
  EXPECT_EQ(escape_body_markup(""), "");
  EXPECT_EQ(escape_body_markup("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
  // Escaping is not idempotent: an existing entity is escaped again, so the input has to be plain
  // text.
  EXPECT_EQ(escape_body_markup("&amp;"), "&amp;amp;");
  // Multi-byte UTF-8 passes through untouched; only the ASCII < changes.
  EXPECT_EQ(escape_body_markup("\xc3\xa9t\xc3\xa9 <3"), "\xc3\xa9t\xc3\xa9 &lt;3");
}

}  // namespace
}  // namespace korvanta::shell
