#pragma once
// Engine events (and anything else the shell announces) into the web views. emit() may be called
// from any thread; delivery happens on the main thread, in order, by calling the page's
// window.__plivonEmit(name, payload) with both passed as arguments, never spliced into script text.
// A picture of the moment goes only to the pages that listen to it (see event_audience.hpp).
// The next batch goes to the pages only once they have run the previous one: what arrives meanwhile
// waits here, where frames and levels give way to newer ones of the same subject, rather than in
// WebKit's message queue to a page that has fallen behind, which nothing would bound.
#include <webkit2/webkit2.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/forwarder.hpp"
#include "desktop/event_audience.hpp"
#include "desktop/event_queue.hpp"

namespace plivon::desktop {

class WebViewEmitter final : public EventEmitter {
public:
    // `views` is read on the main thread at each delivery: the views open at that moment.
    explicit WebViewEmitter(std::function<std::vector<WebKitWebView*>()> views) : views_(std::move(views)) {}

    void emit(std::string_view name, std::string payload) override;
    void emit_latest(std::string_view name, std::uint32_t subject, std::string payload) override;

    // Main thread: the page in `view` listens to these events; a new document there, or the view
    // gone, is forgotten.
    void listen(WebKitWebView* view, std::vector<std::string> names) { audience_.listen(view, std::move(names)); }
    void forget(WebKitWebView* view) { audience_.forget(view); }

private:
    // After queueing: one pending hand-over carries every event queued before it runs.
    void schedule(std::unique_lock<std::mutex> lock);
    // Main thread: hands the waiting events to the pages, or ends the hand-over when none wait.
    void deliver();
    // Main thread: calls each page that takes an event of the batch; the number of calls running.
    int send(const std::vector<QueuedEvent>& batch, const std::vector<WebKitWebView*>& views);
    static void on_run(GObject* view, GAsyncResult* result, gpointer self);

    std::function<std::vector<WebKitWebView*>()> views_;
    std::mutex mutex_;
    EventQueue queue_;
    bool scheduled_ = false;  // a delivery is posted, or a batch is still running in the pages
    int in_flight_ = 0;       // main thread: calls of the current batch not yet run
    EventAudience audience_;  // main thread
};

}  // namespace plivon::desktop
