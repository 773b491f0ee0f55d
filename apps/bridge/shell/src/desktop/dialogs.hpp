#pragma once
// Native dialogs that never block the main thread: each one is shown, and its answer arrives later
// through the callback (on the main thread). Call these on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/platform.hpp"

namespace plivon::desktop {

// A question with a confirming button and "Cancel". `answer(true)` only for the confirming button;
// Escape, the close button or "Cancel" give false.
void ask(GtkWindow* parent, const std::string& title, const std::string& message, const std::string& confirm,
         std::function<void(bool)> answer);

// A notice with an OK button.
void inform(GtkWindow* parent, const std::string& title, const std::string& message);

// Single-file open or save chooser with the one filter; save suggests `suggested_name` and asks
// before replacing a file.
void choose_file(GtkWindow* parent, bool save, const FileFilter& filter, const std::string& suggested_name,
                 std::function<void(FilePick)> answer);

// The page's alert() and confirm() as native dialogs, answered asynchronously. False for the kinds
// left to WebKit (prompt, leaving the page).
bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog);

}  // namespace plivon::desktop
