#pragma once

// The notification-area icon and its menu: "Open Korvanta", the information line about
// daily rank checks, a separator and "Quit Korvanta".

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

namespace korvanta::shell {

struct TrayActions {
  GtkWindow* window = nullptr;  // shown, restored and focused by "Open Korvanta"
};

// Builds the icon for the life of the process; `actions` must outlive it. Its image is
// "korvanta.png" in `icon_folder`; without a folder the icon has no image of its own.
void setup_tray(TrayActions& actions, const std::optional<std::filesystem::path>& icon_folder);

}  // namespace korvanta::shell
