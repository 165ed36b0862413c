#pragma once

// The command layer: the one door between the page and the native half. The index names
// every command the page may call; a name that matches none of them exactly (byte for
// byte) is not handled here, and the framework answers it with its not-found error.

#include <span>
#include <string_view>

#include "korvanta/commands/call.hpp"
#include "korvanta/commands/context.hpp"
#include "korvanta/commands/inputs.hpp"

namespace korvanta::commands {

// Inline and handler commands are answered in arrival order on the context's command
// thread (on the calling thread when it has none); a task command runs on a thread of its
// own and answers when it ends.
enum class Runs { Inline, Handler, Task };

// How long an inline or handler command may take. A long one (a read of the whole
// history, a copy of the whole file) is started in its turn on the command thread and
// then handed to a task of its own, so the commands behind it need not wait for it; it
// takes no Db lock for longer than a step, or none at all but its own writes.
enum class Work { Short, Long };

using CommandFn = Answer (*)(Context&, Inputs&);

struct Command {
  std::string_view name;
  Runs runs;
  CommandFn run;
  Work work = Work::Short;
  // Whether its success makes cached marks stale (a change of what a workspace owns or
  // follows, or a restore): the cache is rebuilt in the background after it.
  bool stales_marks = false;
};

// The commands of the application, in byte order of their names.
std::span<const Command> command_index();

// Takes the call when `index` has its name: answers it (inline and handler commands, on
// the command thread when the context has one) or hands it to a task that will, and
// returns true. Otherwise leaves the call untouched,
// unanswered, and returns false.
bool dispatch(std::span<const Command> index, Context& context, Call& call);

// `dispatch` over the application's own index.
bool command_dispatcher(Context& context, Call& call);

// What the framework does with a call from the page: the command layer first, then the
// not-found error for a name it did not take.
void invoke(Context& context, Call call);

}  // namespace korvanta::commands
