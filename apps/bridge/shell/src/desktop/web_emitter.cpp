#include "desktop/web_emitter.hpp"

#include "desktop/main_thread.hpp"

namespace plivon::desktop {

namespace {

// Constant script; `name` and `payload` are the call's arguments.
constexpr const char* kEmitBody =
    "if (typeof window.__plivonEmit === 'function') window.__plivonEmit(name, payload);";

}  // namespace

void WebViewEmitter::emit(std::string_view name, std::string payload) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::string(name), std::move(payload));
        // One pending hand-over carries every event queued before it runs, in order.
        if (scheduled_) return;
        scheduled_ = true;
    }
    post_to_main([this] { deliver(); });
}

void WebViewEmitter::deliver() {
    std::deque<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        scheduled_ = false;
    }
    const std::vector<WebKitWebView*> views = views_();
    for (const auto& [name, payload] : batch) {
        // GVariant strings must be UTF-8; payloads already replace bad bytes, so this only guards.
        if (!g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) continue;
        for (WebKitWebView* view : views) {
            GVariantDict args;
            g_variant_dict_init(&args, nullptr);
            g_variant_dict_insert_value(&args, "name", g_variant_new_string(name.c_str()));
            g_variant_dict_insert_value(&args, "payload", g_variant_new_string(payload.c_str()));
            webkit_web_view_call_async_javascript_function(view, kEmitBody, -1, g_variant_dict_end(&args), nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
        }
    }
}

}  // namespace plivon::desktop
