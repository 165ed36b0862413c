#pragma once

// The notification-area icon and its menu: "Open Korvanta", the information line about
// daily rank checks, a separator and "Quit Korvanta".

#include <gtk/gtk.h>

namespace korvanta::shell {

struct TrayActions {
  GtkWindow* window = nullptr;  // shown, restored and focused by "Open Korvanta"
};

// Builds the icon for the life of the process; `actions` must outlive it.
void setup_tray(TrayActions& actions);

}  // namespace korvanta::shell
