/*
 * Builds GTK dialogs, shows them and returns at once; the answer comes later, when the main loop
 * delivers the dialog's "response" signal. Each public function makes a dialog, adds buttons whose
 * response ids carry the meaning, and passes a callback to on_response, which shows the dialog and
 * destroys it after the answer. The caller may have returned by then, so the callbacks own what
 * they capture or hold a reference to it.
 */
#include "desktop/dialogs.hpp"

#include <iostream>
#include <memory>

namespace plivon::desktop {

namespace {

using Response = std::function<void(GtkDialog*, int)>;

// The response handler owns the callback and destroys the dialog once it has answered.
void on_response(GtkWidget* dialog, Response response) {
    // The callback lives on the heap and belongs to the signal closure, whose destroy notify frees
    // it once the handler has gone with the dialog.
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, int id, gpointer data) {
            (*static_cast<Response*>(data))(d, id);
            // Only after the callback, because choose_file still reads the chosen name from the
            // dialog.
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new Response(std::move(response)), [](gpointer data, GClosure*) { delete static_cast<Response*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget* message_dialog(GtkWindow* parent, GtkMessageType type, const std::string& title, const std::string& message) {
    // The message is an argument to "%s", so a percent sign in it is shown as it is. There are no
    // stock buttons: the callers add their own with the ids they test.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The question asked goes to the log too, so a session (and a test) can tell what was shown.
    std::cerr << "plivon: dialog \"" << title << "\": " << message << std::endl;
    return dialog;
}

}  // namespace

void ask(GtkWindow* parent, const std::string& title, const std::string& message, const std::string& confirm,
         std::function<void(bool)> answer) {
    GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, title, message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    // The underscore makes the first letter the mnemonic: "Discard" becomes "_Discard".
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + confirm).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Escape and the close button arrive as GTK_RESPONSE_DELETE_EVENT, so testing for the one
    // accepting id turns them into false.
    on_response(dialog, [answer = std::move(answer)](GtkDialog*, int id) { answer(id == GTK_RESPONSE_ACCEPT); });
}

void inform(GtkWindow* parent, const std::string& title, const std::string& message) {
    GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_WARNING, title, message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    // There is nothing to answer, but on_response is still what shows the dialog and destroys it.
    on_response(dialog, [](GtkDialog*, int) {});
}

void choose_file(GtkWindow* parent, bool save, const FileFilter& filter, const std::string& suggested_name,
                 std::function<void(FilePick)> answer) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        save ? "Save Project" : "Open Project", parent,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* files = gtk_file_filter_new();
    gtk_file_filter_set_name(files, filter.name.c_str());
    // Extensions are given without the dot: "json" becomes "*.json".
    for (const std::string& ext : filter.extensions) gtk_file_filter_add_pattern(files, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, files);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    }
    on_response(dialog, [answer = std::move(answer)](GtkDialog* d, int id) {
        // nullopt means cancelled, which the caller can tell from an Error.
        if (id != GTK_RESPONSE_ACCEPT) return answer(std::nullopt);
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
        if (name == nullptr) return answer(Result<std::filesystem::path>(Error{"the chosen file is not on a local disk"}));
        // Copied before g_free, because the string GTK returned is ours to release.
        std::filesystem::path path(name);
        g_free(name);
        answer(Result<std::filesystem::path>(std::move(path)));
    });
}

bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* script) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return false;
    const std::string message = webkit_script_dialog_get_message(script);
    GtkWidget* dialog = message_dialog(parent, type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                       "Plivon", message);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The page's call waits until the dialog is closed; WebKit keeps the request alive while we
    // hold a reference.
    webkit_script_dialog_ref(script);
    on_response(dialog, [script](GtkDialog*, int id) {
        // An alert has no verdict to set. For a confirm it must be set before the close, which
        // lets the page's call return; the reference goes last because script is used until then.
        if (webkit_script_dialog_get_dialog_type(script) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(script, id == GTK_RESPONSE_OK);
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
    });
    return true;
}

}  // namespace plivon::desktop
