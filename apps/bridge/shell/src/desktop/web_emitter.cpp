#include "desktop/web_emitter.hpp"

#include "desktop/main_thread.hpp"

namespace plivon::desktop {

namespace {

// Constant script; `name` and `payload` are the call's arguments.
constexpr const char* kEmitBody =
    "if (typeof window.__plivonEmit === 'function') window.__plivonEmit(name, payload);";

}  // namespace

void WebViewEmitter::emit(std::string_view name, std::string payload) {
    std::unique_lock lock(mutex_);
    queue_.push(name, std::move(payload));
    schedule(std::move(lock));
}

void WebViewEmitter::emit_latest(std::string_view name, std::uint32_t subject, std::string payload) {
    std::unique_lock lock(mutex_);
    queue_.push_latest(name, subject, std::move(payload));
    schedule(std::move(lock));
}

void WebViewEmitter::schedule(std::unique_lock<std::mutex> lock) {
    if (scheduled_) return;
    scheduled_ = true;
    lock.unlock();
    post_to_main([this] { deliver(); });
}

void WebViewEmitter::deliver() {
    // A batch no page takes (every view closed, or pictures nobody shows) leaves nothing to call
    // back: take what came meanwhile at once, or it would wait for the next event, which with the
    // engine stopped may never come.
    for (;;) {
        std::vector<QueuedEvent> batch;
        {
            std::lock_guard lock(mutex_);
            batch = queue_.take();
            if (batch.empty()) {
                scheduled_ = false;
                return;
            }
        }
        if (send(batch, views_()) > 0) return;
    }
}

int WebViewEmitter::send(const std::vector<QueuedEvent>& batch, const std::vector<WebKitWebView*>& views) {
    std::vector<WebKitWebView*> to;
    for (const QueuedEvent& event : batch) {
        to.clear();
        for (WebKitWebView* view : views)
            if (!event.picture || audience_.wants_picture(view, event.name)) to.push_back(view);
        if (to.empty()) continue;
        // GVariant strings must be UTF-8; payloads already replace bad bytes, so this only guards.
        if (!g_utf8_validate(event.payload.data(), static_cast<gssize>(event.payload.size()), nullptr)) continue;
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert_value(&dict, "name", g_variant_new_string(event.name.c_str()));
        g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(event.payload.c_str()));
        // The call takes its own reference without sinking the floating one: ours is sunk here and
        // dropped once every view has it, or each event's payload would stay allocated for ever.
        GVariant* args = g_variant_ref_sink(g_variant_dict_end(&dict));
        for (WebKitWebView* view : to) {
            ++in_flight_;
            webkit_web_view_call_async_javascript_function(view, kEmitBody, -1, args, nullptr, nullptr, nullptr,
                                                           on_run, this);
        }
        g_variant_unref(args);
    }
    return in_flight_;
}

void WebViewEmitter::on_run(GObject* view, GAsyncResult* result, gpointer self) {
    // A page that was closed or crashed answers with an error; either way the call is over.
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    auto* emitter = static_cast<WebViewEmitter*>(self);
    if (--emitter->in_flight_ == 0) emitter->deliver();
}

}  // namespace plivon::desktop
