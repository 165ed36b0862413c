/*
 * Plain records for the core's command replies: a workspace and its usage counts, cost rows with
 * their totals, a cost estimate, the onboarding flags, an export result and a connection test
 * result. Each struct has a describe overload taking a Tag of its type, which returns a
 * json::record naming the record and binding each key string to a member pointer. There is no
 * logic here beyond those tables. Every key is bound with field, and none uses defaulted as the
 * stored-document tables do.
 */
#pragma once

// Replies of the application core's commands. Each record's JSON form is its member
// table below: snake_case keys in this order, every member every time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::records {

using json::field;
using json::Tag;

// Nothing here ties channel_warning to channel_url, so either may be absent on its own.
struct Workspace {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel_warning;
  std::string created_at;
  friend bool operator==(const Workspace&, const Workspace&) = default;
};
constexpr auto describe(Tag<Workspace>) {
  // The first argument is the record's name. Each field pairs a key with its member, so a renamed
  // member needs both its declaration and this key changed.
  return json::record<Workspace>("Workspace", field("id", &Workspace::id),
                                 field("name", &Workspace::name),
                                 field("channel_url", &Workspace::channel_url),
                                 field("channel_warning", &Workspace::channel_warning),
                                 field("created_at", &Workspace::created_at));
}

struct WorkspaceUsage {
  std::int64_t keywords = 0;
  std::int64_t videos = 0;
  std::int64_t checks = 0;
  friend bool operator==(const WorkspaceUsage&, const WorkspaceUsage&) = default;
};
constexpr auto describe(Tag<WorkspaceUsage>) {
  return json::record<WorkspaceUsage>(
      "WorkspaceUsage", field("keywords", &WorkspaceUsage::keywords),
      field("videos", &WorkspaceUsage::videos), field("checks", &WorkspaceUsage::checks));
}

// One row of a cost breakdown; CostSummary holds two lists of these rows, one by endpoint and one
// by workspace.
struct CostRow {
  std::string label;
  std::int64_t calls = 0;
  double cost_usd = 0;
  friend bool operator==(const CostRow&, const CostRow&) = default;
};
constexpr auto describe(Tag<CostRow>) {
  return json::record<CostRow>("CostRow", field("label", &CostRow::label),
                               field("calls", &CostRow::calls),
                               field("cost_usd", &CostRow::cost_usd));
}

// Unlike the three records above, this record and every record after it declare no operator==, so
// comparing them with == does not compile.
struct CostSummary {
  // These two totals are plain doubles, and nothing in this record relates them to the rows'
  // cost_usd values.
  double this_month_usd = 0;
  double all_time_usd = 0;
  std::vector<CostRow> by_endpoint;
  std::vector<CostRow> by_workspace;
};
constexpr auto describe(Tag<CostSummary>) {
  return json::record<CostSummary>("CostSummary",
                                   field("this_month_usd", &CostSummary::this_month_usd),
                                   field("all_time_usd", &CostSummary::all_time_usd),
                                   field("by_endpoint", &CostSummary::by_endpoint),
                                   field("by_workspace", &CostSummary::by_workspace));
}

// unit_usd and total_usd are stored side by side, and nothing in this record derives the total
// from count and unit_usd.
struct CostEstimate {
  std::string endpoint;
  std::uint32_t count = 0;
  double unit_usd = 0;
  double total_usd = 0;
  std::string source;
};
constexpr auto describe(Tag<CostEstimate>) {
  return json::record<CostEstimate>(
      "CostEstimate", field("endpoint", &CostEstimate::endpoint),
      field("count", &CostEstimate::count), field("unit_usd", &CostEstimate::unit_usd),
      field("total_usd", &CostEstimate::total_usd), field("source", &CostEstimate::source));
}

// All seven flags are false by default, so a default-constructed status reports no step as done.
struct OnboardingStatus {
  bool connected = false;
  bool workspace = false;
  bool channel = false;
  bool keywords = false;
  bool checked = false;
  bool competitor = false;
  bool dismissed = false;
};
constexpr auto describe(Tag<OnboardingStatus>) {
  return json::record<OnboardingStatus>(
      "OnboardingStatus", field("connected", &OnboardingStatus::connected),
      field("workspace", &OnboardingStatus::workspace),
      field("channel", &OnboardingStatus::channel), field("keywords", &OnboardingStatus::keywords),
      field("checked", &OnboardingStatus::checked),
      field("competitor", &OnboardingStatus::competitor),
      field("dismissed", &OnboardingStatus::dismissed));
}

// rows is an unsigned 64-bit count, and path is kept as text.
struct ExportResult {
  std::string path;
  std::uint64_t rows = 0;
};
constexpr auto describe(Tag<ExportResult>) {
  return json::record<ExportResult>("ExportResult", field("path", &ExportResult::path),
                                    field("rows", &ExportResult::rows));
}

// balance_usd is a double, zero by default.
struct ConnectionTestResult {
  std::string login;
  double balance_usd = 0;
};
constexpr auto describe(Tag<ConnectionTestResult>) {
  return json::record<ConnectionTestResult>(
      "ConnectionTestResult", field("login", &ConnectionTestResult::login),
      field("balance_usd", &ConnectionTestResult::balance_usd));
}

}  // namespace korvanta::records
