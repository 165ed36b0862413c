/*
 * Answering takes the resolver out with std::exchange before calling it. A second answer, or the
 * destructor after an answer, therefore finds none and does nothing.
 */
#include "korvanta/commands/call.hpp"

#include <utility>

namespace korvanta::commands {

Call::~Call() {
  if (resolver_) answer(Answer::failure("Command " + name_ + " ended without an answer"));
}

void Call::answer(Answer answer) {
  Resolver resolver = std::exchange(resolver_, nullptr);
  if (resolver) resolver(std::move(answer));
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace korvanta::commands
