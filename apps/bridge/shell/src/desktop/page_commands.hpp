#pragma once
// The page's commands: window.webkit.messageHandlers.plivon.postMessage({command, argsJson}) resolves
// with the command's result as compact JSON text, or rejects with the error text. Every message is
// answered. Commands that wait (dialogs, the network) run on a thread of their own and answer later;
// all others run on the main thread. `argsJson` is the arguments as JSON text; an object `args` is
// read in its place.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatch.hpp"
#include "result.hpp"

namespace plivon::desktop {

// The name of the message handler, and of the commands the desktop answers itself because they
// concern the page's own window: the view's top strip starts a window move, which a page cannot do
// on its own; and the page names the events it listens to, {"events": ["route:levels", ...]}, so
// that pictures it does not show are not sent to it.
inline constexpr const char* kMessageHandler = "plivon";
inline constexpr const char* kStartWindowDrag = "start_window_drag";
inline constexpr const char* kListenEvents = "listen_events";

struct PageCommandTarget {
    std::shared_ptr<Dispatcher> dispatcher;
    std::function<void(WebKitWebView*)> start_window_drag;
    std::function<void(WebKitWebView*, std::vector<std::string>)> listen_events;
};

// The event names of a listen_events call's arguments (JSON text), or what is wrong with them.
Result<std::vector<std::string>> listened_events(std::string_view args_json);

void attach_page_commands(WebKitUserContentManager* content, WebKitWebView* view, PageCommandTarget target);

}  // namespace plivon::desktop
