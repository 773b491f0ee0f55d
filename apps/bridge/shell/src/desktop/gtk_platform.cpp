/*
 * Carries requests from worker threads to the main thread and brings back the result. The file and
 * discard questions go through await_on_main, which holds the worker until the dialog's callback
 * answers; open_debugger and restart need no dialog answer here, so on the main thread they call
 * the shell directly.
 */
#include "desktop/gtk_platform.hpp"

#include <iostream>

#include "desktop/dialogs.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/shell.hpp"

namespace plivon::desktop {

namespace {

void refuse_on_main(const char* what) {
    std::cerr << "plivon: " << what << " asked for on the main thread; answered as cancelled\n";
}

}  // namespace

FilePick GtkPlatform::pick_file(bool save, const FileFilter& filter, const std::string& suggested_name) {
    auto pick = await_on_main<FilePick>([this, save, filter, suggested_name](std::function<void(FilePick)> done) {
        choose_file(shell_.main_window(), save, filter, suggested_name, std::move(done));
    });
    // The outer optional is empty only when called on the main thread; a user's cancel is an empty
    // FilePick inside it.
    if (!pick) refuse_on_main("a file dialog");
    return pick ? std::move(*pick) : FilePick{};
}

FilePick GtkPlatform::pick_open_file(const FileFilter& filter) { return pick_file(false, filter, ""); }

FilePick GtkPlatform::pick_save_file(const FileFilter& filter, const std::string& suggested_name) {
    return pick_file(true, filter, suggested_name);
}

bool GtkPlatform::confirm_discard() {
    auto discard = await_on_main<bool>([this](std::function<void(bool)> done) {
        ask(shell_.main_window(), "Unsaved changes", "You have unsaved changes. Discard them?", "Discard", std::move(done));
    });
    if (!discard) refuse_on_main("the discard confirmation");
    // Without an answer the changes are kept.
    return discard.value_or(false);
}

Status GtkPlatform::open_debugger() {
    if (on_main_thread()) return shell_.open_debugger();
    auto st = await_on_main<Status>([this](std::function<void(Status)> done) { done(shell_.open_debugger()); });
    // There is a value here: the check above has ruled out the main thread, the one case that
    // gives nullopt.
    return std::move(*st);
}

Status GtkPlatform::restart() {
    if (on_main_thread()) return shell_.restart();
    // Only answered when the restart failed.
    auto st = await_on_main<Status>([this](std::function<void(Status)> done) { done(shell_.restart()); });
    return std::move(*st);
}

}  // namespace plivon::desktop
