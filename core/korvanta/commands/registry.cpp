/*
 * Holds the application's sorted command table and routes each call from the page to its function.
 * `dispatch` finds the name by binary search and then, by the entry's `Runs` and `Work`, either
 * spawns a task, posts to the command thread (long work posts a task from there), or runs on the
 * calling thread. Every path goes through `run`, which builds the `Inputs`, calls the function,
 * requests a marks rebuild after a successful stale-making command, and turns exceptions into
 * failure answers. The compile-time check keeps the table sorted and free of duplicates, which the
 * binary search needs.
 */
#include "korvanta/commands/registry.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "korvanta/commands/command_thread.hpp"
#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/rank/rebuild.hpp"

namespace korvanta::commands {

namespace {

// Commands whose work belongs to rank tracking and research join this table with that
// work. Kept in byte order of the names.
constexpr std::array kIndex = {
    Command{"add_competitor_channel", Runs::Inline, add_competitor_channel, Work::Short, true},
    Command{"add_keywords", Runs::Handler, add_keywords},
    Command{"add_tracked_video", Runs::Handler, add_tracked_video, Work::Short, true},
    Command{"audit_video", Runs::Task, audit_video},
    Command{"backup_data", Runs::Handler, backup_data, Work::Long},
    Command{"clear_anthropic_key", Runs::Handler, clear_anthropic_key},
    Command{"clear_credentials", Runs::Inline, clear_credentials},
    Command{"collect_results", Runs::Task, collect_results},
    Command{"cost_summary", Runs::Handler, cost_summary},
    Command{"create_report", Runs::Inline, create_report, Work::Long},
    Command{"create_workspace", Runs::Handler, create_workspace},
    Command{"delete_competitor_channel", Runs::Inline, delete_competitor_channel, Work::Short,
            true},
    Command{"delete_keyword", Runs::Handler, delete_keyword},
    Command{"delete_tracked_video", Runs::Inline, delete_tracked_video, Work::Short, true},
    Command{"delete_workspace", Runs::Handler, delete_workspace},
    Command{"diagnostics", Runs::Handler, diagnostics},
    Command{"dismiss_onboarding", Runs::Inline, dismiss_onboarding},
    Command{"estimate_cost", Runs::Handler, estimate_cost},
    Command{"explore_keyword", Runs::Task, explore_keyword},
    Command{"export_rank_history", Runs::Inline, export_rank_history, Work::Long},
    Command{"get_audit", Runs::Handler, get_audit},
    Command{"get_auto_check", Runs::Handler, get_auto_check},
    Command{"get_exploration", Runs::Handler, get_exploration},
    Command{"get_idea_list", Runs::Handler, get_idea_list},
    Command{"get_keep_running", Runs::Inline, get_keep_running},
    Command{"get_last_seen_version", Runs::Inline, get_last_seen_version},
    Command{"get_notify_rank_changes", Runs::Inline, get_notify_rank_changes},
    Command{"has_anthropic_key", Runs::Handler, has_anthropic_key},
    Command{"has_credentials", Runs::Inline, has_credentials},
    Command{"keyword_detail", Runs::Handler, keyword_detail, Work::Long},
    Command{"keyword_ideas", Runs::Task, keyword_ideas},
    Command{"list_competitor_channels", Runs::Inline, list_competitor_channels},
    Command{"list_tracked_videos", Runs::Handler, list_tracked_videos},
    Command{"list_workspaces", Runs::Handler, list_workspaces},
    Command{"onboarding_status", Runs::Handler, onboarding_status},
    Command{"pending_checks", Runs::Handler, pending_checks},
    Command{"rank_overview", Runs::Handler, rank_overview, Work::Long},
    Command{"rank_summary", Runs::Handler, rank_summary, Work::Long},
    Command{"rank_visibility", Runs::Handler, rank_visibility, Work::Long},
    Command{"recent_audits", Runs::Handler, recent_audits},
    Command{"recent_explorations", Runs::Handler, recent_explorations},
    Command{"recent_idea_lists", Runs::Handler, recent_idea_lists},
    Command{"restore_data", Runs::Inline, restore_data, Work::Long, true},
    Command{"reveal_file", Runs::Inline, reveal_file},
    Command{"run_checks", Runs::Task, run_checks},
    Command{"save_anthropic_key", Runs::Task, save_anthropic_key},
    Command{"save_credentials", Runs::Inline, save_credentials},
    Command{"set_auto_check", Runs::Handler, set_auto_check},
    Command{"set_keep_running", Runs::Handler, set_keep_running},
    Command{"set_last_seen_version", Runs::Handler, set_last_seen_version},
    Command{"set_notify_rank_changes", Runs::Handler, set_notify_rank_changes},
    Command{"set_price", Runs::Inline, set_price},
    Command{"suggest_for_audit", Runs::Task, suggest_for_audit},
    Command{"test_connection", Runs::Task, test_connection},
    Command{"update_workspace", Runs::Handler, update_workspace, Work::Short, true},
    Command{"workspace_usage", Runs::Handler, workspace_usage},
    Command{"youtube_search", Runs::Task, youtube_search},
};

// Strict less-than between neighbours rejects both disorder and a repeated name: two equal names
// fail because a name is not less than itself.
constexpr bool sorted_and_unique() {
  for (std::size_t i = 1; i < kIndex.size(); ++i) {
    if (!(kIndex[i - 1].name < kIndex[i].name)) return false;
  }
  return true;
}
// A table out of order or with a duplicate fails the build rather than misrouting calls at run
// time.
static_assert(sorted_and_unique(), "the index must stay in byte order, each name once");

// Reads the inputs and runs the command. Any exception stops here: the call is answered
// with its text instead of leaving the page waiting.
Answer run(const Command& command, Context& context, const Call& call) {
  try {
    // Building `Inputs` parses the arguments; a parse error does not throw but becomes the refusal
    // at the first read.
    Inputs inputs(context, call);
    Answer answer = command.run(context, inputs);
    // A rebuild is requested only after a successful answer, only for entries flagged
    // `stales_marks`, and only when the context has a rebuild; a failed command leaves the cache
    // as it was.
    if (answer.ok && command.stales_marks && context.marks_rebuild != nullptr) {
      context.marks_rebuild->request();
    }
    return answer;
  } catch (const std::exception& e) {
    // The exception's own text becomes the failure message.
    return Answer::failure(AppError::message(e.what()).message());
  } catch (...) {
    // A thrown value that is not a `std::exception` carries no text, so a fixed message answers
    // it.
    return Answer::failure(AppError::message("unknown exception").message());
  }
}

}  // namespace

std::span<const Command> command_index() { return kIndex; }

bool dispatch(std::span<const Command> index, Context& context, Call& call) {
  // Binary search on the names, valid only because the table is kept in byte order.
  const auto found = std::lower_bound(
      index.begin(), index.end(), std::string_view(call.name()),
      [](const Command& command, std::string_view name) { return command.name < name; });
  // The match must be exact: the name "add" lands on "add_competitor_channel" but fails the
  // equality, so the call is not taken.
  if (found == index.end() || found->name != call.name()) return false;
  const Command& command = *found;
  if (command.runs == Runs::Task) {
    // The call moves into a shared pointer so that the copyable lambda can own it beyond this
    // frame; the caller's `call` is left moved-from. The command entry and the context are
    // captured by reference, so both must outlive the task.
    auto owned = std::make_shared<Call>(std::move(call));
    context.tasks.spawn(
        [&command, &context, owned] { owned->answer(run(command, context, *owned)); });
  } else if (context.command_thread != nullptr && command.work == Work::Long) {
    // Started in its turn, so it sees everything the calls before it wrote.
    auto owned = std::make_shared<Call>(std::move(call));
    // Posting first and spawning from the command thread starts the long command only after the
    // calls queued before it have run; the commands behind it then need not wait while it works.
    context.command_thread->post([&command, &context, owned] {
      context.tasks.spawn(
          [&command, &context, owned] { owned->answer(run(command, context, *owned)); });
    });
  } else if (context.command_thread != nullptr) {
    // Short inline and handler commands are answered on the command thread in arrival order.
    auto owned = std::make_shared<Call>(std::move(call));
    context.command_thread->post(
        [&command, &context, owned] { owned->answer(run(command, context, *owned)); });
  } else {
    // With no command thread, every command that is not a task, long ones included, is answered
    // here on the calling thread before `dispatch` returns.
    call.answer(run(command, context, call));
  }
  return true;
}

bool command_dispatcher(Context& context, Call& call) {
  return dispatch(command_index(), context, call);
}

void invoke(Context& context, Call call) {
  // `dispatch` leaves an unmatched call untouched, so it can still be answered here with the
  // not-found text.
  if (!command_dispatcher(context, call)) call.answer(Answer::failure(not_found_text(call.name())));
}

}  // namespace korvanta::commands
