#pragma once
// Serves the view's built files to the web views under plivon://app/ — from the application itself,
// never a network server or file:// — each response carrying the content security policy.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace plivon::desktop {

void register_ui_scheme(WebKitWebContext* context, const std::filesystem::path& ui_dir);

}  // namespace plivon::desktop
