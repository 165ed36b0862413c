// The two secret entries, their caches and the credential commands, over a credential
// store in memory that can fail like a real one.

#include "korvanta/secrets/secrets.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/commands.hpp"

namespace korvanta {
namespace {

using secrets::kServiceName;

class SecretEntries : public support::CommandTest {
 protected:
  void put(std::string_view account, std::string text) {
    store_.entries[{std::string(kServiceName), std::string(account)}] = std::move(text);
  }
  std::optional<std::string> stored(std::string_view account) {
    auto found = store_.entries.find({std::string(kServiceName), std::string(account)});
    if (found == store_.entries.end()) return std::nullopt;
    return found->second;
  }
};

TEST_F(SecretEntries, StoreIsReadOnceThenAnsweredFromTheCache) {
  EXPECT_EQ(ok("has_credentials"), "false");
  EXPECT_EQ(ok("has_credentials"), "false");
  EXPECT_EQ(store_.reads, 1);
  // A change made behind the program's back is not seen once the entry was read.
  put("dataforseo", R"({"login":"a","password":"b"})");
  EXPECT_EQ(ok("has_credentials"), "false");

  EXPECT_EQ(ok("save_credentials", R"({"login":"a","password":"b"})"), "null");
  EXPECT_EQ(ok("has_credentials"), "true");
  EXPECT_EQ(store_.reads, 1);

  EXPECT_EQ(ok("clear_credentials"), "null");
  EXPECT_EQ(ok("clear_credentials"), "null");  // nothing stored: still success
  EXPECT_EQ(ok("has_credentials"), "false");
  EXPECT_EQ(store_.reads, 1);
  EXPECT_FALSE(stored("dataforseo"));
}

TEST_F(SecretEntries, SaveTrimsTheLoginAndKeepsThePassword) {
  struct Case {
    const char* args;
    const char* stored;  // null: refused
  };
  const Case cases[] = {
      {R"({"login":"  \t ","password":"x"})", nullptr},
      {R"({"login":"a","password":""})", nullptr},
      {R"({"login":"\u00a0user@example.com\u2003","password":" "})",
       R"({"login":"user@example.com","password":" "})"},
      {R"({"login":"q\"uo\\te","password":"p\"w\\x\n"})",
       R"({"login":"q\"uo\\te","password":"p\"w\\x\n"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    store_.entries.clear();
    const int writes = store_.writes;
    auto answer = call("save_credentials", c.args);
    if (c.stored == nullptr) {
      EXPECT_EQ(answer.body, "Login and password are required");
      EXPECT_EQ(store_.writes, writes);
      continue;
    }
    EXPECT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(stored("dataforseo"), c.stored);
    // And the record reads back unchanged from the store's text.
    auto loaded = json::parse_document<secrets::Credentials>(*stored("dataforseo"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(json::to_json(*loaded), c.stored);
  }
}

TEST_F(SecretEntries, EntryTextMustReadAsCredentials) {
  struct Case {
    const char* text;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"login":"a","password":"b","extra":[1]})", "true"},
      {R"({"login":"a"})", "Invalid response: missing field `password` at line 1 column 13"},
      {R"({"login":"a","login":"b","password":"c"})",
       "Invalid response: duplicate field `login` at line 1 column 21"},
      {"not json", "Invalid response: expected ident at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    secrets::Secrets fresh(store_);
    put("dataforseo", c.text);
    auto loaded = secrets::load_credentials(fresh);
    EXPECT_EQ(loaded ? std::string("true") : loaded.error().message(), c.answer);
  }
  // The commands that need the login fail with the same text.
  put("dataforseo", R"({"login":"a"})");
  EXPECT_EQ(error("has_credentials"),
            "Invalid response: missing field `password` at line 1 column 13");
  EXPECT_EQ(error("onboarding_status"),
            "Invalid response: missing field `password` at line 1 column 13");
  EXPECT_NE(ok("diagnostics").find("DataForSEO connected: no"), std::string::npos);
}

TEST_F(SecretEntries, StoreFailuresAreKeychainErrors) {
  store_.fail_read = "the keyring is locked";
  EXPECT_EQ(error("has_credentials"), "Keychain error: the keyring is locked");
  EXPECT_EQ(error("has_anthropic_key"), "Keychain error: the keyring is locked");
  // A failed read is not cached: the next call reads the store again.
  store_.fail_read.reset();
  put("anthropic", "");
  EXPECT_EQ(ok("has_anthropic_key"), "true");  // an empty key is still a key
  EXPECT_EQ(store_.reads, 3);

  store_.fail_write = "no default collection";
  EXPECT_EQ(error("save_credentials", R"({"login":"a","password":"b"})"),
            "Keychain error: no default collection");
  EXPECT_EQ(ok("has_credentials"), "false");  // cache unchanged, store unchanged

  // A refused deletion fails, and the entry reads as absent for the rest of the run.
  store_.fail_remove = "permission denied";
  EXPECT_EQ(error("clear_anthropic_key"), "Keychain error: permission denied");
  EXPECT_EQ(stored("anthropic"), "");
  EXPECT_EQ(ok("has_anthropic_key"), "false");
}

TEST_F(SecretEntries, PoisonedCacheRefusesReadsButNotWrites) {
  store_.throw_on_read = true;
  EXPECT_THROW((void)secrets::get_secret(secrets_.dataforseo), std::runtime_error);
  store_.throw_on_read = false;
  EXPECT_EQ(error("has_credentials"), "Secret cache poisoned");
  EXPECT_EQ(error("onboarding_status"), "Secret cache poisoned");
  // The store is still written; the cache stays as it was.
  EXPECT_EQ(ok("save_credentials", R"({"login":"a","password":"b"})"), "null");
  EXPECT_TRUE(stored("dataforseo"));
  EXPECT_EQ(error("has_credentials"), "Secret cache poisoned");
  // The other entry has its own lock.
  EXPECT_EQ(ok("has_anthropic_key"), "false");
}

TEST_F(SecretEntries, OverlappingFirstReadsShareOneStoreRead) {
  put("anthropic", "sk-1");
  store_.read_pause = std::chrono::milliseconds(50);
  std::vector<std::thread> readers;
  std::atomic<int> found{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      auto key = secrets::get_secret(secrets_.anthropic);
      if (key && *key == std::optional<std::string>("sk-1")) ++found;
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(found.load(), 4);
  EXPECT_EQ(store_.reads.load(), 1);
}

TEST_F(SecretEntries, CredentialCommandsNeverTakeTheDbLock) {
  poison_db();
  EXPECT_EQ(ok("save_credentials", R"({"login":"a","password":"b"})"), "null");
  EXPECT_EQ(ok("has_credentials"), "true");
  EXPECT_EQ(ok("has_anthropic_key"), "false");
  EXPECT_EQ(ok("clear_anthropic_key"), "null");
  EXPECT_EQ(ok("clear_credentials"), "null");
}

}  // namespace
}  // namespace korvanta
