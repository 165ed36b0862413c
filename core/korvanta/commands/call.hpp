#pragma once

// One call of the page: a command name, its JSON arguments and the means to answer it.
// A call is answered exactly once: answering hands the resolver over, and a call that is
// destroyed while still unanswered answers with an error rather than leaving the page
// waiting.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korvanta::commands {

// `ok`: `body` is the reply as JSON text. Otherwise `body` is the error's text, which the
// page shows unchanged.
struct Answer {
  bool ok = true;
  std::string body;

  static Answer success(std::string json) { return {true, std::move(json)}; }
  static Answer failure(std::string text) { return {false, std::move(text)}; }
};

using Resolver = std::function<void(Answer)>;

class Call {
 public:
  Call(std::string name, std::string args, Resolver resolver)
      : name_(std::move(name)), args_(std::move(args)), resolver_(std::move(resolver)) {}
  Call(Call&& other) noexcept
      : name_(std::move(other.name_)),
        args_(std::move(other.args_)),
        resolver_(std::exchange(other.resolver_, nullptr)) {}
  Call& operator=(Call&&) = delete;
  Call(const Call&) = delete;
  ~Call();

  const std::string& name() const { return name_; }
  // The arguments as the page sent them: a JSON object whose keys are camelCase.
  const std::string& args() const { return args_; }

  bool answered() const { return !resolver_; }
  // Answers the call; a second answer is ignored.
  void answer(Answer answer);

 private:
  std::string name_;
  std::string args_;
  Resolver resolver_;
};

// The framework's refusal of a name that no command has.
std::string not_found_text(std::string_view name);

}  // namespace korvanta::commands
