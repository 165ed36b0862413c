/*
 * Parses each script message from the page and routes it to a refusal, to a plugin operation
 * through a per-message DesktopPluginHost, or to the command layer. Every route carries a Call
 * whose resolver may run on any thread. The resolver hands the answer to the main thread, where
 * PendingReply settles the page's promise and is deleted. The open-file dialog keeps its Call in a
 * heap DialogCall until GTK reports the choice.
 */
#include "bridge.hpp"

#include <gio/gio.h>
#include <jsc/jsc.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app_routes.hpp"
#include "bridge_message.hpp"
#include "glib_ptr.hpp"
#include "korvanta/commands/registry.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/json/writer.hpp"
#include "main_thread.hpp"
#include "plugins/acl.hpp"
#include "plugins/plugins.hpp"
#include "startup_probe.hpp"

namespace korvanta::shell {
namespace {

using commands::Answer;
using commands::Call;

constexpr std::string_view kHandlerName = "korvanta";
constexpr std::string_view kForeignPage = "Commands are accepted only from Korvanta's own page.";

// One reply that the page waits for. Created and finished on the main thread; holds its
// own references to the reply and to the page's script context.
class PendingReply {
 public:
  // Takes its own references so the reply and the script context stay alive after on_message
  // returns, until an answer arrives from whichever thread.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        command_(std::move(command)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }

  // Success resolves the promise with the body as a script string, and failure rejects it with the
  // body as the error message.
  void finish(const Answer& answer) {
    if (answer.ok) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(js_, answer.body.c_str()));
      webkit_script_message_reply_return_value(reply_, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_, answer.body.c_str());
    }
    probe_answered(command_);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::string command_;
};

// A resolver that may be called on any thread and answers the page on the main thread.
commands::Resolver main_thread_resolver(PendingReply* pending) {
  // The answer is moved into the main-thread closure. The first answer finishes and deletes the
  // PendingReply, so each Call must answer once.
  return [pending](Answer answer) {
    run_on_main_thread([pending, answer = std::move(answer)] {
      pending->finish(answer);
      delete pending;
    });
  };
}

// The desktop side of the plugin operations.
class DesktopPluginHost final : public PluginHost {
 public:
  explicit DesktopPluginHost(BridgeHost& host) : host_(host) {}

  Result<void, std::string> open_url(const std::string& url) override {
    return launch_uri(url.c_str());
  }

  Result<void, std::string> open_path(const std::filesystem::path& path) override {
    GError* raw_error = nullptr;
    // A path that GLib cannot turn into a file URI returns GLib's error text instead of launching
    // anything.
    GMallocPtr<char> uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
    if (!uri) {
      GErrorPtr error(raw_error);
      return unexpected(std::string(error->message));
    }
    return launch_uri(uri.get());
  }

  Result<std::filesystem::path, std::string> downloads_dir() override {
    return host_.context->app.downloads_dir();
  }

  void choose_file(const FileDialogOptions& options, Call call) override;

  void restart() override { host_.restart(); }

  Subscriptions& subscriptions() override { return host_.events->subscriptions(); }

  Updates* updates() override { return host_.updates; }

  void spawn(std::function<void()> task) override { host_.context->tasks.spawn(std::move(task)); }

  PageChannel::Sender page_callbacks() override {
    // Captures the hub pointer rather than this, because the DesktopPluginHost is a local of
    // on_message and may be gone when the sender runs.
    return [events = host_.events](std::uint64_t callback, std::string value_json) {
      events->call_page(callback, std::move(value_json));
    };
  }

 private:
  static Result<void, std::string> launch_uri(const char* uri) {
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw_error)) {
      GErrorPtr error(raw_error);
      return unexpected(std::string(error->message));
    }
    return {};
  }

  BridgeHost& host_;
};

// The open-file dialog: answered when the user chooses or cancels.
struct DialogCall {
  Call call;
  bool multiple = false;
};

// Builds JSON text for the page: cancel gives null, a single choice of /tmp/a gives "/tmp/a", and
// two choices in multiple mode give ["/tmp/a","/tmp/b"].
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the DialogCall so it is freed on every path out.
  std::unique_ptr<DialogCall> pending(static_cast<DialogCall*>(data));
  std::string reply = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    if (files != nullptr) {
      reply.clear();
      if (pending->multiple) reply += '[';
      for (GSList* item = files; item != nullptr; item = item->next) {
        if (item != files) reply += ',';
        json::write_string(reply, static_cast<const char*>(item->data));
        if (!pending->multiple) break;
      }
      if (pending->multiple) reply += ']';
      g_slist_free_full(files, g_free);
    }
  }
  pending->call.answer(Answer::success(std::move(reply)));
  // Releases the reference from gtk_file_chooser_native_new, since choose_file keeps no pointer to
  // the dialog.
  g_object_unref(dialog);
}

void DesktopPluginHost::choose_file(const FileDialogOptions& options, Call call) {
  // The dialog is transient for the main window. Directory mode picks folders and skips the
  // filters below.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, host_.window,
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  if (!options.directory) {
    for (const FileFilter& filter : options.filters) {
      GtkFileFilter* file_filter = gtk_file_filter_new();  // floating; the chooser sinks it
      gtk_file_filter_set_name(file_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
    }
  }
  // The response handler owns this from here on, and the Call answers only when the user chooses
  // or cancels.
  auto* pending = new DialogCall{std::move(call), options.multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Whether a message comes from the application's own page in the window "main".
bool from_own_page(const BridgeHost& host) {
  // Checked on every message: the view's current URI must be an app URI, and the view must still
  // sit inside the main window.
  const char* uri = webkit_web_view_get_uri(host.view);
  return uri != nullptr && is_app_uri(uri) &&
         gtk_widget_get_toplevel(GTK_WIDGET(host.view)) == GTK_WIDGET(host.window);
}

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  BridgeHost& host = *static_cast<BridgeHost*>(data);
  std::string text;
  // A non-string value leaves the text empty, and that empty text goes to the parser like any
  // other text.
  if (jsc_value_is_string(value)) {
    GMallocPtr<char> raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  auto message = parse_bridge_message(text);
  probe_first_command(message ? message->cmd : std::string_view());
  // The reply value is built in the message's own script context.
  auto* pending = new PendingReply(reply, jsc_value_get_context(value),
                                   message ? message->cmd : std::string());

  // A failed parse still yields a Call, with no command and {} as arguments, so the refusal below
  // goes through the resolver and frees the PendingReply.
  Call call(message ? message->cmd : std::string(), message ? message->args_json : "{}",
            main_thread_resolver(pending));
  if (!message) {
    call.answer(Answer::failure(message.error()));
  } else if (!from_own_page(host)) {
    call.answer(Answer::failure(std::string(kForeignPage)));
  } else if (is_plugin_command(message->cmd)) {
    DesktopPluginHost plugins(host);
    run_plugin(plugins, std::move(call), message->args);
  } else {
    commands::invoke(*host.context, std::move(call));
  }
  // TRUE tells WebKit the message is handled and its reply will come, possibly after this returns.
  return TRUE;
}

}  // namespace

// The signal detail limits on_message to the handler named korvanta, and &host stays its data. The
// caller owns the returned manager.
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
