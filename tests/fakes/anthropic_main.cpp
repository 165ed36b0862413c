// The fake Anthropic API as a program of its own, for the end-to-end tests of the real
// executable:
//
//   korvanta_fake_anthropic KEY [REPLY_FILE]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves until SIGTERM or
// SIGINT. It accepts only KEY (any other key gets a 401) and answers the valid suggestions
// by default. REPLY_FILE is a control file (see ControlFile): the kind of reply that every
// request gets from then on, one of valid, max-tokens, refusal, non-text-first,
// unreadable-text, error-401, error-403, error-404, error-429, error-503, error-529,
// html-500, html-502; empty is valid.

#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "fakes/anthropic_server.hpp"
#include "fakes/program.hpp"

namespace {

using korvanta::fakes::AnthropicReply;

std::optional<AnthropicReply> reply_named(const std::string& text) {
  static const std::map<std::string, AnthropicReply> kReplies{
      {"valid", AnthropicReply::Valid},
      {"max-tokens", AnthropicReply::MaxTokens},
      {"refusal", AnthropicReply::Refusal},
      {"non-text-first", AnthropicReply::NonTextFirst},
      {"unreadable-text", AnthropicReply::UnreadableText},
      {"error-401", AnthropicReply::Error401},
      {"error-403", AnthropicReply::Error403},
      {"error-404", AnthropicReply::Error404},
      {"error-429", AnthropicReply::Error429},
      {"error-503", AnthropicReply::Error503},
      {"error-529", AnthropicReply::Error529},
      {"html-500", AnthropicReply::Html500},
      {"html-502", AnthropicReply::Html502},
  };
  std::istringstream words(text);
  std::string name = "valid";
  words >> name;
  const auto found = kReplies.find(name);
  if (found == kReplies.end()) return std::nullopt;
  return found->second;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: korvanta_fake_anthropic KEY [REPLY_FILE]\n";
    return 2;
  }
  std::optional<korvanta::fakes::ControlFile> reply_file;
  if (argc == 3) reply_file.emplace(argv[2]);

  const sigset_t stop_signals = korvanta::fakes::block_stop_signals();
  korvanta::fakes::AnthropicServer server(argv[1]);
  std::cout << server.origin() << std::endl;

  korvanta::fakes::serve_until_stopped(stop_signals, [&] {
    if (!reply_file) return;
    reply_file->poll([&](const std::string& text) {
      const auto kind = reply_named(text);
      if (kind) server.set_default_reply(*kind);
      return kind.has_value();
    });
  });
  return 0;
}
