/*
 * Tests the opener rules. url_allowed lets through only well-formed http, https, mailto and tel
 * addresses, with the scheme in any case. Refusal messages quote the address and, when one is
 * given, the program. report_path_allowed accepts only a report file lying directly in an absolute
 * Downloads folder, and answers with its resolved path.
 */
#include "plugins/opener_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace korvanta::shell {
namespace {

namespace fs = std::filesystem;

TEST(OpenerUrl, OnlyWebMailAndPhoneAddressesOpen) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Refused forms include a scheme with no host or an empty host after "@", a missing "//", a bare
  // mailto with nothing after the colon, and any leading, inner or trailing white space or control
  // character.
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abc&t=10", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"Http://example.com/a", true},
      {"https://user@example.com/", true},
      {"mailto:support@example.com?subject=Korvanta%20support", true},
      {"MAILTO:support@example.com", true},
      {"tel:+15551234", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.com/", false},
      {"app://main/", false},
      {"", false},
      {" ", false},
      {"https://", false},
      {"https:///path", false},
      {"https://@/", false},
      {"https:example.com", false},
      {"mailto:", false},
      {"//example.com", false},
      {"example.com", false},
      {" https://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"ht\ttps://example.com", false},
      {"1https://example.com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_allowed(c.url), c.allowed);
  }
}

TEST(OpenerUrl, RefusalsNameTheAddressAndTheProgram) {
  EXPECT_EQ(url_refusal("file:///etc/passwd", std::nullopt),
            "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(url_refusal("https://a.b", std::string("firefox")),
            "Not allowed to open url https://a.b with firefox");
  EXPECT_EQ(path_refusal("/bin/sh", std::nullopt), "Not allowed to open path /bin/sh");
}

// Each test gets a fresh temporary folder. It holds Downloads with one report in it, a report
// beside Downloads, and a report in a subfolder of Downloads.
class OpenerPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(downloads());
    touch(downloads() / "Korvanta-report-my-channel-2026-12-14.html");
    touch(dir_ / "Korvanta-report-outside.html");
    fs::create_directories(downloads() / "sub");
    touch(downloads() / "sub" / "Korvanta-report-nested.html");
  }

  fs::path downloads() const { return dir_ / "Downloads"; }
  static void touch(const fs::path& path) { std::ofstream(path) << "<html></html>"; }
  std::optional<fs::path> check(const std::string& path) const {
    return report_path_allowed(path, downloads());
  }

  support::TempDir dir_;
};

TEST_F(OpenerPath, AReportDirectlyInDownloadsOpensAsItsResolvedPath) {
  const fs::path report = downloads() / "Korvanta-report-my-channel-2026-12-14.html";
  const auto allowed = check(report.string());
  ASSERT_TRUE(allowed.has_value());
  // The answer is the canonical path, so symbolic links and dot segments in the input are resolved
  // away.
  EXPECT_EQ(*allowed, fs::canonical(report));
}

TEST_F(OpenerPath, AReportNotYetWrittenStillHasToLieInDownloads) {
  // The file does not have to exist; only its place and its name are judged.
  EXPECT_TRUE(check((downloads() / "Korvanta-report-new.html").string()).has_value());
}

TEST_F(OpenerPath, PathsOutsideTheRuleAreRefused) {
  const std::string d = downloads().string();
  struct Case {
    std::string path;
    const char* why;
  };
  // Names must be the report prefix in its exact case followed by a lower-case ".html", with
  // nothing after it. ".." segments are resolved before the folder is compared, so a path that
  // climbs out, even through sub, is refused.
  const Case cases[] = {
      {d + "/../Korvanta-report-outside.html", "climbs out of Downloads"},
      {d + "/sub/Korvanta-report-nested.html", "in a folder below Downloads"},
      {d + "/sub/../../Korvanta-report-outside.html", "climbs out through a folder"},
      {d + "/Korvanta-backup-2026-12-14.korvanta", "not a report"},
      {d + "/Korvanta-report-x.htm", "wrong extension"},
      {d + "/korvanta-report-x.html", "wrong case"},
      {d + "/Korvanta-report-x.HTML", "wrong case of the extension"},
      {d + "/Korvanta-report-.htm", "too short"},
      {d + "/Korvanta-report-x.html/", "trailing slash"},
      {d + "/Korvanta-report-x.html.exe", "other extension after"},
      {d, "the folder itself"},
      {d + "/", "the folder with a slash"},
      {"Downloads/Korvanta-report-x.html", "relative"},
      {"Korvanta-report-x.html", "bare name"},
      {"", "empty"},
      {"/usr/bin/Korvanta-report-x.html", "system folder"},
      {"/bin/sh", "a program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " (" + c.why + ")");
    EXPECT_FALSE(check(c.path).has_value());
  }
}

TEST_F(OpenerPath, ASymbolicLinkThatLeavesDownloadsIsRefused) {
  const fs::path link = downloads() / "Korvanta-report-link.html";
  // The link's own name and place pass the rule, but its target lies outside Downloads, so the
  // check follows links before it compares.
  fs::create_symlink(dir_ / "Korvanta-report-outside.html", link);
  EXPECT_FALSE(check(link.string()).has_value());

  const fs::path to_program = downloads() / "Korvanta-report-sh.html";
  fs::create_symlink("/bin/sh", to_program);
  EXPECT_FALSE(check(to_program.string()).has_value());
}

TEST_F(OpenerPath, ADownloadsFolderReachedThroughALinkStillMatches) {
  const fs::path linked = dir_ / "LinkedDownloads";
  fs::create_directory_symlink(downloads(), linked);
  const fs::path report = linked / "Korvanta-report-my-channel-2026-12-14.html";
  // The path is accepted both with Downloads given through the link and with the real folder,
  // because both sides are compared after links are resolved.
  EXPECT_TRUE(report_path_allowed(report.string(), linked).has_value());
  EXPECT_TRUE(check(report.string()).has_value());
}

TEST_F(OpenerPath, ARelativeDownloadsFolderMatchesNothing) {
  // A relative or empty Downloads folder refuses everything, even a path that would resolve under
  // it.
  EXPECT_FALSE(report_path_allowed("/tmp/Korvanta-report-x.html", "tmp").has_value());
  EXPECT_FALSE(report_path_allowed("/tmp/Korvanta-report-x.html", "").has_value());
}

}  // namespace
}  // namespace korvanta::shell
