#include "korvanta/update/install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "korvanta/json/writer.hpp"

namespace korvanta::update {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// The new file beside the installed executable: removed when it goes away, unless it has
// been put in the executable's place.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty() && !installed_) ::unlink(path_.c_str());
  }

  // Created owner-only (0600), so it is not executable while it is unchecked.
  Result<void> create(const std::filesystem::path& dir) {
    std::string pattern = (dir / (std::string(kPartFilePrefix) + "XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      return unexpected(AppError::message("the update cannot be saved in " + dir.string() + ": " +
                                          errno_text(error)));
    }
    path_ = pattern;
    return {};
  }

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void installed() { installed_ = true; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  bool installed_ = false;
};

// Writes the package's pieces into the new file and reports them.
class PartSink final : public http::BodySink {
 public:
  PartSink(const PartFile& part, const DownloadProgress& progress, std::uint64_t max_size)
      : part_(part), progress_(progress), max_size_(max_size) {}

  bool start(long status, std::optional<std::uint64_t> length) override {
    if (status != 200) {
      error_ = AppError::message("the update server answered HTTP " + std::to_string(status));
      return false;
    }
    if (length && *length > max_size_) return too_large();
    if (progress_) progress_(DownloadEvent{DownloadEventKind::Started, length, 0});
    return true;
  }

  bool write(std::string_view piece) override {
    if (piece.empty()) return true;
    if (piece.size() > max_size_ - received_) return too_large();
    std::string_view rest = piece;
    while (!rest.empty()) {
      const ssize_t written = ::write(part_.fd(), rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        error_ = AppError::message("the update cannot be saved in " +
                                   part_.path().parent_path().string() + ": " + errno_text(error));
        return false;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    received_ += piece.size();
    if (progress_)
      progress_(DownloadEvent{DownloadEventKind::Progress, std::nullopt, piece.size()});
    return true;
  }

  std::optional<AppError>& error() { return error_; }

 private:
  bool too_large() {
    error_ =
        AppError::message("the package is larger than " + std::to_string(max_size_ >> 20) + " MiB");
    return false;
  }

  const PartFile& part_;
  const DownloadProgress& progress_;
  std::uint64_t max_size_;
  std::uint64_t received_ = 0;
  std::optional<AppError> error_;
};

// The permissions for the new program: those of the installed one, and runnable by its
// owner; rwxr-xr-x when there is none yet.
mode_t program_mode(const std::filesystem::path& installed) {
  struct stat info {};
  if (::stat(installed.c_str(), &info) != 0) return 0755;
  return (info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) | S_IRUSR | S_IXUSR;
}

// Whether the signed trusted comment names the version and platform the package is offered
// as, in the form scripts/sign-release writes: "korvanta 0.2.4 linux-x86_64". Without this
// an older signed release, or another platform's, could be offered under a newer version.
Result<void> check_release_comment(const Signature& signature, const Package& package) {
  const std::string expected = "korvanta " + package.version + " " + package.target;
  if (signature.trusted_comment == expected) return {};
  return unexpected(AppError::message("the package's signature names \"" +
                                      signature.trusted_comment + "\", not version " +
                                      package.version + " for " + package.target));
}

// The rename is kept across a crash once the folder itself is on disk.
void sync_dir(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string download_event_json(const DownloadEvent& event) {
  std::string out;
  switch (event.kind) {
    case DownloadEventKind::Started:
      out = "{\"event\":\"Started\",\"data\":{\"contentLength\":";
      if (event.content_length) {
        json::write_unsigned(out, *event.content_length);
      } else {
        out += "null";
      }
      out += "}}";
      break;
    case DownloadEventKind::Progress:
      out = "{\"event\":\"Progress\",\"data\":{\"chunkLength\":";
      json::write_unsigned(out, event.chunk_length);
      out += "}}";
      break;
    case DownloadEventKind::Finished:
      out = "{\"event\":\"Finished\"}";
      break;
  }
  return out;
}

Result<void> download_and_install(http::Transport& transport, const Package& package,
                                  const PublicKey& key, const std::filesystem::path& installed,
                                  const DownloadProgress& progress, std::uint64_t max_size) {
  // The signature is read first: a package without a usable one is not even fetched.
  std::string signature_text;
  if (!base64_decode(package.signature, signature_text)) {
    return unexpected(AppError::message("the package's signature cannot be read: not Base64 text"));
  }
  auto signature = read_signature(signature_text);
  if (!signature) return unexpected(std::move(signature).error());

  PartFile part;
  if (auto created = part.create(installed.parent_path()); !created) return created;
  PartSink sink(part, progress, max_size);
  http::Request request;
  request.method = "GET";
  request.url = package.url;
  request.headers.push_back({"Accept", "application/octet-stream"});
  auto streamed = transport.stream(request, sink);
  if (sink.error()) return unexpected(std::move(*sink.error()));
  if (!streamed) return unexpected(std::move(streamed).error());
  if (*streamed != 200) {
    return unexpected(
        AppError::message("the update server answered HTTP " + std::to_string(*streamed)));
  }
  if (progress) progress(DownloadEvent{DownloadEventKind::Finished, std::nullopt, 0});

  if (::fsync(part.fd()) != 0) {
    const int error = errno;
    return unexpected(AppError::message("the update cannot be saved in " +
                                        installed.parent_path().string() + ": " +
                                        errno_text(error)));
  }
  // Checked from the file as it lies on disk, before it can be run.
  if (auto verified = verify_open_file(part.fd(), *signature, key); !verified) return verified;
  if (auto named = check_release_comment(*signature, package); !named) return named;
  if (::fchmod(part.fd(), program_mode(installed)) != 0 ||
      ::rename(part.path().c_str(), installed.c_str()) != 0) {
    const int error = errno;
    return unexpected(AppError::message("Korvanta cannot be replaced at " + installed.string() +
                                        ": " + errno_text(error)));
  }
  part.installed();
  sync_dir(installed.parent_path());
  return {};
}

}  // namespace korvanta::update
