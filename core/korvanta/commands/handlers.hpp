#pragma once

// The command functions of the index, by group. Each reads its inputs in the order the
// page's contract gives, refuses the call on the first bad one, then does its work,
// taking the Db lock at most once.

#include "korvanta/commands/call.hpp"
#include "korvanta/commands/context.hpp"
#include "korvanta/commands/inputs.hpp"

namespace korvanta::commands {

// The DataForSEO login and the Anthropic key.
Answer save_credentials(Context&, Inputs&);
Answer has_credentials(Context&, Inputs&);
Answer clear_credentials(Context&, Inputs&);
Answer has_anthropic_key(Context&, Inputs&);
Answer clear_anthropic_key(Context&, Inputs&);

// Switches, prices and first-run state.
Answer get_keep_running(Context&, Inputs&);
Answer set_keep_running(Context&, Inputs&);
Answer get_notify_rank_changes(Context&, Inputs&);
Answer set_notify_rank_changes(Context&, Inputs&);
Answer get_auto_check(Context&, Inputs&);
Answer set_auto_check(Context&, Inputs&);
Answer get_last_seen_version(Context&, Inputs&);
Answer set_last_seen_version(Context&, Inputs&);
Answer dismiss_onboarding(Context&, Inputs&);
Answer onboarding_status(Context&, Inputs&);
Answer set_price(Context&, Inputs&);

// Workspaces and the ledger.
Answer list_workspaces(Context&, Inputs&);
Answer create_workspace(Context&, Inputs&);
Answer update_workspace(Context&, Inputs&);
Answer delete_workspace(Context&, Inputs&);
Answer workspace_usage(Context&, Inputs&);
Answer cost_summary(Context&, Inputs&);
Answer estimate_cost(Context&, Inputs&);

// Keywords, tracked videos and competitor channels of a workspace.
Answer add_keywords(Context&, Inputs&);
Answer delete_keyword(Context&, Inputs&);
Answer add_tracked_video(Context&, Inputs&);
Answer list_tracked_videos(Context&, Inputs&);
Answer delete_tracked_video(Context&, Inputs&);
Answer add_competitor_channel(Context&, Inputs&);
Answer list_competitor_channels(Context&, Inputs&);
Answer delete_competitor_channel(Context&, Inputs&);

// The rank read models: overview, one keyword's detail, summary and visibility.
Answer rank_overview(Context&, Inputs&);
Answer keyword_detail(Context&, Inputs&);
Answer rank_summary(Context&, Inputs&);
Answer rank_visibility(Context&, Inputs&);

// Files: backup, restore, showing a saved file, the diagnostics report.
Answer backup_data(Context&, Inputs&);
Answer restore_data(Context&, Inputs&);
Answer reveal_file(Context&, Inputs&);
Answer diagnostics(Context&, Inputs&);

// The client report and the CSV export of the rank history.
Answer create_report(Context&, Inputs&);
Answer export_rank_history(Context&, Inputs&);

// Rank checks and the other DataForSEO requests.
Answer run_checks(Context&, Inputs&);
Answer collect_results(Context&, Inputs&);
Answer pending_checks(Context&, Inputs&);
Answer test_connection(Context&, Inputs&);
Answer youtube_search(Context&, Inputs&);

// The video audit, stored audits, AI suggestions and the Anthropic key check.
Answer audit_video(Context&, Inputs&);
Answer get_audit(Context&, Inputs&);
Answer recent_audits(Context&, Inputs&);
Answer suggest_for_audit(Context&, Inputs&);
Answer save_anthropic_key(Context&, Inputs&);
// Keyword research: ideas and the explorer, and their stored results.
Answer keyword_ideas(Context&, Inputs&);
Answer get_idea_list(Context&, Inputs&);
Answer recent_idea_lists(Context&, Inputs&);
Answer explore_keyword(Context&, Inputs&);
Answer get_exploration(Context&, Inputs&);
Answer recent_explorations(Context&, Inputs&);

}  // namespace korvanta::commands
