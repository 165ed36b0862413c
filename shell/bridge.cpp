#include "bridge.hpp"

#include <gio/gio.h>
#include <jsc/jsc.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "app_routes.hpp"
#include "bridge_message.hpp"
#include "glib_ptr.hpp"
#include "korvanta/commands/registry.hpp"
#include "korvanta/json/writer.hpp"
#include "korvanta/version.hpp"
#include "main_thread.hpp"
#include "plugins/acl.hpp"
#include "plugins/opener_rules.hpp"

namespace korvanta::shell {
namespace {

using commands::Answer;
using commands::Call;

constexpr std::string_view kHandlerName = "korvanta";
constexpr std::string_view kUpdatesUnavailable = "Updates are not available in this build.";
constexpr std::string_view kForeignPage = "Commands are accepted only from Korvanta's own page.";

// One reply that the page waits for. Created and finished on the main thread; holds its
// own references to the reply and to the page's script context.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }

  void finish(const Answer& answer) {
    if (answer.ok) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(js_, answer.body.c_str()));
      webkit_script_message_reply_return_value(reply_, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_, answer.body.c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

// A resolver that may be called on any thread and answers the page on the main thread.
commands::Resolver main_thread_resolver(PendingReply* pending) {
  return [pending](Answer answer) {
    run_on_main_thread([pending, answer = std::move(answer)] {
      pending->finish(answer);
      delete pending;
    });
  };
}

// Prints the start-up probe's line for the first message, when asked to.
void probe_first_command(std::string_view name) {
  static bool seen = false;
  if (seen) return;
  seen = true;
  const char* probe = g_getenv("KORVANTA_STARTUP_PROBE");
  if (probe == nullptr || std::string_view(probe) != "1") return;
  std::fprintf(stderr, "[startup] first command %.*s\n", static_cast<int>(name.size()),
               name.data());
  std::fflush(stderr);
}

std::string json_text(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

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

std::string missing_arg(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

Answer launch_uri(const char* uri) {
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return Answer::failure(error->message);
  }
  return Answer::success("null");
}

// ---- Plugin operations

Answer open_url(const std::string& name, const json::Value& args) {
  const std::string* url = text_arg(args, "url");
  if (url == nullptr) return Answer::failure(missing_arg(name, "url"));
  const auto with = optional_text_arg(args, "with");
  // Only the system's default handler is used: a program named by the page is refused.
  if (with || !url_allowed(*url)) return Answer::failure(url_refusal(*url, with));
  return launch_uri(url->c_str());
}

Answer open_path(const std::string& name, const json::Value& args, commands::Context& context) {
  const std::string* path = text_arg(args, "path");
  if (path == nullptr) return Answer::failure(missing_arg(name, "path"));
  const auto with = optional_text_arg(args, "with");
  if (with) return Answer::failure(path_refusal(*path, with));
  auto downloads = context.app.downloads_dir();
  if (!downloads) return Answer::failure(path_refusal(*path, with));
  const auto resolved = report_path_allowed(*path, *downloads);
  if (!resolved) return Answer::failure(path_refusal(*path, with));
  GMallocPtr<char> uri(g_filename_to_uri(resolved->c_str(), nullptr, nullptr));
  if (!uri) return Answer::failure(path_refusal(*path, with));
  return launch_uri(uri.get());
}

Answer listen(const std::string& name, const json::Value& args, EventHub& events) {
  const std::string* event = text_arg(args, "event");
  if (event == nullptr) return Answer::failure(missing_arg(name, "event"));
  const json::Value* handler = args.find("handler");
  std::int64_t id = 0;
  if (handler == nullptr || !handler->get_int64(id) || id < 0) {
    return Answer::failure(missing_arg(name, "handler"));
  }
  std::string reply;
  json::write_integer(reply, events.listen(*event, static_cast<std::uint64_t>(id)));
  return Answer::success(std::move(reply));
}

Answer unlisten(const std::string& name, const json::Value& args, EventHub& events) {
  const std::string* event = text_arg(args, "event");
  if (event == nullptr) return Answer::failure(missing_arg(name, "event"));
  const json::Value* event_id = args.find("eventId");
  std::int64_t id = 0;
  if (event_id == nullptr || !event_id->get_int64(id)) {
    return Answer::failure(missing_arg(name, "eventId"));
  }
  events.unlisten(*event, id);
  return Answer::success("null");
}

Answer close_resource(const std::string& name, const json::Value& args) {
  const json::Value* rid = args.find("rid");
  std::int64_t id = 0;
  if (rid == nullptr || !rid->get_int64(id)) return Answer::failure(missing_arg(name, "rid"));
  // No operation hands out resources yet, so every id is unknown.
  return Answer::failure("resource id " + std::to_string(id) + " is invalid");
}

// The open-file dialog: answered when the user chooses or cancels.
struct DialogCall {
  Call call;
  bool multiple = false;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogCall> pending(static_cast<DialogCall*>(data));
  std::string reply = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    if (files != nullptr) {
      if (pending->multiple) {
        reply = "[";
        for (GSList* item = files; item != nullptr; item = item->next) {
          if (item != files) reply += ',';
          json::write_string(reply, static_cast<const char*>(item->data));
        }
        reply += ']';
      } else {
        reply = json_text(static_cast<const char*>(files->data));
      }
      g_slist_free_full(files, g_free);
    }
  }
  pending->call.answer(Answer::success(std::move(reply)));
  g_object_unref(dialog);
}

void open_dialog(Call call, const json::Value& args, GtkWindow* window) {
  static const json::Value kNoOptions = json::Value(json::Value::Object{});
  const json::Value* found = args.find("options");
  const json::Value& options = found != nullptr && found->is_object() ? *found : kNoOptions;

  const bool directory = bool_arg(options, "directory");
  const bool multiple = bool_arg(options, "multiple");
  const auto title = optional_text_arg(options, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title ? title->c_str() : nullptr, window,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  if (const auto start = optional_text_arg(options, "defaultPath")) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
  }

  const json::Value* filters = options.find("filters");
  if (!directory && filters != nullptr && filters->is_array()) {
    for (const json::Value& filter : *filters->as_array()) {
      const std::string* filter_name = text_arg(filter, "name");
      const json::Value* extensions = filter.find("extensions");
      if (extensions == nullptr || !extensions->is_array()) continue;
      GtkFileFilter* file_filter = gtk_file_filter_new();  // floating; the chooser sinks it
      if (filter_name != nullptr) gtk_file_filter_set_name(file_filter, filter_name->c_str());
      for (const json::Value& extension : *extensions->as_array()) {
        if (const std::string* text = extension.as_string()) {
          gtk_file_filter_add_pattern(file_filter, ("*." + *text).c_str());
        }
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
    }
  }

  auto* pending = new DialogCall{std::move(call), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void run_plugin(BridgeHost& host, Call call, const json::Value& args) {
  const std::string& name = call.name();
  if (!plugin_command_granted(name)) {
    call.answer(Answer::failure(acl_refusal(name)));
  } else if (name == "plugin:app|version") {
    call.answer(Answer::success(json_text(kAppVersion)));
  } else if (name == "plugin:event|listen") {
    call.answer(listen(name, args, *host.events));
  } else if (name == "plugin:event|unlisten") {
    call.answer(unlisten(name, args, *host.events));
  } else if (name == "plugin:opener|open_url") {
    call.answer(open_url(name, args));
  } else if (name == "plugin:opener|open_path") {
    call.answer(open_path(name, args, *host.context));
  } else if (name == "plugin:dialog|open") {
    open_dialog(std::move(call), args, host.window);
  } else if (name == "plugin:process|restart") {
    call.answer(Answer::success("null"));
    host.restart();
  } else if (name == "plugin:resources|close") {
    call.answer(close_resource(name, args));
  } else if (name == "plugin:updater|check" || name == "plugin:updater|download_and_install") {
    call.answer(Answer::failure(std::string(kUpdatesUnavailable)));
  } else {
    call.answer(Answer::failure(acl_refusal(name)));
  }
}

// Whether a message comes from the application's own page in the window "main".
bool from_own_page(const BridgeHost& host) {
  const char* uri = webkit_web_view_get_uri(host.view);
  return uri != nullptr && is_app_uri(uri) &&
         gtk_widget_get_toplevel(GTK_WIDGET(host.view)) == GTK_WIDGET(host.window);
}

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  BridgeHost& host = *static_cast<BridgeHost*>(data);
  // The reply value is built in the message's own script context.
  auto* pending = new PendingReply(reply, jsc_value_get_context(value));

  std::string text;
  if (jsc_value_is_string(value)) {
    GMallocPtr<char> raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  auto message = parse_bridge_message(text);
  probe_first_command(message ? message->cmd : std::string_view());

  Call call(message ? message->cmd : std::string(), message ? message->args_json : "{}",
            main_thread_resolver(pending));
  if (!message) {
    call.answer(Answer::failure(message.error()));
  } else if (!from_own_page(host)) {
    call.answer(Answer::failure(std::string(kForeignPage)));
  } else if (is_plugin_command(message->cmd)) {
    run_plugin(host, std::move(call), message->args);
  } else {
    commands::invoke(*host.context, std::move(call));
  }
  return TRUE;
}

}  // namespace

WebKitUserContentManager* new_bridge_content_manager(BridgeHost& host) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string name(kHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                          nullptr);
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &host);
  return manager;
}

}  // namespace korvanta::shell
