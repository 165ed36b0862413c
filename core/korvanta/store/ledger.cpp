/*
 * Keeps the ledger of paid requests in `api_calls` and derives the cost summary and per-endpoint
 * estimates from it. Each ledger row is written with the workspace id that was read before the
 * request, unless the content generation has changed since then, in which case the workspace is
 * left empty. A reply's own error is raised only after its row is stored. Estimates prefer the
 * mean of past successful requests, then a price stored in the settings, then the built-in table.
 */
#include "korvanta/store/ledger.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "korvanta/store/settings.hpp"

namespace korvanta::store {

namespace {

struct Price {
  std::string_view endpoint;
  double unit_usd;
};

// Unit prices in USD per request. Endpoints that are not listed fall back to `kDefaultPrice`.
constexpr std::array<Price, 7> kBuiltinPrices = {{
    {"serp/youtube/organic/task_post", 0.0006},
    {"serp/youtube/organic/task_get/advanced", 0},
    {"serp/youtube/video_info/live/advanced", 0.006},
    {"serp/youtube/video_subtitles/live/advanced", 0.006},
    {"keywords_data/google_trends/explore/live", 0.009},
    {"appendix/user_data", 0},
    {"anthropic/messages", 0.04},
}};
constexpr double kDefaultPrice = 0.002;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with an optional sign, fraction and exponent, and nothing around it.
std::optional<double> parse_price(std::string_view text) {
  std::size_t i = 0;
  // The sign is only skipped here; `from_chars` does not accept a leading '+', so parsing starts
  // after it and a '-' is applied at the end.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t number_start = i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // Digits before and after the point are counted together, so ".5" and "5." pass but "." and "-"
  // do not.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Any trailing text, including spaces, rejects the whole string. As a trace, "-1.5e3" scans to
  // its end, `from_chars` reads "1.5e3" as 1500, and the result is -1500.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const char* first = text.data() + number_start;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  // An out-of-range number such as "1e999" sets an error code and is rejected too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return text[0] == '-' ? -value : value;
}

records::CostRow cost_row(const Row& row) {
  // Column order is shared by both grouped queries: a label, a row count, then a sum of costs.
  return records::CostRow{row.text(0), row.int64(1), row.real(2)};
}

}  // namespace

Result<void> log_api_call(Connection& connection, std::optional<std::int64_t> workspace_id,
                          std::string_view endpoint, double cost_usd, std::int64_t status_code,
                          const util::Clock& clock) {
  // A missing workspace is bound as NULL, and the stored time is the clock's RFC 3339 text. The
  // changed-row count that `execute` returns is dropped.
  auto inserted = connection.execute(
      "INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5)",
      workspace_id, endpoint, cost_usd, status_code, clock.now_rfc3339());
  if (!inserted) return unexpected(std::move(inserted).error());
  return {};
}

ReadWorkspace read_workspace(const Db& db, std::optional<std::int64_t> id) {
  return ReadWorkspace{id, db.generation()};
}

std::optional<std::int64_t> ledger_workspace(const Db& db, const ReadWorkspace& workspace) {
  // Any replacement after the read makes the id unreliable, so the row is recorded with no
  // workspace.
  if (db.replaced_since(workspace.generation)) return std::nullopt;
  return workspace.id;
}

Result<void> log_api_call_locked(Db& db, const ReadWorkspace& workspace, const PaidReply& reply,
                                 const util::Clock& clock) {
  auto logged = with_db(db, [&](Connection& connection) {
    return log_api_call(connection, ledger_workspace(db, workspace), reply.endpoint, reply.cost_usd,
                        reply.status_code, clock);
  });
  // A failed write returns its own error, and the reply's error is then not reported.
  if (!logged) return logged;
  if (reply.error_message) {
    return unexpected(AppError::dataforseo(reply.status_code, *reply.error_message));
  }
  return {};
}

Result<records::CostSummary> load_cost_summary(Connection& connection, const util::Clock& clock) {
  // The first seven characters of a stored time are its year and month.
  const std::string month = clock.now_rfc3339().substr(0, 7);
  // Both sums are wrapped in COALESCE, so an empty ledger yields 0 instead of NULL, which `real`
  // would record as a type failure.
  const auto read_sum = [](const Row& row) { return row.real(0); };

  records::CostSummary summary;
  auto this_month = connection.query_one(
      "SELECT COALESCE(SUM(cost_usd), 0) FROM api_calls WHERE substr(created_at, 1, 7) = ?1",
      read_sum, month);
  if (!this_month) return unexpected(std::move(this_month).error());
  summary.this_month_usd = *this_month;

  auto all_time =
      connection.query_one("SELECT COALESCE(SUM(cost_usd), 0) FROM api_calls", read_sum);
  if (!all_time) return unexpected(std::move(all_time).error());
  summary.all_time_usd = *all_time;

  auto by_endpoint = connection.query(
      "SELECT endpoint, COUNT(*), SUM(cost_usd) FROM api_calls\n"
      "             GROUP BY endpoint ORDER BY SUM(cost_usd) DESC",
      cost_row);
  if (!by_endpoint) return unexpected(std::move(by_endpoint).error());
  summary.by_endpoint = std::move(*by_endpoint);

  // The LEFT JOIN keeps rows whose workspace is NULL or whose workspace row is gone. The first
  // kind are grouped under 'No workspace', while a dangling id still forms its own group.
  auto by_workspace = connection.query(
      "SELECT COALESCE(w.name, 'No workspace'), COUNT(*), SUM(a.cost_usd)\n"
      "             FROM api_calls a LEFT JOIN workspaces w ON w.id = a.workspace_id\n"
      "             GROUP BY a.workspace_id ORDER BY SUM(a.cost_usd) DESC",
      cost_row);
  if (!by_workspace) return unexpected(std::move(by_workspace).error());
  summary.by_workspace = std::move(*by_workspace);
  return summary;
}

Result<std::optional<double>> average_endpoint_cost(Connection& connection,
                                                    std::string_view endpoint) {
  // An aggregate always yields one row, so `query_one` cannot fail for lack of rows. AVG over no
  // matching rows is NULL, and that becomes none.
  return connection.query_one(
      "SELECT AVG(cost_usd) FROM api_calls WHERE endpoint = ?1 AND status_code = 20000",
      [](const Row& row) { return row.optional_real(0); }, endpoint);
}

double builtin_price(std::string_view endpoint) {
  // A linear scan of seven entries, where the first exact match wins.
  for (const auto& price : kBuiltinPrices) {
    if (price.endpoint == endpoint) return price.unit_usd;
  }
  return kDefaultPrice;
}

Result<records::CostEstimate> build_cost_estimate(Connection& connection, std::string_view endpoint,
                                                  std::uint32_t count) {
  records::CostEstimate estimate{std::string(endpoint), count, 0, 0, ""};
  auto average = average_endpoint_cost(connection, endpoint);
  if (!average) return unexpected(std::move(average).error());
  // A historical mean of 0 still counts as history; only the absence of matching rows moves on to
  // settings.
  if (*average) {
    estimate.unit_usd = **average;
    estimate.source = "history";
  } else {
    auto stored = get_setting(connection, std::string(kPriceKeyPrefix) + std::string(endpoint));
    if (!stored) return unexpected(std::move(stored).error());
    // A stored price that does not parse is treated like no setting at all and falls through to
    // the built-in table.
    const auto price = *stored ? parse_price(**stored) : std::nullopt;
    if (price) {
      estimate.unit_usd = *price;
      estimate.source = "settings";
    } else {
      estimate.unit_usd = builtin_price(endpoint);
      estimate.source = "fallback";
    }
  }
  // For example, 50 requests at 0.006 give a total of 0.3. The count converts to double exactly,
  // since any 32-bit value fits.
  estimate.total_usd = static_cast<double>(count) * estimate.unit_usd;
  return estimate;
}

}  // namespace korvanta::store
