// Switches, prices, the last seen version and the getting-started state.

#include "korvanta/store/settings.hpp"

#include <charconv>

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/secrets/secrets.hpp"

namespace korvanta::commands {

namespace {

// Reads one switch (the Db handle is taken by the reader itself; it never fails).
Answer get_switch(Inputs& in, bool (*enabled)(store::Db&)) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply_value(enabled(*db));
}

// Stores `value` under `key`, under the lock.
Answer store_setting(store::Db& db, std::string_view key, std::string_view value) {
  return reply(store::with_db(db, [&](store::Connection& connection) {
    return store::set_setting(connection, key, value);
  }));
}

Answer set_switch(Inputs& in, std::string_view key) {
  store::Db* db = in.db();
  const bool enabled = in.get<bool>("enabled");
  if (in.refusal()) return refused(in);
  return store_setting(*db, key, enabled ? "1" : "0");
}

// The shortest decimal text that reads back as `value`, never with an exponent and
// without a fraction when the number is whole: 2 → "2", 1e-7 → "0.0000001".
std::string plain_decimal(double value) {
  char text[400];  // the largest finite double has 309 digits
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

}  // namespace

Answer get_keep_running(Context&, Inputs& in) {
  return get_switch(in, store::keep_running_in_tray_enabled);
}
Answer get_notify_rank_changes(Context&, Inputs& in) {
  return get_switch(in, store::notify_rank_changes_enabled);
}
Answer get_auto_check(Context&, Inputs& in) { return get_switch(in, store::auto_check_enabled); }

Answer set_keep_running(Context&, Inputs& in) {
  return set_switch(in, store::kKeepRunningInTrayKey);
}
Answer set_notify_rank_changes(Context&, Inputs& in) {
  return set_switch(in, store::kNotifyRankChangesKey);
}
Answer set_auto_check(Context&, Inputs& in) { return set_switch(in, store::kAutoCheckKey); }

Answer set_last_seen_version(Context&, Inputs& in) {
  store::Db* db = in.db();
  auto version = in.get<std::string>("version");
  if (in.refusal()) return refused(in);
  return store_setting(*db, store::kLastSeenVersionKey, version);
}

Answer get_last_seen_version(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(
      store::with_db(*db, [](store::Connection& connection) -> Result<std::optional<std::string>> {
        auto stored = store::get_setting(connection, store::kLastSeenVersionKey);
        if (!stored || *stored) return stored;
        // No version recorded: a database that has been used was used by a version that
        // did not record it yet.
        auto used = connection.query_one(
            "SELECT (SELECT COUNT(*) FROM workspaces) + (SELECT COUNT(*) FROM api_calls)",
            store::first_int64);
        if (!used) return unexpected(std::move(used).error());
        if (*used > 0) return std::optional<std::string>("an earlier version");
        return std::optional<std::string>();
      }));
}

Answer dismiss_onboarding(Context& context, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return store_setting(*db, store::kOnboardingDismissedKey, context.clock.now_rfc3339());
}

Answer set_price(Context&, Inputs& in) {
  store::Db* db = in.db();
  auto endpoint = in.get<std::string>("endpoint");
  double usd = in.get<double>("usd");
  if (in.refusal()) return refused(in);
  if (!(usd >= 0)) return reply_error(AppError::message("Price must be 0 or more"));
  if (usd == 0) usd = 0;  // -0 is stored as 0
  return store_setting(*db, std::string(store::kPriceKeyPrefix) + endpoint, plain_decimal(usd));
}

Answer onboarding_status(Context& context, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  // The credential store first, so its lock and the Db lock are never held together.
  records::OnboardingStatus status;
  auto credentials = secrets::load_credentials(context.secrets);
  if (!credentials && !credentials.error().is_missing_credentials()) {
    return reply_error(credentials.error());
  }
  status.connected = credentials.has_value();
  return reply(
      store::with_db(*db, [&](store::Connection& connection) -> Result<records::OnboardingStatus> {
        const struct {
          std::string_view sql;
          bool records::OnboardingStatus::*flag;
        } steps[] = {
            // Each step asks only whether one row exists: a year of checks is not counted
            // every time the page opens.
            {"SELECT EXISTS (SELECT 1 FROM workspaces)", &records::OnboardingStatus::workspace},
            {"SELECT EXISTS (SELECT 1 FROM workspaces "
             "WHERE channel_url IS NOT NULL AND channel_url != '')",
             &records::OnboardingStatus::channel},
            {"SELECT EXISTS (SELECT 1 FROM keywords)", &records::OnboardingStatus::keywords},
            {"SELECT EXISTS (SELECT 1 FROM checks WHERE status = 'done')",
             &records::OnboardingStatus::checked},
            {"SELECT EXISTS (SELECT 1 FROM competitor_channels) OR "
             "EXISTS (SELECT 1 FROM tracked_videos WHERE is_own = 0)",
             &records::OnboardingStatus::competitor},
        };
        for (const auto& step : steps) {
          auto found = connection.query_one(step.sql, store::first_int64);
          if (!found) return unexpected(std::move(found).error());
          status.*step.flag = *found != 0;
        }
        auto dismissed = store::get_setting(connection, store::kOnboardingDismissedKey);
        if (!dismissed) return unexpected(std::move(dismissed).error());
        status.dismissed = dismissed->has_value();
        return status;
      }));
}

}  // namespace korvanta::commands
