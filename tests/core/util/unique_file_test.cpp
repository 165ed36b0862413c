/*
 * Checks create_numbered_file and write_numbered_file in a temporary folder. Both ask the naming
 * callback for numbers from 1 upward and use the first name that no entry of any kind takes. Their
 * result holds either the system's error text or an optional path, which is empty when every name
 * up to the limit is taken. Each test compares the describe listing before and after the call to
 * show that entries already present are never changed.
 */
#include "korvanta/util/unique_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvanta::util {
namespace {

namespace fs = std::filesystem;

// Naming callback for most tests: n = 3 gives "file-3".
std::string numbered(int n) { return "file-" + std::to_string(n); }

void write_file(const fs::path& path, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete once the call returns.
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under `folder` with its kind and content (or link target), in name order.
std::string describe(const fs::path& folder) {
  // A set sorts the lines, so the text does not depend on the order in which the iterator visits
  // entries.
  std::set<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto name = fs::relative(entry.path(), folder).string();
    // Tested before is_directory, which follows links, so a link to a directory is listed as a
    // link; dangling links are listed by their target.
    if (entry.is_symlink()) {
      lines.insert(name + " -> " + fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      lines.insert(name + "/");
    } else {
      lines.insert(name + " = " + read_file(entry.path()));
    }
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(NumberedFile, CreatesTheFirstNameAsANewEmptyPrivateFile) {
  support::TempDir dir;
  std::vector<int> asked;
  // asked records every number the function tries, in order.
  auto created = create_numbered_file(dir.path(), [&asked](int n) {
    asked.push_back(n);
    return numbered(n);
  });
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(*created);
  EXPECT_EQ(**created, dir / "file-1");
  // Only number 1 is asked for, so the function stops at the first free name.
  EXPECT_EQ(asked, std::vector<int>{1});
  EXPECT_EQ(describe(dir.path()), "file-1 = \n");

  struct stat info {};
  ASSERT_EQ(::stat((**created).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // Permission bits 0600: only the owner may read and write the new file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each kind of entry at file-1, even a link that points nowhere, must count as taken; file-2 is
// taken as well, so file-3 is expected.
TEST(NumberedFile, SkipsEveryKindOfTakenEntryAndLeavesItAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> take_first;
  };
  const Case cases[] = {
      {"a file with content",
       [](const fs::path& folder) { write_file(folder / "file-1", "keep me"); }},
      {"an empty file", [](const fs::path& folder) { write_file(folder / "file-1", ""); }},
      {"a directory",
       [](const fs::path& folder) {
         fs::create_directory(folder / "file-1");
         write_file(folder / "file-1" / "inside", "x");
       }},
      {"a dangling link",
       [](const fs::path& folder) { fs::create_symlink("nowhere", folder / "file-1"); }},
      {"a link to a file",
       [](const fs::path& folder) {
         write_file(folder / "target", "target content");
         fs::create_symlink("target", folder / "file-1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir dir;
    c.take_first(dir.path());
    write_file(dir / "file-2", "second");
    const std::string before = describe(dir.path());

    auto created = create_numbered_file(dir.path(), numbered);
    ASSERT_TRUE(created) << created.error();
    ASSERT_TRUE(*created);
    EXPECT_EQ(**created, dir / "file-3");
    EXPECT_EQ(fs::file_size(**created), 0u);
    // The new file is removed so the listing can be compared with the one taken before the call.
    fs::remove(**created);
    EXPECT_EQ(describe(dir.path()), before);
  }
}

TEST(NumberedFile, AnswersNoneWhenEveryNameIsTakenAndCreatesNothing) {
  support::TempDir dir;
  for (int n = 1; n <= 3; ++n) write_file(dir / numbered(n), "old " + std::to_string(n));
  const std::string before = describe(dir.path());
  std::vector<int> asked;
  auto created = create_numbered_file(
      dir.path(),
      [&asked](int n) {
        asked.push_back(n);
        return numbered(n);
      },
      3);
  ASSERT_TRUE(created) << created.error();
  EXPECT_FALSE(*created);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(describe(dir.path()), before);
}

TEST(NumberedFile, AnswersTheSystemsTextWhenTheFolderIsUnusable) {
  struct Case {
    const char* folder;
    int error;
  };
  const Case cases[] = {
      {"missing", ENOENT},
      {"plain-file", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    support::TempDir dir;
    write_file(dir / "plain-file", "content");
    const std::string before = describe(dir.path());
    auto created = create_numbered_file(dir / c.folder, numbered);
    ASSERT_FALSE(created);
    // The text must equal the generic category's message for the errno, which tells a missing
    // folder from a plain file.
    EXPECT_EQ(created.error(), std::generic_category().message(c.error));
    EXPECT_EQ(describe(dir.path()), before);
  }
}

TEST(NumberedFile, WritesTheContentIntoTheFirstFreeNameOnly) {
  support::TempDir dir;
  write_file(dir / "file-1", "keep me");
  // The dangling link takes file-2, so the content goes to file-3 and nothing is written through
  // the link.
  fs::create_symlink("nowhere", dir / "file-2");
  auto written = write_numbered_file(dir.path(), numbered, "new content");
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(*written);
  EXPECT_EQ(**written, dir / "file-3");
  EXPECT_EQ(describe(dir.path()), "file-1 = keep me\nfile-2 -> nowhere\nfile-3 = new content\n");

  write_file(dir / "file-4", "old");
  // With a limit of 4 and file-1 to file-4 all taken, nothing is written and the optional is
  // empty.
  auto none = write_numbered_file(dir.path(), numbered, "more", 4);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  auto failed = write_numbered_file(dir / "missing", numbered, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::generic_category().message(ENOENT));
}

}  // namespace
}  // namespace korvanta::util
