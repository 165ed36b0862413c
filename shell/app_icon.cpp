/*
 * Loads the application icon images from the compiled-in GResource bundle, using one path pattern
 * per size. set_default_window_icon installs all six sizes as the window default, or installs
 * nothing if any one fails to load. write_tray_icon copies the raw bytes of the 64-pixel image
 * into a file.
 */
#include "app_icon.hpp"

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace korvanta::shell {
namespace {

constexpr std::array kSizes = {16, 24, 32, 48, 64, 256};
constexpr int kTraySize = 64;

std::string resource_path(int size) {
  return "/app/korvanta/icons/korvanta-" + std::to_string(size) + ".png";
}

}  // namespace

bool set_default_window_icon() {
  GList* icons = nullptr;
  for (int size : kSizes) {
    GdkPixbuf* image = gdk_pixbuf_new_from_resource(resource_path(size).c_str(), nullptr);
    // If any size is missing, the images loaded so far are released and nothing is installed, so
    // no partial set becomes the default.
    if (image == nullptr) {
      g_list_free_full(icons, g_object_unref);
      return false;
    }
    icons = g_list_append(icons, image);
  }
  gtk_window_set_default_icon_list(icons);  // takes its own references
  g_list_free_full(icons, g_object_unref);
  return true;
}

std::optional<std::filesystem::path> write_tray_icon(const std::filesystem::path& folder) {
  GBytes* bytes = g_resources_lookup_data(resource_path(kTraySize).c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const gchar*>(g_bytes_get_data(bytes, &size));
  // The PNG bytes are written unchanged, replacing any earlier "korvanta.png".
  const bool written = g_file_set_contents((folder / "korvanta.png").c_str(), data,
                                           static_cast<gssize>(size), nullptr);
  // The bytes are released before the result is checked, so both paths free them.
  g_bytes_unref(bytes);
  if (!written) return std::nullopt;
  return folder;
}

}  // namespace korvanta::shell
