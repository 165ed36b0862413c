#pragma once

// One pass of the background scheduler. On the first pass and every tenth one after it,
// when `auto_check` is on, standard checks are posted for the due keywords of every
// workspace (no pending check and none posted in the last 20 hours); on every pass the
// finished queued checks are collected, "ranks-updated" is sent when either step wrote
// or settled a check, and the rank-change notification pass runs. Failures never end a
// pass: each is written to the error stream as "[scheduler] {}", except missing
// DataForSEO credentials, which stay silent.

#include <cstdint>
#include <ostream>

#include "korvanta/commands/context.hpp"
#include "korvanta/commands/events.hpp"
#include "korvanta/dataforseo/client.hpp"
#include "korvanta/rank/notifier.hpp"
#include "korvanta/scheduler/loop.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::scheduler {

// Automatic checks are posted on passes whose number is a multiple of this.
inline constexpr std::uint64_t kPostingEvery = 10;

// What a pass works with.
struct PassServices {
  store::Db& db;
  dataforseo::Access access;
  const util::Clock& clock;
  commands::EventSink& events;
  rank::Notifier& notifier;
  std::ostream& errors;
};

// Runs pass number `pass_number` (0 for the first pass after start-up).
void run_pass(const PassServices& services, std::uint64_t pass_number);

// The pass of the running program: the command context's database, transport, login and
// clock, the page's events, the desktop's notifications and the standard error stream.
// Everything given must outlive the scheduler loop that runs the pass.
Pass make_pass(commands::Context& context, commands::EventSink& events, rank::Notifier& notifier);

}  // namespace korvanta::scheduler
