#pragma once

// Which plugin operations the page may call. The page's own commands are not subject to
// this list; every name that starts with "plugin:" is, and only the operations that the
// page actually sends are granted. Names are compared exactly, byte for byte.

#include <span>
#include <string>
#include <string_view>

namespace korvanta::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

// Whether `name` is a plugin operation rather than one of the application's commands.
bool is_plugin_command(std::string_view name);

// The granted plugin operations, in byte order.
std::span<const std::string_view> granted_plugin_commands();

// Whether the page may call the plugin operation `name`.
bool plugin_command_granted(std::string_view name);

// The refusal of a plugin operation without a grant: "Command {name} not allowed by ACL".
std::string acl_refusal(std::string_view name);

}  // namespace korvanta::shell
