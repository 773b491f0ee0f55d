#include "desktop/page_commands.hpp"

#include <optional>
#include <string>
#include <thread>

#include "core/command_context.hpp"
#include "desktop/assets.hpp"
#include "desktop/main_thread.hpp"

namespace plivon::desktop {

namespace {

struct Connection {
    WebKitWebView* view;
    PageCommandTarget target;
};

// Holds the page's pending promise until the command's reply is ready.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    // Main thread only.
    void answer(const Reply& r) {
        if (r.ok) {
            JSCValue* text = jsc_value_new_string(context_, r.text.c_str());
            webkit_script_message_reply_return_value(reply_, text);
            g_object_unref(text);
        } else {
            webkit_script_message_reply_return_error_message(reply_, r.text.c_str());
        }
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

std::string string_property(JSCValue* object, const char* name, bool& present) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::string out;
    present = jsc_value_is_string(v);
    if (present) {
        char* s = jsc_value_to_string(v);
        out = s;
        g_free(s);
    }
    g_object_unref(v);
    return out;
}

// The arguments as JSON text. The page sends them as text already ("argsJson"): a string crosses
// into this process as one copy, where an object (a whole show's graph) is serialized member by
// member in the page and rebuilt here only to be written out as JSON again. An object "args" is
// still read; absent or null arguments are none. nullopt when they are neither (a function, a
// cycle, text that is not a string).
std::optional<std::string> args_json(JSCValue* message) {
    JSCValue* text = jsc_value_object_get_property(message, "argsJson");
    const bool given = !jsc_value_is_undefined(text);
    std::optional<std::string> out;
    if (given && jsc_value_is_string(text)) {
        char* s = jsc_value_to_string(text);
        out = s;
        g_free(s);
    }
    g_object_unref(text);
    if (given) return out;
    JSCValue* v = jsc_value_object_get_property(message, "args");
    out = "{}";
    if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
        char* json = jsc_value_to_json(v, 0);
        out = json != nullptr ? std::optional<std::string>(json) : std::nullopt;
        g_free(json);
    }
    g_object_unref(v);
    return out;
}

bool from_application_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string prefix = std::string(kUiScheme) + "://app/";
    return uri != nullptr && std::string_view(uri).starts_with(prefix);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& c = *static_cast<Connection*>(data);
    auto answer_now = [&](const Reply& r) { PendingReply(reply, jsc_value_get_context(message)).answer(r); };

    if (!from_application_page(c.view)) {
        answer_now(Reply::error("commands are only accepted from the application's own page"));
        return TRUE;
    }
    bool named = false;
    const std::string command = jsc_value_is_object(message) ? string_property(message, "command", named) : "";
    if (!named) {
        answer_now(Reply::error("a command message is an object {command: \"name\", args: {...}}"));
        return TRUE;
    }
    if (command == kStartWindowDrag) {
        c.target.start_window_drag(c.view);
        answer_now(Reply::value("null"));
        return TRUE;
    }
    std::optional<std::string> json_args = args_json(message);
    if (!json_args) {
        answer_now(Reply::error("invalid args for command `" + command + "`: not representable as JSON"));
        return TRUE;
    }
    std::string args = std::move(*json_args);
    if (command == kListenEvents) {
        Result<std::vector<std::string>> names = listened_events(args);
        if (!names) {
            answer_now(Reply::error(names.error()));
            return TRUE;
        }
        c.target.listen_events(c.view, std::move(names).value());
        answer_now(Reply::value("null"));
        return TRUE;
    }
    if (!Dispatcher::is_async(command)) {
        answer_now(c.target.dispatcher->dispatch(command, args));
        return TRUE;
    }
    // A dialog or a download may take minutes: wait on a thread of our own, answer on the main one.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    std::thread([dispatcher = c.target.dispatcher, pending, command, args = std::move(args)] {
        Reply r = dispatcher->dispatch(command, args);
        post_to_main([pending, r = std::move(r)] { pending->answer(r); });
    }).detach();
    return TRUE;
}

}  // namespace

Result<std::vector<std::string>> listened_events(std::string_view args_json) {
    const std::string prefix = std::string("invalid args for command `") + kListenEvents + "`: ";
    Result<json::Value> root = json::parse(args_json);
    if (!root) return Error{prefix + root.error()};
    if (!root.value().is_object()) return Error{prefix + "invalid type: " + json::describe(root.value()) + ", expected a map"};
    try {
        return commands::Args(kListenEvents, root.value()).req<std::vector<std::string>>("events");
    } catch (const commands::ArgError& e) {
        return Error{e.message};
    }
}

void attach_page_commands(WebKitUserContentManager* content, WebKitWebView* view, PageCommandTarget target) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new Connection{view, std::move(target)},
                          [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); }, GConnectFlags(0));
}

}  // namespace plivon::desktop
