#pragma once
// What a command's handler is given and the helpers handlers share: the named arguments of one
// call, the application state and the desktop, and the ways to answer. Used by the dispatcher's
// own table and by the table of commands for scripted clients.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/dispatch.hpp"
#include "json/strict.hpp"
#include "model/graph_json.hpp"

namespace plivon::commands {

// An argument that cannot be decoded; the dispatcher answers with its message.
struct ArgError {
    std::string message;
};

// The named arguments of one call.
class Args {
public:
    Args(std::string_view command, const json::Value& root) : command_(command), root_(root) {}

    template <class F>
    auto req(std::string_view key, F&& read) const {
        const json::Value* v = lookup(key);
        if (v == nullptr) throw ArgError{message(key, "missing required key " + std::string(key))};
        return decode(key, *v, read);
    }

    // Absent and null both mean "none".
    template <class F>
    auto opt(std::string_view key, F&& read) const
        -> std::optional<decltype(read(std::declval<const json::Value&>()))> {
        const json::Value* v = lookup(key);
        if (v == nullptr || v->is_null()) return std::nullopt;
        return decode(key, *v, read);
    }

    template <class T>
    T req(std::string_view key) const {
        return req(key, [](const json::Value& v) { return json::as<T>(v); });
    }
    template <class T>
    std::optional<T> opt(std::string_view key) const {
        return opt(key, [](const json::Value& v) { return json::as<T>(v); });
    }

private:
    const json::Value* lookup(std::string_view key) const {
        const json::Value* found = nullptr;
        for (const json::Member& m : root_.members()) {
            if (m.key != key) continue;
            if (found != nullptr) throw ArgError{message(key, "duplicate field `" + std::string(key) + "`")};
            found = &m.value;
        }
        return found;
    }

    template <class F>
    auto decode(std::string_view key, const json::Value& v, F& read) const {
        try {
            return read(v);
        } catch (json::ReadError& e) {
            throw ArgError{message(key, e.message)};
        }
    }

    std::string message(std::string_view key, const std::string& detail) const {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + detail;
    }

    std::string_view command_;
    const json::Value& root_;
};

struct Ctx {
    AppState& app;
    Platform& platform;
    const Args& args;
    update::Updater& updater;
    std::shared_ptr<EventEmitter> emitter;  // may be null
};

using Handler = Reply (*)(Ctx&);

struct Entry {
    std::string_view name;
    Handler handler;
};

inline std::string dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

inline const std::string kNull = "null";

inline Reply from_status(const Status& st) { return st ? Reply::value(kNull) : Reply::error(st.error()); }

inline Reply graph_reply(const Result<RoutingGraph>& g) {
    return g ? Reply::value(write_graph_compact(*g)) : Reply::error(g.error());
}

// A graph edit: copy the stored graph, change the copy, apply it.
template <class Edit>
Reply edit(Ctx& c, Edit&& change) {
    return from_status(c.app.apply(change(c.app.graph())));
}
template <class Edit>
Reply edit_get(Ctx& c, Edit&& change) {
    return graph_reply(c.app.apply_get(change(c.app.graph())));
}

inline Reply send(Ctx& c, Command cmd) {
    c.app.engine().send(std::move(cmd));
    return Reply::value(kNull);
}

}  // namespace plivon::commands
