/*
 * Checks the allow list for plugin operations. A fixed set of exact names is granted, and every
 * near miss that differs by case, white space or suffix is refused. Refusals quote the name
 * exactly as it was sent, and only the lower-case "plugin:" prefix marks a name as a plugin
 * operation.
 */
#include "plugins/acl.hpp"

#include <gtest/gtest.h>

namespace korvanta::shell {
namespace {

TEST(PluginAcl, GrantsExactlyThePluginOperationsThePageSends) {
  const char* granted[] = {
      "plugin:app|version",      "plugin:dialog|open",
      "plugin:event|listen",     "plugin:event|unlisten",
      "plugin:opener|open_path", "plugin:opener|open_url",
      "plugin:process|restart",  "plugin:resources|close",
      "plugin:updater|check",    "plugin:updater|download_and_install",
  };
  for (const char* name : granted) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(plugin_command_granted(name));
  }
  // Together with the loop above, this size check pins the list to exactly these ten names, so
  // granting another name without listing it here fails.
  EXPECT_EQ(granted_plugin_commands().size(), std::size(granted));
}

TEST(PluginAcl, RefusesEveryOtherPluginOperation) {
  // Includes close neighbours of granted names, such as updater download and install on their own,
  // and names with changed case or extra white space, to show that matching is exact byte for
  // byte.
  const char* refused[] = {
      "plugin:webview|internal_toggle_devtools",
      "plugin:fs|read_file",
      "plugin:dialog|message",
      "plugin:dialog|save",
      "plugin:notification|notify",
      "plugin:process|exit",
      "plugin:opener|reveal_item_in_dir",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:window|title",
      "plugin:app|name",
      "plugin:App|version",
      "plugin:app|Version",
      "PLUGIN:app|version",
      "plugin:app|version ",
      " plugin:app|version",
      "plugin:app|version\n",
      "plugin:app|",
      "plugin:",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(plugin_command_granted(name));
  }
}

TEST(PluginAcl, TheRefusalNamesTheOperationAsSent) {
  EXPECT_EQ(acl_refusal("plugin:dialog|message"),
            "Command plugin:dialog|message not allowed by ACL");
  EXPECT_EQ(acl_refusal("plugin:App|version"), "Command plugin:App|version not allowed by ACL");
}

TEST(PluginAcl, OnlyNamesStartingWithThePluginPrefixArePluginOperations) {
  EXPECT_TRUE(is_plugin_command("plugin:fs|read_file"));
  EXPECT_TRUE(is_plugin_command("plugin:"));
  EXPECT_FALSE(is_plugin_command("list_workspaces"));
  EXPECT_FALSE(is_plugin_command("Plugin:app|version"));
  EXPECT_FALSE(is_plugin_command(" plugin:app|version"));
}

}  // namespace
}  // namespace korvanta::shell
