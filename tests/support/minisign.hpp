#pragma once

// The `minisign` command, for tests that check the updater against its real output: a
// throw-away key pair made in a test's own folder, and signatures of files with it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "korvanta/http/transport.hpp"
#include "support/files.hpp"

namespace korvanta::support {

// Where the build found the tool; empty when it is missing.
inline std::string minisign_tool() {
#ifdef KORVANTA_MINISIGN
  return KORVANTA_MINISIGN;
#else
  return {};
#endif
}

// Runs a command line of the tool; the paths in it are the test's temporary folders.
inline bool run_minisign(const std::string& arguments) {
  const std::string command = minisign_tool() + " " + arguments + " >/dev/null 2>&1 </dev/null";
  return std::system(command.c_str()) == 0;
}

struct MinisignKey {
  std::filesystem::path secret;
  std::filesystem::path public_file;

  // The public key in the form the build carries: the Base64 of the whole file.
  std::string build_form() const { return http::base64_encode(read_text_file(public_file)); }

  // Signs `file` into `file`.minisig and returns the signature file's text: prehashed (the
  // tool's default) or in the legacy form that signs the file itself.
  std::string sign(
      const std::filesystem::path& file, bool prehashed,
      const std::string& trusted_comment = "timestamp:1700000000\tfile:korvanta") const {
    const std::filesystem::path signature = file.string() + ".minisig";
    std::filesystem::remove(signature);
    const bool signed_ok = run_minisign("-S " + std::string(prehashed ? "" : "-l ") + "-s '" +
                                        secret.string() + "' -x '" + signature.string() + "' -t '" +
                                        trusted_comment + "' -m '" + file.string() + "'");
    EXPECT_TRUE(signed_ok) << "minisign could not sign " << file;
    return read_text_file(signature);
  }
};

// A new key pair without a password in `dir`, named `name`.
inline MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name) {
  MinisignKey key{dir / (name + ".key"), dir / (name + ".pub")};
  const bool made =
      run_minisign("-G -W -s '" + key.secret.string() + "' -p '" + key.public_file.string() + "'");
  EXPECT_TRUE(made) << "minisign could not make a key pair";
  return key;
}

}  // namespace korvanta::support
