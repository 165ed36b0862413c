#pragma once

// The application icon: six square images (16, 24, 32, 48, 64 and 256 pixels) compiled
// into the program. It is the default icon of every window and the notification-area
// icon's image. When it cannot be loaded, the program runs without one.

#include <filesystem>
#include <optional>

namespace korvanta::shell {

// Makes the icon the default of every window; false when it cannot be loaded.
bool set_default_window_icon();

// The notification area reads its image from a file: writes the icon as "korvanta.png"
// into the existing `folder` and answers the folder, or none when that fails (the icon then
// has no image).
std::optional<std::filesystem::path> write_tray_icon(const std::filesystem::path& folder);

}  // namespace korvanta::shell
