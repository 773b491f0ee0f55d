/*
 * Builds a window's menu bar and ties its entries to callables. build_menu_bar opens each menu
 * with submenu and fills it through item, which hands the callable to a GTK signal closure. The
 * entries keep plain pointers to the window and the web view, so both must still exist when an
 * entry is activated.
 */
#include "desktop/menu.hpp"

namespace plivon::desktop {

namespace {

using Action = std::function<void()>;

constexpr const char* kIconName = "org.plivon.Plivon";

// The closure owns the heap copy of action and deletes it with the handler. The returned item
// matters only where a shortcut is added to it.
GtkWidget* item(GtkWidget* menu, const char* label, Action action) {
    GtkWidget* it = gtk_menu_item_new_with_mnemonic(label);
    g_signal_connect_data(
        it, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<Action*>(data))(); }),
        new Action(std::move(action)), [](gpointer data, GClosure*) { delete static_cast<Action*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), it);
    return it;
}

void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// Returns the drop-down, not the bar's entry, so that item and separator can append to it.
GtkWidget* submenu(GtkWidget* bar, const char* label) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

// Only the pointer to command is kept, so it must outlive the menu, as a string literal does.
Action editing(WebKitWebView* view, const char* command) {
    return [view, command] { webkit_web_view_execute_editing_command(view, command); };
}

}  // namespace

GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, std::function<void()> quit) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkAccelGroup* accels = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accels);
    // The window holds its own reference, so the group stays valid for the Quit shortcut below.
    g_object_unref(accels);

    GtkWidget* app = submenu(bar, "_Plivon");
    item(app, "_About Plivon", [window] {
        // The installed icon when there is one; a build run in place has none to show.
        const char* icon = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kIconName) ? kIconName : "";
        gtk_show_about_dialog(window, "program-name", "Plivon", "version", PLIVON_VERSION, "comments",
                              "DMX router and protocol bridge", "logo-icon-name", icon, nullptr);
    });
    separator(app);
    GtkWidget* quit_item = item(app, "_Quit Plivon", std::move(quit));
    // The shortcut activates the item itself, so Ctrl+Q runs the same callable as a click.
    gtk_widget_add_accelerator(quit_item, "activate", accels, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);

    GtkWidget* edit = submenu(bar, "_Edit");
    item(edit, "_Undo", editing(view, WEBKIT_EDITING_COMMAND_UNDO));
    item(edit, "_Redo", editing(view, WEBKIT_EDITING_COMMAND_REDO));
    separator(edit);
    item(edit, "Cu_t", editing(view, WEBKIT_EDITING_COMMAND_CUT));
    item(edit, "_Copy", editing(view, WEBKIT_EDITING_COMMAND_COPY));
    item(edit, "_Paste", editing(view, WEBKIT_EDITING_COMMAND_PASTE));
    item(edit, "Select _All", editing(view, WEBKIT_EDITING_COMMAND_SELECT_ALL));

    GtkWidget* win = submenu(bar, "_Window");
    item(win, "Mi_nimize", [window] { gtk_window_iconify(window); });
    item(win, "_Maximize", [window] {
        // The state is read at the click, so one entry works both ways.
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
        else gtk_window_maximize(window);
    });
    separator(win);
    // A close request like the title bar's: it goes through the quit confirmation.
    item(win, "_Close Window", [window] { gtk_window_close(window); });
    // The bar is in no container yet; the caller has to place it.
    return bar;
}

}  // namespace plivon::desktop
