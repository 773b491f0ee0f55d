#pragma once
// Engine events (and anything else the shell announces) into every web view. emit() may be called
// from any thread; delivery happens on the main thread, in order, by calling the page's
// window.__plivonEmit(name, payload) with both passed as arguments, never spliced into script text.
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/forwarder.hpp"

namespace plivon::desktop {

class WebViewEmitter final : public EventEmitter {
public:
    // `views` is read on the main thread at each delivery: the views open at that moment.
    explicit WebViewEmitter(std::function<std::vector<WebKitWebView*>()> views) : views_(std::move(views)) {}

    void emit(std::string_view name, std::string payload) override;

private:
    void deliver();

    std::function<std::vector<WebKitWebView*>()> views_;
    std::mutex mutex_;
    std::deque<std::pair<std::string, std::string>> queue_;
    bool scheduled_ = false;
};

}  // namespace plivon::desktop
