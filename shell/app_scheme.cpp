#include "app_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "app_routes.hpp"
#include "assets.hpp"
#include "glib_ptr.hpp"

namespace korvanta::shell {
namespace {

// Answers a request with a "not found" failure, the view's equivalent of a 404.
void fail_request(WebKitURISchemeRequest* request, const char* uri) {
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void handle_app_request(WebKitURISchemeRequest* request, gpointer /*user_data*/) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = nullptr;
  // A null URI or a URI from another origin leaves `asset` null and ends in fail_request. A null
  // path counts as empty, which asset_key maps to "/index.html".
  if (uri != nullptr && is_app_uri(uri)) {
    asset = find_asset(embedded_assets(), path != nullptr ? path : "");
  }
  // A failed decompression is answered as not found, the same as a missing asset.
  std::optional<std::string> body = asset != nullptr ? decompress(*asset) : std::nullopt;
  if (!body) {
    fail_request(request, uri != nullptr ? uri : "");
    return;
  }

  const auto length = static_cast<gint64>(body->size());
  // g_bytes_new copies the data, so the stream no longer depends on `body`.
  GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The view is copied into a std::string so a NUL-terminated C string can be passed. The same is
  // done for the policy below.
  const std::string content_type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The handler keeps no state, so no user data and no destroy function are passed.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_app_request, nullptr,
                                         nullptr);
}

}  // namespace korvanta::shell
