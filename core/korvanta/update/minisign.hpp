#pragma once

// minisign public keys and signatures (libsodium's Ed25519), as the `minisign` tool
// writes them.
//
// A public-key file: an untrusted comment line, then the Base64 of "Ed", the 8-byte key id
// and the 32-byte Ed25519 public key. The build carries it as the Base64 of the whole file.
//
// A signature file: an untrusted comment line; the Base64 of the algorithm ("Ed": the
// signature covers the file itself; "ED": it covers the file's BLAKE2b-512 hash), the key
// id and the 64-byte signature; a "trusted comment: " line; and the Base64 of the global
// signature, which covers the signature bytes followed by the trusted comment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key from the text of a public-key file.
Result<PublicKey> read_public_key_file(std::string_view text);
// The key from the Base64 of a whole public-key file, the form the build carries.
Result<PublicKey> read_public_key(std::string_view base64_file);

// A signature from the text of a signature file.
Result<Signature> read_signature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Checks that `file` is what `signature` signs with `key`: the key ids agree, the file
// signature holds, and so does the global signature over the trusted comment.
Result<void> verify_file(const std::filesystem::path& file, const Signature& signature,
                         const PublicKey& key);
// The same for the whole content of an open file, read from its start.
Result<void> verify_open_file(int fd, const Signature& signature, const PublicKey& key);

// Standard Base64 with padding, strictly: nothing but the alphabet and its padding.
bool base64_decode(std::string_view text, std::string& out);

}  // namespace korvanta::update
