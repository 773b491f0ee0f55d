#pragma once
// Engine events (and anything else the shell announces) into every web view. emit() may be called
// from any thread; delivery happens on the main thread, in order, by calling the page's
// window.__plivonEmit(name, payload) with both passed as arguments, never spliced into script text.
// Frames and levels waiting for delivery give way to newer ones of the same subject.
#include <webkit2/webkit2.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/forwarder.hpp"
#include "desktop/event_queue.hpp"

namespace plivon::desktop {

class WebViewEmitter final : public EventEmitter {
public:
    // `views` is read on the main thread at each delivery: the views open at that moment.
    explicit WebViewEmitter(std::function<std::vector<WebKitWebView*>()> views) : views_(std::move(views)) {}

    void emit(std::string_view name, std::string payload) override;
    void emit_latest(std::string_view name, std::uint32_t subject, std::string payload) override;

private:
    // After queueing: one pending hand-over carries every event queued before it runs.
    void schedule(std::unique_lock<std::mutex> lock);
    void deliver();

    std::function<std::vector<WebKitWebView*>()> views_;
    std::mutex mutex_;
    EventQueue queue_;
    bool scheduled_ = false;
};

}  // namespace plivon::desktop
