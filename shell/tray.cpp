#include "tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

namespace korvanta::shell {
namespace {

void on_open(GtkMenuItem* /*item*/, gpointer data) {
  GtkWindow* window = static_cast<TrayActions*>(data)->window;
  if (window == nullptr) return;
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

void on_quit(GtkMenuItem* /*item*/, gpointer /*data*/) { gtk_main_quit(); }

GtkWidget* menu_item(const char* label, bool enabled) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  gtk_widget_set_sensitive(item, enabled);
  return item;
}

}  // namespace

void setup_tray(TrayActions& actions, const std::optional<std::filesystem::path>& icon_folder) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* open = menu_item("Open Korvanta", true);
  g_signal_connect(open, "activate", G_CALLBACK(on_open), &actions);
  GtkWidget* quit = menu_item("Quit Korvanta", true);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), open);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                        menu_item("Daily rank checks run while Korvanta is open", false));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_widget_show_all(menu);

  // The indicator lives as long as the process; the menu is kept by it.
  // Tray hosts take an absolute file name as the icon's name; without the file, the name
  // is looked up in the icon theme, which normally has no such icon.
  const std::string image =
      icon_folder ? (*icon_folder / "korvanta.png").string() : std::string("korvanta");
  AppIndicator* indicator =
      app_indicator_new("korvanta", image.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, "Korvanta");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

}  // namespace korvanta::shell
