#pragma once
// The menu bar of a window: "Plivon" (About, Quit Plivon), "Edit" acting on the window's web
// content, and "Window". Only "Quit Plivon" has an accelerator (Ctrl+Q): the view handles Ctrl+Z, Y,
// S, O and N itself, and a GTK accelerator would take those keys before the page sees them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace plivon::desktop {

GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, std::function<void()> quit);

}  // namespace plivon::desktop
