#pragma once

// New files under numbered names, created exclusively: an existing file (or anything
// else at the path, a dangling link included) is never opened or replaced.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::util {

// Tries `name_for(1)`, `name_for(2)`, … `name_for(max)` in `folder` and creates the first
// name at which nothing exists yet as a new empty file (O_CREAT | O_EXCL, mode 0600).
// Answers its path; none when every name is taken; the operating system's error text
// when a creation fails for another reason than an existing entry.
Result<std::optional<std::filesystem::path>, std::string> create_numbered_file(
    const std::filesystem::path& folder, const std::function<std::string(int)>& name_for,
    int max = 999);

// The same, with `content` written into the new file through the descriptor that created
// it (mode 0644: a document to open and share). A failed write leaves the partly written
// file and answers the operating system's error text.
Result<std::optional<std::filesystem::path>, std::string> write_numbered_file(
    const std::filesystem::path& folder, const std::function<std::string(int)>& name_for,
    std::string_view content, int max = 999);

}  // namespace korvanta::util
