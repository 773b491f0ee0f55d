#include "desktop/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace plivon::desktop {

namespace {
std::atomic<std::thread::id> main_thread_id;
}

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    // Always through the loop, never g_main_context_invoke: that runs the function on the calling
    // thread whenever no thread owns the default context, which is the case while the main thread
    // builds the window before its loop starts and after the loop has ended. WebKit called from
    // the event forwarder then aborts the process.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace plivon::desktop
