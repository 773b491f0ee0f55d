/*
 * Turns quit and close requests into one question and, after a yes, into an ordered exit. Consent
 * is kept in quit_allowed: while it is false, close_requested and exit_requested both fall back to
 * confirm_quit; once it is true, windows may close and exit_requested shuts the engine down before
 * leaving the event loop.
 */
#include "desktop/quit_flow.hpp"

namespace plivon::desktop {

std::string quit_message(bool dirty, bool running) {
    if (dirty && running) return "You have unsaved changes and Plivon is sending DMX output. Quit without saving and stop output?";
    if (dirty) return "You have unsaved changes. Quit Plivon without saving them?";
    if (running) return "Plivon is running and sending DMX output. Quit and stop output?";
    return "Quit Plivon?";
}

void QuitFlow::confirm_quit() {
    std::string message = quit_message(false, false);
    if (app_) {
        // Two triggers arriving together (Ctrl+Q and a close button) must show one dialog.
        if (app_->quit_prompt_open.exchange(true)) return;
        message = quit_message(app_->dirty.load(), app_->engine().running());
    }
    ui_.ask_quit(message, [this, app = app_](bool quit) {
        // Cleared for either answer, so that after a Cancel the next request can ask again.
        if (app) app->quit_prompt_open.store(false);
        if (!quit) return;
        if (!app) {
            ui_.exit(0);  // nothing started yet, so nothing to shut down
            return;
        }
        // Set before the call below, which would otherwise ask again instead of shutting down.
        app->quit_allowed.store(true);
        exit_requested(0);
    });
}

bool QuitFlow::close_requested() {
    if (app_ && app_->quit_allowed.load()) return true;
    confirm_quit();
    return false;
}

void QuitFlow::exit_requested(std::optional<int> code) {
    if (app_ && app_->quit_allowed.load()) {
        app_->engine().shutdown();
        ui_.exit(code.value_or(0));
        return;
    }
    confirm_quit();
}

}  // namespace plivon::desktop
