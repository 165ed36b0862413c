#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace korvanta::shell {

// Registers the app:// scheme on `context`: secure and CORS-enabled (Vite emits
// `<script type="module" crossorigin>`, which WebKit only runs from such a scheme), with
// requests answered from the files under `dist_dir`.
void register_app_scheme(WebKitWebContext* context, std::string dist_dir);

}  // namespace korvanta::shell
