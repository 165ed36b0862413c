/*
 * Tests download_and_install from start to finish. A real curl transport fetches a package from a
 * local update server, the minisign signature carried in the Package is checked against the key
 * read by read_public_key, and only then is the installed program replaced. The fixture signs
 * packages with keys made by the minisign tool, writes an old program that must end up alone in
 * its directory, and collects the DownloadEvents passed to the callback. Each failing case checks
 * both the error and that the old program and its directory are untouched. Separate tests cover
 * the JSON form of download events and reading the build's key.
 */
#include "korvanta/update/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fakes/update_server.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "support/minisign.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho the installed Korvanta\n";
// The trusted comment with which scripts/sign-release signs version 0.2.4 for x86-64.
constexpr std::string_view kReleaseComment = "korvanta 0.2.4 linux-x86_64";

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on every run, and the mask keeps the low eight bits of
  // each draw.
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// Files beside the installed program other than the program itself.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Only the program's own name is skipped, so any temporary file an install leaves in the
    // directory shows up here.
    if (entry.path().filename() != "korvanta") names.push_back(entry.path().filename().string());
  }
  return names;
}

class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fixture test signs with the external minisign tool, so setup stops at once when it is
    // absent.
    ASSERT_FALSE(support::minisign_tool().empty()) << "the minisign tool is not installed";
    fs::create_directories(keys_dir());
    fs::create_directories(feed_dir());
    fs::create_directories(install_dir());
    key_ = support::make_minisign_key(keys_dir(), "release");
    // The key goes in the form the build embeds it, Base64 of the whole public-key file, so setup
    // also exercises read_public_key.
    auto trusted = read_public_key(key_.build_form());
    ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
    trusted_ = *trusted;
    support::write_text_file(installed(), kOldProgram);
    // The 0755 mode lets the tests check that the replacement keeps an executable mode.
    fs::permissions(installed(), fs::perms(0755));
  }

  fs::path keys_dir() const { return dir_ / "keys"; }
  fs::path feed_dir() const { return dir_ / "feed"; }
  fs::path install_dir() const { return dir_ / "bin"; }
  fs::path installed() const { return install_dir() / "korvanta"; }
  fs::path package_file() const { return feed_dir() / "korvanta-0.2.4"; }

  // Puts `content` on the feed and returns its signature file's text.
  std::string publish(const std::string& content, bool prehashed = true,
                      const support::MinisignKey* signer = nullptr,
                      std::string_view trusted_comment = kReleaseComment) {
    support::write_text_file(package_file(), content);
    // Each call overwrites the one package file, so the server always serves the latest content.
    // The returned text is the signature file for that content, made with key_ unless another
    // signer is given.
    return (signer != nullptr ? *signer : key_)
        .sign(package_file(), prehashed, std::string(trusted_comment));
  }

  // The package as the manifest offers it: version 0.2.4 for x86-64.
  Package package(const std::string& signature_text) const {
    // The manifest carries the signature file's text as Base64, so the raw text from publish is
    // encoded here.
    return Package{server_.origin() + "/korvanta-0.2.4", http::base64_encode(signature_text),
                   "0.2.4", "linux-x86_64"};
  }

  Result<void> install(const Package& offered) {
    // Clearing on each call means a test sees only the events of its latest install.
    events_.clear();
    return download_and_install(transport_, offered, trusted_, installed(),
                                [this](const DownloadEvent& event) { events_.push_back(event); });
  }

  void expect_unchanged() {
    EXPECT_EQ(support::read_text_file(installed()), kOldProgram);
    EXPECT_EQ(leftovers(install_dir()), std::vector<std::string>());
  }

  std::uint64_t progress_total() const {
    std::uint64_t total = 0;
    for (const auto& event : events_) {
      // Only Progress events carry a chunk length, and their sum must equal the bytes served.
      if (event.kind == DownloadEventKind::Progress) total += event.chunk_length;
    }
    return total;
  }

  support::TempDir dir_;
  support::MinisignKey key_;
  PublicKey trusted_;
  // This relies on dir_ being declared first: members are built in declaration order, and the
  // server needs the directory's path.
  fakes::UpdateServer server_{dir_.path() / "feed"};
  http::CurlTransport transport_;
  std::vector<DownloadEvent> events_;
};

