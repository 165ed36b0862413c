/*
 * Carries out the plugin operations the page may call. run_plugin checks the name against the
 * grant list, then dispatches to a handler that reads its arguments from the page's JSON object
 * and answers the call; an absent or mistyped argument is answered with a "missing required key"
 * failure. The file dialog and both updater operations take the call over and answer it later, the
 * updater ones from a task the host runs on another thread.
 */
#include "plugins/plugins.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "korvanta/json/writer.hpp"
#include "korvanta/version.hpp"
#include "plugins/acl.hpp"
#include "plugins/opener_rules.hpp"

namespace korvanta::shell {
namespace {

using commands::Answer;

// Null when the key is absent or its value is not a string, so both cases read as missing.
const std::string* text_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  return value != nullptr ? value->as_string() : nullptr;
}

std::optional<std::string> optional_text_arg(const json::Value& args, std::string_view key) {
  const std::string* text = text_arg(args, key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

bool bool_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  const bool* flag = value != nullptr ? value->as_bool() : nullptr;
  return flag != nullptr && *flag;
}

// None when the key is absent or get_int64 does not accept the value.
std::optional<std::int64_t> integer_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  std::int64_t out = 0;
  if (value == nullptr || !value->get_int64(out)) return std::nullopt;
  return out;
}

Answer missing(std::string_view command, std::string_view key) {
  return Answer::failure("command " + std::string(command) + " missing required key " +
                         std::string(key));
}

Answer done(const Result<void, std::string>& outcome) {
  if (!outcome) return Answer::failure(outcome.error());
  return Answer::success("null");
}

Answer version() {
  std::string reply;
  // Written as a JSON string, quotes included, since an answer's payload is JSON text like the
  // "null" of the other answers.
  json::write_string(reply, kAppVersion);
  return Answer::success(std::move(reply));
}

Answer listen(PluginHost& host, const std::string& name, const json::Value& args) {
  const std::string* event = text_arg(args, "event");
  if (event == nullptr) return missing(name, "event");
  const auto handler = integer_arg(args, "handler");
  // A negative handler is refused before the cast, where -1 would otherwise become
  // 18446744073709551615.
  if (!handler || *handler < 0) return missing(name, "handler");
  std::string reply;
  json::write_integer(reply,
                      host.subscriptions().listen(*event, static_cast<std::uint64_t>(*handler)));
  return Answer::success(std::move(reply));
}

Answer unlisten(PluginHost& host, const std::string& name, const json::Value& args) {
  const std::string* event = text_arg(args, "event");
  if (event == nullptr) return missing(name, "event");
  const auto event_id = integer_arg(args, "eventId");
  if (!event_id) return missing(name, "eventId");
  // The call is answered with null without looking at what unlisten did.
  host.subscriptions().unlisten(*event, *event_id);
  return Answer::success("null");
}

Answer open_url(PluginHost& host, const std::string& name, const json::Value& args) {
  const std::string* url = text_arg(args, "url");
  if (url == nullptr) return missing(name, "url");
  // Only the system's default handler is used: a program named by the caller is refused.
  const auto with = optional_text_arg(args, "with");
  // Naming a program refuses the call even for an address that url_allowed accepts; the refusal
  // repeats the program's name.
  if (with || !url_allowed(*url)) return Answer::failure(url_refusal(*url, with));
  return done(host.open_url(*url));
}

Answer open_path(PluginHost& host, const std::string& name, const json::Value& args) {
  const std::string* path = text_arg(args, "path");
  if (path == nullptr) return missing(name, "path");
  const auto with = optional_text_arg(args, "with");
  if (with) return Answer::failure(path_refusal(*path, with));
  const auto downloads = host.downloads_dir();
  const auto resolved =
      downloads ? report_path_allowed(*path, *downloads) : std::optional<std::filesystem::path>();
  // A Downloads folder that cannot be found gives the same refusal as a path outside it.
  if (!resolved) return Answer::failure(path_refusal(*path, with));
  // The resolved path is opened, not the page's text, so the file that was checked is the file
  // that is opened.
  return done(host.open_path(*resolved));
}

FileDialogOptions dialog_options(const json::Value& args) {
  FileDialogOptions options;
  const json::Value* given = args.find("options");
  // Absent or non-object options, and absent or non-array filters, leave the defaults: a single
  // file, not a folder, no filters.
  if (given == nullptr || !given->is_object()) return options;
  options.multiple = bool_arg(*given, "multiple");
  options.directory = bool_arg(*given, "directory");
  const json::Value* filters = given->find("filters");
  if (filters == nullptr || !filters->is_array()) return options;
  for (const json::Value& filter : *filters->as_array()) {
    // A filter without a string name keeps an empty name and extensions that are not strings are
    // skipped; the filter is kept even when no extension remains.
    FileFilter out;
    if (const std::string* filter_name = text_arg(filter, "name")) out.name = *filter_name;
    const json::Value* extensions = filter.find("extensions");
    if (extensions != nullptr && extensions->is_array()) {
      for (const json::Value& extension : *extensions->as_array()) {
        if (const std::string* text = extension.as_string()) out.extensions.push_back(*text);
      }
    }
    options.filters.push_back(std::move(out));
  }
  return options;
}

Answer close_resource(PluginHost& host, const std::string& name, const json::Value& args) {
  const auto rid = integer_arg(args, "rid");
  if (!rid) return missing(name, "rid");
  // Only the updater hands out resources: its offers.
  Updates* updates = host.updates();
  // With no updater every rid is invalid; otherwise the updater's close says whether it held an
  // offer under that id.
  if (updates == nullptr || !updates->close(*rid)) {
    return Answer::failure("resource id " + std::to_string(*rid) + " is invalid");
  }
  return Answer::success("null");
}

// Asks the update feed on a thread of its own; the page's time limit, in milliseconds,
// bounds the request.
void check_for_update(PluginHost& host, commands::Call call, const json::Value& args) {
  Updates* updates = host.updates();
  if (updates == nullptr) {
    call.answer(Answer::failure(std::string(kUpdatesUnavailable)));
    return;
  }
  const auto given = integer_arg(args, "timeout");
  // An absent, zero or negative timeout falls back to update::kCheckTimeout; 5000 gives five
  // seconds.
  const std::chrono::milliseconds timeout =
      given && *given > 0 ? std::chrono::milliseconds(*given) : update::kCheckTimeout;
  // The shared pointer keeps the task copyable, as std::function requires, while the call is moved
  // into it and answered once the check returns.
  auto pending = std::make_shared<commands::Call>(std::move(call));
  host.spawn([updates, pending, timeout] {
    auto reply = updates->check(timeout);
    pending->answer(reply ? Answer::success(std::move(*reply))
                          : Answer::failure(std::move(reply).error()));
  });
}

// Downloads and installs a held offer on a thread of its own, reporting the download on
// the page's channel, which is ended before the call is answered.
void download_and_install(PluginHost& host, commands::Call call, const json::Value& args) {
  const std::string name = call.name();
  Updates* updates = host.updates();
  if (updates == nullptr) {
    call.answer(Answer::failure(std::string(kUpdatesUnavailable)));
    return;
  }
  const std::string* channel_text = text_arg(args, "onEvent");
  // An onEvent text that read_channel cannot read is answered as if the key were missing.
  const auto channel = channel_text != nullptr ? read_channel(*channel_text) : std::nullopt;
  if (!channel) {
    call.answer(missing(name, "onEvent"));
    return;
  }
  const auto rid = integer_arg(args, "rid");
  if (!rid) {
    call.answer(missing(name, "rid"));
    return;
  }
  auto pending = std::make_shared<commands::Call>(std::move(call));
  host.spawn([updates, pending, rid = *rid,
              channel = std::make_shared<PageChannel>(host.page_callbacks(), *channel)] {
    auto installed = updates->install(rid, [&channel](const update::DownloadEvent& event) {
      channel->send(update::download_event_json(event));
    });
    channel->end();
    pending->answer(installed ? Answer::success("null")
                              : Answer::failure(std::move(installed).error()));
  });
}

}  // namespace

