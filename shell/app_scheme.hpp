#pragma once

#include <webkit2/webkit2.h>

namespace korvanta::shell {

// Registers the app:// scheme on `context`: secure and CORS-enabled (the page's module
// script is loaded with `crossorigin`, which WebKit only runs from such a scheme), with
// requests answered from the embedded front end and the content-security policy.
void register_app_scheme(WebKitWebContext* context);

}  // namespace korvanta::shell
