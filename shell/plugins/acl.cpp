#include "plugins/acl.hpp"

#include <algorithm>
#include <array>

namespace korvanta::shell {
namespace {

// Exactly what the page sends, plus the closing of a resource handle that its runtime
// holds a binding for.
constexpr std::array<std::string_view, 10> kGranted{
    "plugin:app|version",      "plugin:dialog|open",
    "plugin:event|listen",     "plugin:event|unlisten",
    "plugin:opener|open_path", "plugin:opener|open_url",
    "plugin:process|restart",  "plugin:resources|close",
    "plugin:updater|check",    "plugin:updater|download_and_install",
};

static_assert(std::ranges::is_sorted(kGranted));

}  // namespace

bool is_plugin_command(std::string_view name) { return name.starts_with(kPluginPrefix); }

std::span<const std::string_view> granted_plugin_commands() { return kGranted; }

bool plugin_command_granted(std::string_view name) {
  return std::ranges::binary_search(kGranted, name);
}

std::string acl_refusal(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace korvanta::shell
