#pragma once
// The command set: a command name and its JSON arguments in, a compact JSON result or one error
// text out. The desktop's page commands and the tests call it the same way.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "core/forwarder.hpp"
#include "core/platform.hpp"
#include "update/updater.hpp"

namespace plivon {

struct Reply {
    bool ok = false;
    std::string text;  // ok: the result as compact JSON; otherwise the error text itself

    static Reply value(std::string json) { return {true, std::move(json)}; }
    static Reply error(std::string message) { return {false, std::move(message)}; }
    bool operator==(const Reply&) const = default;
};

class Dispatcher {
public:
    explicit Dispatcher(Platform& platform);

    // The application state appears once start-up has run; until then every command fails.
    void set_app(std::shared_ptr<AppState> app);

    // Receives the updater's "updater:progress" events; without one they are dropped.
    void set_event_emitter(std::shared_ptr<EventEmitter> emitter);

    // Thread-safe: the asynchronous commands run on other threads than the synchronous ones.
    // Argument problems fail the call before anything happens.
    Reply dispatch(std::string_view command, std::string_view args_json);

    // Commands that wait for a dialog or the network and must not run on the main thread.
    static bool is_async(std::string_view command);

private:
    std::shared_ptr<AppState> app() const;

    Platform& platform_;
    mutable std::mutex app_mutex_;
    std::shared_ptr<AppState> app_;
    std::shared_ptr<EventEmitter> emitter_;  // under app_mutex_
    update::Updater updater_;
};

}  // namespace plivon
