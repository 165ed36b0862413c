#pragma once

// Desktop notifications through libnotify (org.freedesktop.Notifications on the session
// bus). The header needs no GLib, so tools and tests can link it on its own.
//
// One notifier is made on the main thread, before the scheduler starts, and lives until
// the scheduler has stopped: it initialises libnotify for the program and releases it
// again. Showing is a synchronous D-Bus call, made from the scheduler's thread.

#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/rank/notifier.hpp"

namespace korvanta::shell {

// The program's name as notification servers show it.
inline constexpr std::string_view kNotificationAppName = "Korvanta";

// The text with "&", "<" and ">" written as entities, for a body that the server reads as
// markup; everything else, quotation marks included, is left as it is.
std::string escape_body_markup(std::string_view text);

class LibnotifyNotifier final : public rank::Notifier {
 public:
  LibnotifyNotifier();
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;
  ~LibnotifyNotifier() override;

  // The body is escaped when the server says it reads markup ("body-markup"), so a
  // keyword like "<b>cakes</b> & pies" is shown exactly as typed. A failure carries
  // libnotify's message, e.g. when no notification server runs on the session bus.
  Result<void, std::string> show(std::string_view title, std::string_view body) override;

 private:
  bool owns_init_ = false;  // this notifier initialised libnotify and releases it
};

}  // namespace korvanta::shell