TEST_F(UpdateInstall, AcceptsPlainAndPrehashedSignaturesOfTheMinisignTool) {
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    // Rewriting the old program starts both rounds from the same state.
    support::write_text_file(installed(), kOldProgram);
    // The two rounds append different suffixes, so the content check below passes only if the
    // second round really replaced the first round's file.
    const std::string content = random_bytes(300'000) + (prehashed ? "ED" : "Ed");
    const std::string signature = publish(content, prehashed);
    ASSERT_TRUE(read_signature(signature).has_value());
    EXPECT_EQ(read_signature(signature)->prehashed, prehashed);

    const auto installed_now = install(package(signature));
    ASSERT_TRUE(installed_now.has_value()) << installed_now.error().message();
    EXPECT_EQ(support::read_text_file(installed()), content);
    struct stat info {};
    ASSERT_EQ(::stat(installed().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(leftovers(install_dir()), std::vector<std::string>());

    // The events are at least a Started, one Progress and a Finished. Started reports the full
    // size because the server announces the length.
    ASSERT_GE(events_.size(), 3u);
    EXPECT_EQ(events_.front().kind, DownloadEventKind::Started);
    EXPECT_EQ(events_.front().content_length, content.size());
    EXPECT_EQ(events_.back().kind, DownloadEventKind::Finished);
    EXPECT_EQ(progress_total(), content.size());
  }
}

TEST_F(UpdateInstall, RefusesATamperedOrForeignPackageAndReplacesNothing) {
  const std::string content = random_bytes(50'000);
  const support::MinisignKey other = support::make_minisign_key(keys_dir(), "other");
  const std::string good = publish(content);
  const std::string foreign = publish(content, true, &other);

  // The signature of another key, under our key's id.
  std::string forged_text = publish(content, true, &other);
  {
    // A minisign signature line is Base64 of a two-byte algorithm id, an eight-byte key id and the
    // signature. Copying our id over bytes 2 to 9 makes the key ids match while the signature
    // stays the other key's, so the check gets past the key id and fails on verification.
    // lines_end ends the untrusted comment line, and line_end ends the signature line after it.
    std::string line_bytes;
    const auto lines_end = forged_text.find('\n');
    const auto line_end = forged_text.find('\n', lines_end + 1);
    ASSERT_TRUE(
        base64_decode(forged_text.substr(lines_end + 1, line_end - lines_end - 1), line_bytes));
    std::copy(trusted_.key_id.begin(), trusted_.key_id.end(), line_bytes.begin() + 2);
    forged_text.replace(lines_end + 1, line_end - lines_end - 1, http::base64_encode(line_bytes));
  }

  struct Case {
    std::string name;
    std::string served;     // the package on the feed
    std::string signature;  // the signature file's text in the manifest
    std::string message;
  };
  std::string flipped = content;
  // XOR with 1 flips the lowest bit of one byte, which is enough to break the signature.
  flipped[1234] = static_cast<char>(flipped[1234] ^ 0x01);
  // The offset of 18 skips the newline and the label. The 20 characters written keep the comment's
  // length, but the global signature no longer covers it.
  std::string changed_comment = good;
  // The trusted line, not the untrusted one above it.
  changed_comment.replace(changed_comment.find("\ntrusted comment: ") + 18, 20,
                          "timestamp:1800000000");
  // Each case breaks one thing, so each message names the step that catches it. Another key is
  // reported with both key ids, and a text that is not four minisign lines fails before any
  // verification.
  const Case cases[] = {
      {"a flipped byte", flipped, good, "the package does not match its signature"},
      {"another key", content, foreign,
       "the package is signed with another key (" + key_id_text(read_signature(foreign)->key_id) +
           ") than the one (" + key_id_text(trusted_.key_id) + ") that Korvanta trusts"},
      {"another key under our key id", content, forged_text,
       "the package does not match its signature"},
      {"a changed trusted comment", content, changed_comment,
       "the trusted comment of the package's signature has been altered"},
      {"a signature that is no minisign file", content, "not a signature\n",
       "the package's signature cannot be read: expected an untrusted comment, a signature, a "
       "trusted comment and a global signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The served file is written directly, so the flipped case serves changed bytes under the
    // signature of the original content.
    support::write_text_file(package_file(), c.served);
    const auto outcome = install(package(c.signature));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message(), c.message);
    expect_unchanged();
  }
}

TEST_F(UpdateInstall, RefusesAPackageSignedAsAnotherVersionOrPlatformAndReplacesNothing) {
  const std::string content = random_bytes(20'000);
  struct Case {
    std::string trusted_comment;
    std::string message;
  };
  // The trusted comment must name exactly the offered package's version and platform. Another
  // version, another platform, a pre-release of the same version, or a comment of another form are
  // each refused, and the message quotes the comment.
  const Case cases[] = {
      {"korvanta 0.2.1 linux-x86_64",
       "the package's signature names \"korvanta 0.2.1 linux-x86_64\", not version 0.2.4 for "
       "linux-x86_64"},
      {"korvanta 0.2.4 linux-aarch64",
       "the package's signature names \"korvanta 0.2.4 linux-aarch64\", not version 0.2.4 for "
       "linux-x86_64"},
      {"korvanta 0.2.4-rc.1 linux-x86_64",
       "the package's signature names \"korvanta 0.2.4-rc.1 linux-x86_64\", not version 0.2.4 "
       "for linux-x86_64"},
      {"timestamp:1700000000\tfile:korvanta-0.2.4",
       "the package's signature names \"timestamp:1700000000\tfile:korvanta-0.2.4\", not "
       "version 0.2.4 for linux-x86_64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trusted_comment);
    const auto outcome = install(package(publish(content, true, nullptr, c.trusted_comment)));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message(), c.message);
    expect_unchanged();
  }
}

TEST_F(UpdateInstall, AFailedDownloadLeavesTheInstalledProgramAndNoNewFile) {
  const std::string content = random_bytes(200'000);
  const std::string signature = publish(content);

  // The server stops after 100,000 of the 200,000 bytes, which surfaces as a Network error.
  // Resetting the cut lets the later cases download whole.
  server_.set_cut_after(100'000);
  auto outcome = install(package(signature));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind(), AppError::Kind::Network);
  expect_unchanged();
  server_.set_cut_after(std::nullopt);

  Package missing = package(signature);
  missing.url = server_.origin() + "/korvanta-9.9.9";
  outcome = install(missing);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "the update server answered HTTP 404");
  expect_unchanged();
  // A 404 raises no events at all, so the status is checked before Started is reported.
  EXPECT_TRUE(events_.empty());

  Package unreachable = package(signature);
  unreachable.url = "http://127.0.0.1:1/korvanta-0.2.4";
  // A connection that cannot be made is also a Network error.
  outcome = install(unreachable);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind(), AppError::Kind::Network);
  expect_unchanged();
}

TEST_F(UpdateInstall, APackageOverTheLimitIsRefusedBeforeItIsSaved) {
  const std::string signature = publish(random_bytes(5000));
  // The last argument caps the size at 4096 bytes against a 5000-byte package, and nullptr stands
  // in for the callback. The message gives the cap in whole MiB, so 4096 bytes shows as 0.
  const auto outcome =
      download_and_install(transport_, package(signature), trusted_, installed(), nullptr, 4096);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "the package is larger than 0 MiB");
  expect_unchanged();
}

TEST_F(UpdateInstall, ADownloadOfUnknownLengthStartsWithoutOneAndReportsEachPiece) {
  const std::string content = random_bytes(1000);
  const std::string signature = publish(content);
  // With the length not announced, Started carries none, and the Progress chunks must still add up
  // to the 1000 bytes served.
  server_.set_announce_length(false);
  server_.set_pieces(125, std::chrono::milliseconds(20));
  const auto outcome = install(package(signature));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.front().kind, DownloadEventKind::Started);
  EXPECT_EQ(events_.front().content_length, std::nullopt);
  EXPECT_EQ(progress_total(), 1000u);
  EXPECT_EQ(support::read_text_file(installed()), content);
}

TEST(DownloadEvents, TravelToThePageInTheFormItReads) {
  // The brace order is kind, content length, chunk length. Started always writes contentLength, as
  // null when it is unknown, Progress writes only chunkLength, and Finished has no data object.
  EXPECT_EQ(download_event_json({DownloadEventKind::Started, 1000, 0}),
            R"({"event":"Started","data":{"contentLength":1000}})");
  EXPECT_EQ(download_event_json({DownloadEventKind::Started, std::nullopt, 0}),
            R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(download_event_json({DownloadEventKind::Progress, std::nullopt, 125}),
            R"({"event":"Progress","data":{"chunkLength":125}})");
  EXPECT_EQ(download_event_json({DownloadEventKind::Finished, std::nullopt, 0}),
            R"({"event":"Finished"})");
}

TEST(UpdateKey, ReadsTheBuildFormAndRefusesOthers) {
  // The form of a minisign public-key file, Base64 as a whole.
  const std::string file =
      "untrusted comment: minisign public key 7AF3090579C5D5B0\n"
      "RWSw1cV5BQnzemGMHmtM+fDIHd6eoCCRYnA+94X/LwdS2j/ybYOxqMRt\n";
  // The build form is Base64 of the whole two-line file. Lines of 56 and 57 characters make 113
  // bytes, which encode to 4 × 38 = 152 characters.
  const auto key = read_public_key(http::base64_encode(file));
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(key_id_text(key->key_id), "7AF3090579C5D5B0");
  EXPECT_EQ(http::base64_encode(file).size(), 152u);

  EXPECT_EQ(read_public_key("%%%").error().message(),
            "the update key of this build cannot be read: not Base64 text");
  // This text is valid Base64, so the refusal comes from the missing comment line, not from
  // decoding.
  EXPECT_EQ(read_public_key(
                http::base64_encode("RWSw1cV5BQnzemGMHmtM+fDIHd6eoCCRYnA+94X/LwdS2j/ybYOxqMRt\n"))
                .error()
                .message(),
            "the update key of this build cannot be read: expected an untrusted comment line and "
            "a key line");
}

}  // namespace
}  // namespace korvanta::update
