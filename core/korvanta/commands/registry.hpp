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

// Inline and handler commands are answered on the calling thread; a task command runs on
// a thread of its own and answers when it ends.
enum class Runs { Inline, Handler, Task };

using CommandFn = Answer (*)(Context&, Inputs&);

struct Command {
  std::string_view name;
  Runs runs;
  CommandFn run;
};

// The commands of the application, in byte order of their names.
std::span<const Command> command_index();

// Takes the call when `index` has its name: answers it (inline and handler commands) or
// hands it to a task that will, and returns true. Otherwise leaves the call untouched,
// unanswered, and returns false.
bool dispatch(std::span<const Command> index, Context& context, Call& call);

// `dispatch` over the application's own index.
bool command_dispatcher(Context& context, Call& call);

// What the framework does with a call from the page: the command layer first, then the
// not-found error for a name it did not take.
void invoke(Context& context, Call call);

}  // namespace korvanta::commands
