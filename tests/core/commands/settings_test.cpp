// Switches, prices, the last seen version and the getting-started state, through the
// command layer.

#include <gtest/gtest.h>

#include "support/commands.hpp"

namespace korvanta {
namespace {

// Adds one helper on top of the shared command fixture, so each test can check the raw text a
// command stored as well as the answer it returned.
class SettingsCommands : public support::CommandTest {
 protected:
  std::string setting(const std::string& key) {
    // text_of gives "<null>" when no row matches, as the check on price:z further down relies on.
    return text_of("SELECT value FROM settings WHERE key = '" + key + "'");
  }
};

// Each switch is on while its row is missing. Writing stores exactly "1" or "0", and any stored
// text other than exactly "0" reads as on.
TEST_F(SettingsCommands, SwitchesStoreOneOrZeroAndReadOnUnlessZero) {
  struct Switch {
    const char* get;
    const char* set;
    const char* key;
  };
  const Switch switches[] = {
      {"get_keep_running", "set_keep_running", "keep_running_in_tray"},
      {"get_notify_rank_changes", "set_notify_rank_changes", "notify_rank_changes"},
      {"get_auto_check", "set_auto_check", "auto_check"},
  };
  // Each switch uses its own key and deletes its row at the end of its pass, so every pass begins
  // in the no-row state.
  for (const auto& s : switches) {
    SCOPED_TRACE(s.key);
    // The getter answers true before any write, so the default comes from the missing row and not
    // from a stored value.
    EXPECT_EQ(ok(s.get), "true");  // no row yet
    EXPECT_EQ(ok(s.set, R"({"enabled":false})"), "null");
    EXPECT_EQ(setting(s.key), "0");
    EXPECT_EQ(ok(s.get), "false");
    EXPECT_EQ(ok(s.set, R"({"enabled":true})"), "null");
    EXPECT_EQ(setting(s.key), "1");
    EXPECT_EQ(ok(s.get), "true");
    // Each text here differs from "0" by at least one character, so all four must read true;
    // "false", "00", "" and " 0" are not parsed as off.
    for (const char* other : {"false", "00", "", " 0"}) {
      run_sql("UPDATE settings SET value = '" + std::string(other) + "' WHERE key = '" + s.key +
              "'");
      EXPECT_EQ(ok(s.get), "true") << other;
    }
    // Deleting the row puts the switch back to its default of on.
    run_sql("DELETE FROM settings WHERE key = '" + std::string(s.key) + "'");
    EXPECT_EQ(ok(s.get), "true");
  }
  // A poisoned lock reads as on and never fails; writing fails.
  poison_db();
  EXPECT_EQ(ok("get_auto_check"), "true");
  EXPECT_EQ(ok("get_keep_running"), "true");
  EXPECT_EQ(error("set_auto_check", R"({"enabled":false})"), "DB lock poisoned");
}

// On a fresh database the answer is null. Once the database shows use, the placeholder text "an
// earlier version" is returned until a version is set, and a set version is returned exactly as
// sent.
TEST_F(SettingsCommands, LastSeenVersion) {
  EXPECT_EQ(ok("get_last_seen_version"), "null");
  EXPECT_EQ(ok("create_workspace", R"({"name":"A"})"), "1");
  EXPECT_EQ(ok("get_last_seen_version"), "\"an earlier version\"");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM settings"), "0");  // answering writes nothing
  // The version keeps its surrounding blanks, so the command does not trim it.
  EXPECT_EQ(ok("set_last_seen_version", R"({"version":" 0.2.3 "})"), "null");
  EXPECT_EQ(ok("get_last_seen_version"), "\" 0.2.3 \"");
  // An empty version is kept as empty text, not treated as "never seen", so the answer is ""
  // rather than null.
  EXPECT_EQ(ok("set_last_seen_version", R"({"version":""})"), "null");
  EXPECT_EQ(ok("get_last_seen_version"), "\"\"");
  // Ledger rows alone also mark a used database.
  run_sql("DELETE FROM settings; DELETE FROM workspaces;");
  EXPECT_EQ(ok("get_last_seen_version"), "null");
  run_sql(
      "INSERT INTO api_calls (endpoint, cost_usd, status_code, created_at) "
      "VALUES ('x', 0, 20000, 't')");
  EXPECT_EQ(ok("get_last_seen_version"), "\"an earlier version\"");
}

// set_price writes the JSON number as plain decimal text. Trailing zeros are dropped, negative
// zero becomes 0, and exponents are written out: 1e-7 gives 0.0000001 and 1e21 gives a 22-digit
// integer.
TEST_F(SettingsCommands, PricesAreStoredAsPlainDecimals) {
  struct Case {
    const char* usd;
    const char* stored;
  };
  const Case cases[] = {
      {"2", "2"},
      {"2.0", "2"},
      {"0", "0"},
      {"-0.0", "0"},
      {"1.5", "1.5"},
      {"0.0006", "0.0006"},
      {"1e-7", "0.0000001"},
      {"1e21", "1000000000000000000000"},
      {"0.1", "0.1"},
  };
  // Every case writes the same key, price:x, so each one overwrites the last; the final value,
  // 0.1, is the one the estimate below reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usd);
    EXPECT_EQ(ok("set_price", std::string(R"({"endpoint":"x","usd":)") + c.usd + "}"), "null");
    EXPECT_EQ(setting("price:x"), c.stored);
  }
  // The estimate reads the stored text back as the same number.
  EXPECT_EQ(ok("estimate_cost", R"({"endpoint":"x","count":10})"),
            R"({"endpoint":"x","count":10,"unit_usd":0.1,"total_usd":1.0,"source":"settings"})");
  // The endpoint is kept exactly as sent, leading blank included.
  EXPECT_EQ(ok("set_price", R"({"endpoint":" y","usd":3})"), "null");
  EXPECT_EQ(setting("price: y"), "3");

