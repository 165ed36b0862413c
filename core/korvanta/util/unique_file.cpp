#include "korvanta/util/unique_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvanta::util {

Result<std::optional<std::filesystem::path>, std::string> create_numbered_file(
    const std::filesystem::path& folder, const std::function<std::string(int)>& name_for, int max) {
  for (int n = 1; n <= max; ++n) {
    std::filesystem::path path = folder / name_for(n);
    // O_EXCL fails on any entry at the path and never follows a symbolic link, so a
    // directory or a link (dangling or not) is a taken name like any file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return std::optional(std::move(path));
    }
    const int error = errno;
    if (error != EEXIST) return unexpected(std::generic_category().message(error));
  }
  return std::optional<std::filesystem::path>();
}

}  // namespace korvanta::util
