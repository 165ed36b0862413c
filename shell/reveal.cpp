#include "reveal.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "glib_ptr.hpp"
#include "main_thread.hpp"

namespace korvanta::shell {
namespace {

constexpr int kDbusTimeoutMs = 2000;

// The two URIs of one reveal, carried from callback to callback.
struct Reveal {
  GMallocPtr<char> file_uri;
  GMallocPtr<char> folder_uri;
};

void on_folder_opened(GObject*, GAsyncResult* result, gpointer) {
  // Nobody waits for the answer any more; a failure only means nothing was shown.
  (void)g_app_info_launch_default_for_uri_finish(result, nullptr);
}

void open_folder(const Reveal& reveal) {
  g_app_info_launch_default_for_uri_async(reveal.folder_uri.get(), nullptr, nullptr,
                                          on_folder_opened, nullptr);
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  // No file manager answers: open the folder itself.
  open_folder(*reveal);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  const GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
  if (!bus) {
    open_folder(*reveal);
    return;
  }
  const char* uris[] = {reveal->file_uri.get(), nullptr};
  // The call keeps its own reference to the connection until it ends.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kDbusTimeoutMs, nullptr, on_shown, reveal.release());
}

}  // namespace

Result<void, std::string> reveal_in_file_manager(const std::filesystem::path& file) {
  GError* raw_error = nullptr;
  auto reveal = std::make_unique<Reveal>();
  reveal->file_uri.reset(g_filename_to_uri(file.c_str(), nullptr, &raw_error));
  if (reveal->file_uri) {
    reveal->folder_uri.reset(g_filename_to_uri(file.parent_path().c_str(), nullptr, &raw_error));
  }
  if (!reveal->folder_uri) {
    const GErrorPtr error(raw_error);
    return unexpected(std::string(error != nullptr ? error->message : "cannot name the file"));
  }
  // Started from the main loop, so that every callback runs there whatever thread asks.
  run_on_main_thread([reveal = std::shared_ptr<Reveal>(std::move(reveal))]() mutable {
    auto owned = std::make_unique<Reveal>(std::move(*reveal));
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, owned.release());
  });
  return {};
}

}  // namespace korvanta::shell
