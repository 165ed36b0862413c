#pragma once

// Shows a file selected in its folder: the file manager's D-Bus call
// org.freedesktop.FileManager1.ShowItems, or, when no file manager answers it, the folder
// opened with its default handler.

#include <filesystem>
#include <string>

#include "korvanta/error.hpp"

namespace korvanta::shell {

// Starts showing `file` and answers at once; the file manager is not waited for. The D-Bus
// call and the fallback run on the main loop, each step in the callback of the one before,
// so the main thread never waits on the bus. Only a path that cannot be named as a URI
// fails, with GLib's text.
Result<void, std::string> reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace korvanta::shell
