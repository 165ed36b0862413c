#include "korvanta/scheduler/pass.hpp"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/rank/checks.hpp"
#include "korvanta/rank/notify.hpp"
#include "korvanta/store/settings.hpp"

namespace korvanta::scheduler {

namespace {

// One line on the error stream, written at once so that lines of other threads never
// cut into it.
void write_line(std::ostream& errors, std::string_view text) {
  std::string line = "[scheduler] ";
  line += text;
  line += '\n';
  errors << line << std::flush;
}

// A missing login is the normal state before setup: it is not worth a line.
void report(std::ostream& errors, const AppError& error) {
  if (error.is_missing_credentials()) return;
  write_line(errors, error.message());
}

}  // namespace

void run_pass(const PassServices& services, std::uint64_t pass_number) {
  bool changed = false;

  if (pass_number % kPostingEvery == 0 && store::auto_check_enabled(services.db)) {
    auto posted = rank::check_due_keywords(services.db, services.access, services.clock,
                                           std::nullopt, /*live=*/false, /*due_only=*/true);
    if (posted) {
      changed = posted->queued + posted->failed != 0;
    } else {
      report(services.errors, posted.error());
    }
  }

  auto collected = rank::collect_pending_checks(services.db, services.access, services.clock);
  if (collected) {
    changed = changed || collected->completed + collected->failed != 0;
  } else {
    report(services.errors, collected.error());
  }

  if (changed) services.events.emit(commands::kRanksUpdated);

  if (auto notified =
          rank::notify_rank_changes_pass(services.db, services.clock, services.notifier);
      !notified) {
    write_line(services.errors, notified.error());
  }
}

Pass make_pass(commands::Context& context, commands::EventSink& events, rank::Notifier& notifier) {
  return [&context, &events, &notifier](std::uint64_t pass_number) {
    const PassServices services{
        *context.db,
        dataforseo::Access{context.transport, context.dataforseo_origin, context.secrets},
        context.clock,
        events,
        notifier,
        std::cerr};
    // Nothing may leave the scheduler's thread: an exception would end the process.
    try {
      run_pass(services, pass_number);
    } catch (const std::exception& error) {
      write_line(std::cerr, error.what());
    }
  };
}

}  // namespace korvanta::scheduler