void run_plugin(PluginHost& host, commands::Call call, const json::Value& args) {
  // Copied because several branches move the call away.
  const std::string name = call.name();
  // The grant list is checked before any dispatch, so an ungranted name never reaches a handler.
  if (!plugin_command_granted(name)) {
    call.answer(Answer::failure(acl_refusal(name)));
  } else if (name == "plugin:app|version") {
    call.answer(version());
  } else if (name == "plugin:event|listen") {
    call.answer(listen(host, name, args));
  } else if (name == "plugin:event|unlisten") {
    call.answer(unlisten(host, name, args));
  } else if (name == "plugin:opener|open_url") {
    call.answer(open_url(host, name, args));
  } else if (name == "plugin:opener|open_path") {
    call.answer(open_path(host, name, args));
  } else if (name == "plugin:dialog|open") {
    host.choose_file(dialog_options(args), std::move(call));
  } else if (name == "plugin:process|restart") {
    // The answer goes out first because restart ends the application, leaving no later moment to
    // answer.
    call.answer(Answer::success("null"));
    host.restart();
  } else if (name == "plugin:resources|close") {
    call.answer(close_resource(host, name, args));
  } else if (name == "plugin:updater|check") {
    check_for_update(host, std::move(call), args);
  } else if (name == "plugin:updater|download_and_install") {
    download_and_install(host, std::move(call), args);
  } else {
    // Reached only by a granted name that has no branch here; it gets the same refusal as an
    // ungranted one.
    call.answer(Answer::failure(acl_refusal(name)));
  }
}

}  // namespace korvanta::shell