  // A negative price is refused and nothing is written: the row stays absent, which text_of
  // reports as "<null>".
  EXPECT_EQ(error("set_price", R"({"endpoint":"z","usd":-0.01})"), "Price must be 0 or more");
  EXPECT_EQ(setting("price:z"), "<null>");
}

// Each dismissal stores the fixture clock's current time as offset-qualified text and overwrites
// the earlier one, so the row holds the latest dismissal.
TEST_F(SettingsCommands, DismissOnboardingStoresTheTime) {
  EXPECT_EQ(ok("dismiss_onboarding"), "null");
  EXPECT_EQ(setting("onboarding_dismissed"), "2026-03-01T12:00:00+00:00");
  // Moving the fixture clock shows the time is read at every call.
  clock_.set(clock_.now() + std::chrono::minutes(1));
  EXPECT_EQ(ok("dismiss_onboarding"), "null");
  EXPECT_EQ(setting("onboarding_dismissed"), "2026-03-01T12:01:00+00:00");
}

// Each flag is worked out from the current tables on every call, so adding rows or deleting a
// workspace changes the answer straight away.
TEST_F(SettingsCommands, OnboardingStatusFollowsTheWholeStore) {
  const std::string none =
      R"({"connected":false,"workspace":false,"channel":false,"keywords":false,)"
      R"("checked":false,"competitor":false,"dismissed":false})";
  EXPECT_EQ(ok("onboarding_status"), none);

  run_sql(R"(
    INSERT INTO workspaces (id, name, channel_url, created_at) VALUES (1, 'A', '', 't');
    INSERT INTO keywords (id, workspace_id, keyword, location_code, language_code, created_at)
      VALUES (1, 1, 'k', 2840, 'en', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'standard', 'pending', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at, error)
      VALUES (1, 'standard', 'failed', 't', 'e');
    INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'aaaaaaaaaaa', 1);
    INSERT INTO settings (key, value) VALUES ('onboarding_dismissed', '');
  )");
  // Here "checked" is false because only pending and failed checks exist, and "competitor" is
  // false because the one tracked video has is_own set. "channel" is false because the channel
  // link is empty. "dismissed" is true because the marker row exists, even though its value is
  // empty.
  EXPECT_EQ(ok("onboarding_status"),
            R"({"connected":false,"workspace":true,"channel":false,"keywords":true,)"
            R"("checked":false,"competitor":false,"dismissed":true})");

  // Saving credentials turns on "connected". The non-empty channel link, the done check and the
  // tracked video with is_own 0 turn on the other three flags.
  EXPECT_EQ(ok("save_credentials", R"({"login":"a","password":"b"})"), "null");
  run_sql(R"(
    UPDATE workspaces SET channel_url = 'https://www.youtube.com/@a';
    INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at)
      VALUES (1, 'live', 'done', 't', 't');
    INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'bbbbbbbbbbb', 0);
  )");
  EXPECT_EQ(ok("onboarding_status"),
            R"({"connected":true,"workspace":true,"channel":true,"keywords":true,)"
            R"("checked":true,"competitor":true,"dismissed":true})");

  // Deleting the only workspace takes its share away; the login and the marker stay.
  EXPECT_EQ(ok("delete_workspace", R"({"id":1})"), "null");
  EXPECT_EQ(ok("onboarding_status"),
            R"({"connected":true,"workspace":false,"channel":false,"keywords":false,)"
            R"("checked":false,"competitor":false,"dismissed":true})");

  // Unlike the switch getters, this command reports a poisoned lock as an error.
  poison_db();
  EXPECT_EQ(error("onboarding_status"), "DB lock poisoned");
}

}  // namespace
}  // namespace korvanta
