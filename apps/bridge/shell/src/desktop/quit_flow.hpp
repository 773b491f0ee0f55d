#pragma once
// Nothing quits or closes while the engine may be sending without the user's consent. The menu's
// "Quit Plivon", a close request of any window and an exit request all end up in confirm_quit; one
// confirmation is on screen at a time. Every call arrives on the GTK main thread; the flags live in
// AppState as atomics because commands on worker threads read and set them too.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"

namespace plivon::desktop {

inline constexpr const char* kQuitTitle = "Quit Plivon";

// The confirmation text for the unsaved-changes flag and the engine's running flag.
std::string quit_message(bool dirty, bool running);

// What the flow needs from the windows.
class QuitUi {
public:
    virtual ~QuitUi() = default;
    // Shows the quit confirmation ("Quit" / "Cancel") without blocking; `answer(true)` only for
    // "Quit", `answer(false)` for "Cancel" or any other way of dismissing it.
    virtual void ask_quit(const std::string& message, std::function<void(bool quit)> answer) = 0;
    // Leaves the event loop with the exit code.
    virtual void exit(int code) = 0;
};

class QuitFlow {
public:
    explicit QuitFlow(QuitUi& ui) : ui_(ui) {}

    // Start-up has created the application state; before that the flow has no flags to use.
    void set_app(std::shared_ptr<AppState> app) { app_ = std::move(app); }

    void confirm_quit();
    // A window asks to close: true lets it close; otherwise the confirmation takes over.
    bool close_requested();
    // The process is asked to end (with an optional exit code). Once quitting is allowed the engine
    // is shut down (termination packets, captures joined) before the exit proceeds.
    void exit_requested(std::optional<int> code);

private:
    QuitUi& ui_;
    std::shared_ptr<AppState> app_;
};

}  // namespace plivon::desktop
