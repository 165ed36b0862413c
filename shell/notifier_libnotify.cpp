/*
 * Sends desktop notifications through libnotify and prepares their text. The constructor
 * initialises the library unless something already has, and the destructor releases only what it
 * initialised. Each show asks the server for its capabilities, escapes the body when the server
 * parses markup, and reports a failed send with libnotify's own message.
 */
#include "notifier_libnotify.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <memory>

#include "glib_ptr.hpp"

namespace korvanta::shell {

namespace {

struct CapsFree {
  void operator()(GList* caps) const { g_list_free_full(caps, g_free); }
};
using CapsPtr = std::unique_ptr<GList, CapsFree>;

// Whether the server parses markup in bodies. A server that cannot be asked is treated as
// one that does: the escaped text is then at worst shown with its entities.
bool server_reads_body_markup() {
  // An empty capability list is also a null GList, so a server that reports no capabilities at all
  // is treated like one that cannot be asked.
  const CapsPtr caps(notify_get_server_caps());
  if (!caps) return true;
  for (const GList* cap = caps.get(); cap != nullptr; cap = cap->next) {
    const auto* name = static_cast<const char*>(cap->data);
    if (name != nullptr && std::strcmp(name, "body-markup") == 0) return true;
  }
  return false;
}

}  // namespace

std::string escape_body_markup(std::string_view text) {
  std::string escaped;
  // Only a lower bound: each escaped character grows by three or four bytes, e.g. "a<b" becomes
  // "a&lt;b".
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

LibnotifyNotifier::LibnotifyNotifier() {
  if (!notify_is_initted()) {
    // Stays false when notify_init fails or libnotify was already initialised, so the destructor
    // never releases a library it did not start; show then finds libnotify uninitialised and
    // fails.
    owns_init_ = notify_init(std::string(kNotificationAppName).c_str()) != FALSE;
  }
}

LibnotifyNotifier::~LibnotifyNotifier() {
  if (owns_init_) notify_uninit();
}

Result<void, std::string> LibnotifyNotifier::show(std::string_view title, std::string_view body) {
  if (!notify_is_initted()) return unexpected(std::string("libnotify could not be initialised"));
  const std::string summary(title);
  const std::string text =
      server_reads_body_markup() ? escape_body_markup(body) : std::string(body);
  GObjectPtr<NotifyNotification> notification(
      notify_notification_new(summary.c_str(), text.c_str(), nullptr));
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    // Takes ownership of the error so it is freed on every path; a missing or empty message gets a
    // fixed reason instead.
    const GErrorPtr error(raw_error);
    if (error && error->message != nullptr && error->message[0] != '\0') {
      return unexpected(std::string(error->message));
    }
    return unexpected(std::string("the notification server gave no reason"));
  }
  return {};
}

}  // namespace korvanta::shell
