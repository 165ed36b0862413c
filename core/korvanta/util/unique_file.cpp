#include "korvanta/util/unique_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvanta::util {

namespace {

struct Created {
  std::filesystem::path path;
  int fd = -1;
};

// The first free name, created and left open; `fd` is -1 when every name is taken.
Result<Created, std::string> create_first_free(const std::filesystem::path& folder,
                                               const std::function<std::string(int)>& name_for,
                                               int max, ::mode_t mode) {
  for (int n = 1; n <= max; ++n) {
    std::filesystem::path path = folder / name_for(n);
    // O_EXCL fails on any entry at the path and never follows a symbolic link, so a
    // directory or a link (dangling or not) is a taken name like any file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return Created{std::move(path), fd};
    const int error = errno;
    if (error != EEXIST) return unexpected(std::generic_category().message(error));
  }
  return Created{};
}

}  // namespace

Result<std::optional<std::filesystem::path>, std::string> create_numbered_file(
    const std::filesystem::path& folder, const std::function<std::string(int)>& name_for, int max) {
  auto created = create_first_free(folder, name_for, max, 0600);
  if (!created) return unexpected(std::move(created).error());
  if (created->fd < 0) return std::optional<std::filesystem::path>();
  ::close(created->fd);
  return std::optional(std::move(created->path));
}

Result<std::optional<std::filesystem::path>, std::string> write_numbered_file(
    const std::filesystem::path& folder, const std::function<std::string(int)>& name_for,
    std::string_view content, int max) {
  auto created = create_first_free(folder, name_for, max, 0644);
  if (!created) return unexpected(std::move(created).error());
  if (created->fd < 0) return std::optional<std::filesystem::path>();
  const int fd = created->fd;
  int error = 0;
  while (!content.empty()) {
    const ::ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) return unexpected(std::generic_category().message(error));
  return std::optional(std::move(created->path));
}

}  // namespace korvanta::util
