#include "app_scheme.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_routes.hpp"
#include "glib_ptr.hpp"

namespace korvanta::shell {
namespace {

// Answers a request with a "not found" failure, the view's equivalent of a 404.
void fail_request(WebKitURISchemeRequest* request, const char* uri) {
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void handle_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& dist_dir = *static_cast<const std::string*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);

  std::optional<std::string> file;
  if (uri != nullptr && path != nullptr && is_app_uri(uri)) {
    file = resolve_app_path(path);
  }
  if (!file) {
    fail_request(request, uri != nullptr ? uri : "");
    return;
  }

  GMallocPtr<char> file_path(g_build_filename(dist_dir.c_str(), file->c_str(), nullptr));
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file_path.get(), &contents, &length, nullptr)) {
    fail_request(request, uri);
    return;
  }
  GBytesPtr bytes(g_bytes_new_take(contents, length));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const std::string mime_type(mime_type_for(*file));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length),
                                   mime_type.c_str());
}

void delete_dist_dir(gpointer user_data) { delete static_cast<std::string*>(user_data); }

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::string dist_dir) {
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The context owns the folder name from here on and frees it with delete_dist_dir.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_app_request,
                                         new std::string(std::move(dist_dir)), delete_dist_dir);
}

}  // namespace korvanta::shell
