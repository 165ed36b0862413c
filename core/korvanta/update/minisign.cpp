/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium. Both
 * readers split the text into lines, decode the binary lines strictly from Base64, and copy
 * fixed-size fields out by offset once the decoded length is checked. verify_open_file first
 * compares key ids, then checks the file signature over the file's bytes or their BLAKE2b-512
 * hash, then checks the global signature over the signature bytes and the trusted comment.
 * libsodium is started on first use by either decoding or verifying.
 */
#include "korvanta/update/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace korvanta::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  // call_once starts libsodium once even when calls run concurrently. Because a failure is
  // remembered, every later call also returns false.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

// The lines of `text`, each without its line feed (and a carriage return before it); a
// final line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // For "a\r\nb\n" the lines are "a" and "b"; for "a\n\nb" they are "a", "" and "b". An empty
    // text gives no lines, which the readers' line counts reject.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

AppError bad_key(std::string_view why) {
  return AppError::message("the update key of this build cannot be read: " + std::string(why));
}

AppError bad_signature(std::string_view why) {
  return AppError::message("the package's signature cannot be read: " + std::string(why));
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Every caller has already checked that `bytes` holds at least N bytes.
  std::memcpy(out.data(), bytes.data(), N);
}

// The signature's own message: the file itself, or its BLAKE2b-512 hash.
Result<void> verify_file_signature(int fd, const Signature& signature, const PublicKey& key) {
  std::vector<unsigned char> buffer(kReadChunk);
  std::vector<unsigned char> whole;
  crypto_generichash_state state;
  if (signature.prehashed)
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  off_t offset = 0;
  while (true) {
    // pread from offset 0 reads the file from its start, whatever the descriptor's position, which
    // sits at the end after the download's writes.
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unexpected(AppError::message("the downloaded package cannot be read: " +
                                          std::string(std::strerror(errno))));
    }
    if (got == 0) break;
    const auto size = static_cast<std::size_t>(got);
    offset += got;
    if (signature.prehashed) {
      crypto_generichash_update(&state, buffer.data(), size);
    } else {
      // Without prehashing, the whole file is held in memory because the signature is checked over
      // all its bytes at once.
      whole.insert(whole.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
    }
  }
  if (signature.prehashed) {
    // For "ED", the signed message is the 64-byte hash.
    whole.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, whole.data(), whole.size());
  }
  if (crypto_sign_verify_detached(signature.signature.data(), whole.data(), whole.size(),
                                  key.key.data()) != 0) {
    return unexpected(AppError::message("the package does not match its signature"));
  }
  return {};
}

}  // namespace

bool base64_decode(std::string_view text, std::string& out) {
  if (!sodium_ready()) return false;
  // The buffer has room beyond the largest decoding: 8 characters give at most 6 bytes, and 8 / 4
  // * 3 + 3 = 9 are reserved. The string is then cut to the decoded length.
  out.assign(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(length);
  return true;
}

std::string key_id_text(const KeyId& id) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  // For id bytes 01 02 … 08, the text is "0807060504030201".
  std::string text;
  // Stored little-endian; printed as the number it is.
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text.push_back(kHex[*byte >> 4]);
    text.push_back(kHex[*byte & 15]);
  }
  return text;
}

Result<PublicKey> read_public_key_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return unexpected(bad_key("expected an untrusted comment line and a key line"));
  }
  std::string bytes;
  // The 42 bytes are "Ed", then the 8-byte key id from offset 2, then the 32-byte key from offset
  // 10.
  if (!base64_decode(lines[1], bytes) || bytes.size() != 42) {
    return unexpected(bad_key("the key line is not the Base64 of 42 bytes"));
  }
  if (bytes.compare(0, 2, "Ed") != 0) return unexpected(bad_key("not an Ed25519 key"));
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(bytes).substr(10, 32));
  return key;
}

Result<PublicKey> read_public_key(std::string_view base64_file) {
  std::string file;
  if (!base64_decode(base64_file, file)) return unexpected(bad_key("not Base64 text"));
  return read_public_key_file(file);
}

Result<Signature> read_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return unexpected(bad_signature(
        "expected an untrusted comment, a signature, a trusted comment and a global signature"));
  }
  std::string bytes;
  // The 74 bytes are the two-letter algorithm, the key id at offset 2 and the 64-byte signature at
  // offset 10.
  if (!base64_decode(lines[1], bytes) || bytes.size() != 74) {
    return unexpected(bad_signature("the signature line is not the Base64 of 74 bytes"));
  }
  Signature signature;
  if (bytes.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (bytes.compare(0, 2, "Ed") != 0) {
    return unexpected(bad_signature("unknown signature algorithm"));
  }
  copy_bytes(signature.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(bytes).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  // `bytes` is reused for the global signature once the first line's fields are copied out.
  if (!base64_decode(lines[3], bytes) || bytes.size() != 64) {
    return unexpected(bad_signature("the global signature is not the Base64 of 64 bytes"));
  }
  copy_bytes(signature.global_signature, bytes);
  return signature;
}

Result<void> verify_file(const std::filesystem::path& file, const Signature& signature,
                         const PublicKey& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return unexpected(AppError::message("the downloaded package cannot be read: " +
                                        std::string(std::strerror(errno))));
  }
  // The descriptor is closed whatever the check returns.
  auto checked = verify_open_file(fd, signature, key);
  ::close(fd);
  return checked;
}

Result<void> verify_open_file(int fd, const Signature& signature, const PublicKey& key) {
  if (!sodium_ready()) {
    return unexpected(
        AppError::message("the signature cannot be checked: libsodium did not start"));
  }
  // Ids are compared first, so that a package signed with another key gets a message naming both
  // ids.
  if (signature.key_id != key.key_id) {
    return unexpected(AppError::message("the package is signed with another key (" +
                                        key_id_text(signature.key_id) + ") than the one (" +
                                        key_id_text(key.key_id) + ") that Korvanta trusts"));
  }
  if (auto checked = verify_file_signature(fd, signature, key); !checked) return checked;
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so an altered comment fails here even when the file signature held.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return unexpected(
        AppError::message("the trusted comment of the package's signature has been altered"));
  }
  return {};
}

}  // namespace korvanta::update
