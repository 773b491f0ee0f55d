#pragma once
// The page's commands: window.webkit.messageHandlers.plivon.postMessage({command, argsJson}) resolves
// with the command's result as compact JSON text, or rejects with the error text. Every message is
// answered. Commands that wait (dialogs, the network) run on a thread of their own and answer later;
// all others run on the main thread. `argsJson` is the arguments as JSON text; an object `args` is
// read in its place.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "core/dispatch.hpp"

namespace plivon::desktop {

// The name of the message handler, and of the one command the desktop answers itself: the view's
// top strip starts a window move with it, which a page cannot do on its own.
inline constexpr const char* kMessageHandler = "plivon";
inline constexpr const char* kStartWindowDrag = "start_window_drag";

struct PageCommandTarget {
    std::shared_ptr<Dispatcher> dispatcher;
    std::function<void(WebKitWebView*)> start_window_drag;
};

void attach_page_commands(WebKitUserContentManager* content, WebKitWebView* view, PageCommandTarget target);

}  // namespace plivon::desktop
