/*
 * Runs the desktop application: it builds GTK windows holding WebKit views and ties them to the
 * engine, the page commands and the quit flow. run picks the painting mode, starts the application
 * state, installs the exit and signal hooks, opens the main window and then stays in the GTK loop
 * until exit stops it. Page messages go through the dispatcher, and events return to the pages
 * through the emitter, which finds them by way of windows_. That map is filled by build_window and
 * emptied by window_gone; once it is empty the process is asked to end.
 */
#include "desktop/shell.hpp"

#include <glib-unix.h>

#include <cstdlib>
#include <iostream>

#include "core/config_dir.hpp"
#include "core/startup.hpp"
#include "desktop/assets.hpp"
#include "desktop/page_commands.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/display_watch.hpp"
#include "desktop/menu.hpp"
#include "desktop/restart.hpp"
#include "desktop/ui_scheme.hpp"
#include "update/version.hpp"

namespace plivon::desktop {

namespace {

// Keys of the data attached to each GtkWindow: a borrowed pointer to its view, and a copy of its
// label that the window frees itself.
constexpr const char* kViewKey = "plivon-web-view";
constexpr const char* kLabelKey = "plivon-label";

// WebKitWebDriver starts the application with WEBKIT_INSPECTOR_SERVER set; only then may a
// WebDriver session take control of the views.
bool automation_requested() { return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

std::string missing_view_page(const std::vector<std::filesystem::path>& searched) {
    std::string places;
    for (const auto& p : searched) {
        // Paths go into HTML, so a folder name holding "<" or "&" must be escaped to show as it is
        // written.
        gchar* escaped = g_markup_escape_text(p.string().c_str(), -1);
        places += "<li><code>" + std::string(escaped) + "</code></li>";
        g_free(escaped);
    }
    return "<!doctype html><html><body style=\"font-family:sans-serif;margin:3em\">"
           "<h2>The view of Plivon was not found</h2>"
           "<p>The application could not find its user interface files (index.html) in:</p><ul>" +
           places +
           "</ul><p>Build them with <code>npm ci &amp;&amp; npm run build</code> in <code>apps/bridge/ui</code>, "
           "or point <code>PLIVON_UI_DIR</code> at the folder that holds index.html. "
           "The engine runs meanwhile; quit with Ctrl+Q.</p></body></html>";
}

}  // namespace

// The emitter is given a callback rather than a list of views, because windows_ is still empty
// here and changes as windows open and close.
DesktopShell::DesktopShell(std::vector<std::string> argv, std::optional<std::filesystem::path> ui_dir,
                           std::vector<std::filesystem::path> searched)
    : argv_(std::move(argv)),
      ui_dir_(std::move(ui_dir)),
      searched_(std::move(searched)),
      automation_(automation_requested()),
      platform_(*this),
      dispatcher_(std::make_shared<Dispatcher>(platform_)),
      emitter_(std::make_shared<WebViewEmitter>([this] { return views(); })),
      quit_(*this) {}

// Needs GTK initialised, as the renderer probe creates a window. The order matters: the web
// context and app_ must exist before build_window uses them, and the quit flow must know app_
// before a window can ask to close.
int DesktopShell::run() {
    const PaintingChoice painting = choose_page_painting(display_gl_renderer(), std::getenv("PLIVON_PAINTING"));
    painting_ = painting.painting;
    if (!painting.why.empty()) std::cerr << "plivon: " << painting.why << "\n";
    context_ = webkit_web_context_new();
    if (ui_dir_) register_ui_scheme(context_, *ui_dir_);
    if (automation_) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, "Plivon");
                             const auto& version = update::current_version().parts;
                             // Missing parts count as 0, so a version with the two parts 1 and 4
                             // is reported as 1.4.0.
                             const auto part = [&](std::size_t i) { return i < version.size() ? version[i] : 0u; };
                             webkit_application_info_set_version(info, part(0), part(1), part(2));
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             // The session drives the main window's view rather than a new one.
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                                                  auto* shell = static_cast<DesktopShell*>(s);
                                                  // Looked up when the session asks, since the main
                                                  // window does not exist yet when this handler is
                                                  // connected.
                                                  return shell->view_of(shell->main_window());
                                              }),
                                              self);
                         }),
                         this);
    }

    StartupOptions options;
    options.config_dir = config_dir();
    options.emitter = emitter_;
    engine_ = std::make_shared<RestartableEngine>(spawn_engine);
    // The application gets the RestartableEngine itself, not the engine it spawns. Its commands
    // are therefore recorded for a replay, and its pointer stays valid when restart puts a new
    // engine underneath.
    options.spawn = [engine = engine_](RoutingGraph graph) { return SpawnedEngine{engine, engine->start(std::move(graph))}; };
    StartedApp started = start_app(options);
    app_ = started.app;
    // Whatever ends the process, receivers must get the termination packets rather than hold the
    // last look for 2.5 s: an exit() from anywhere, and the display connection lost (a logout, a
    // crashed X server or compositor), where GDK ends the process without running atexit hooks.
    static std::weak_ptr<AppState> at_exit;
    // A plain function pointer can capture nothing, hence the static. It is weak so that the hook
    // does not keep the state alive, and it is initialised before std::atexit is called, so at
    // exit the hook runs before the static is destroyed.
    at_exit = app_;
    constexpr auto stop_output = +[] {
        if (auto app = at_exit.lock()) app->engine().shutdown();
    };
    std::atexit(stop_output);
    watch_display_connection(gdk_display_get_default(), stop_output);
    dispatcher_->set_app(app_);
    // Updater progress reaches the views the same way as engine events.
    dispatcher_->set_event_emitter(emitter_);
    // Until this call the quit flow would leave without shutting the engine down, so it comes
    // before the signal handlers and the first window.
    quit_.set_app(app_);

    // GLib calls this from the main loop rather than inside the signal handler, so terminate may
    // take locks and call GTK. The source removes itself after its first signal.
    auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<DesktopShell*>(self)->terminate();
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, on_signal, this);
    g_unix_signal_add(SIGTERM, on_signal, this);
    // The terminal or SSH session the window came from has closed; under nohup it stays ignored.
    struct sigaction hangup {};
    // With a null new action, sigaction only reads the current disposition and changes nothing.
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        g_unix_signal_add(SIGHUP, on_signal, this);

    GtkWindow* main = build_window("main", "Plivon", 1280, 840, 960, 640, kMainPage);
    if (const auto& why = started.notes.rejected) {
        std::string notice = "The working graph config.json could not be used (" + *why + ").";
        if (const auto& kept = started.notes.kept_as) notice += " Its contents were kept in " + kept->string() + ".";
        inform(main, "Plivon", notice + " Plivon started with the default graph.");
    }
    if (!ui_dir_) std::cerr << "plivon: the view's files were not found; set PLIVON_UI_DIR or build apps/bridge/ui\n";
    gtk_main();
    // exit stores the code before it stops the loop, so the value is already set when gtk_main
    // returns.
    return exit_code_;
}

// Builds, registers and shows one window. The label must not be in use, since it is the key in
// windows_ and a second window would take over the first one's entry. The signal handlers are
// connected before the page is loaded, so that they see the first load as well.
GtkWindow* DesktopShell::build_window(const std::string& label, const char* title, int width, int height,
                                      int min_width, int min_height, const char* page) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(label.c_str()), g_free);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              content, "is-controlled-by-automation", automation_, nullptr));
    // The view holds its own reference, which keeps content valid for attach_page_commands below.
    g_object_unref(content);
    // PLIVON_WEB_CONSOLE=1 copies the page's console to stdout, for finding faults in the view.
    if (const char* console = std::getenv("PLIVON_WEB_CONSOLE"); console != nullptr && *console == '1')
        webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (painting_ == PagePainting::software)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    attach_page_commands(content, view,
                         {dispatcher_, [this](WebKitWebView* v) { start_window_drag(v); },
                          [this](WebKitWebView* v, std::vector<std::string> names) { emitter_->listen(v, std::move(names)); }});
    // What a page listens to belongs to its document: a new one (a reload after a crash) starts
    // over, and a closed view's address may come back as another view's.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                         // Committed is the point where the new document takes over from the old
                         // one. Names sent by the new page's scripts come after it and are kept.
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<DesktopShell*>(self)->emitter_->forget(v);
                     }),
                     this);
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* v, gpointer self) {
                         static_cast<DesktopShell*>(self)->emitter_->forget(WEBKIT_WEB_VIEW(v));
                     }),
                     this);
    // No free function is given: the view belongs to the widget tree, and this is only a shortcut
    // to it.
    g_object_set_data(G_OBJECT(window), kViewKey, view);

    g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView* v, WebKitScriptDialog* d, gpointer) -> gboolean {
                         return show_script_dialog(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(v))), d);
                     }),
                     nullptr);
    // The page's commands are for the application's own page: links elsewhere are not followed in the window.
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) -> gboolean {
                         // Other decisions, such as those about responses, are left to WebKit's
                         // default by returning FALSE.
                         if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                             type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                             return FALSE;
                         auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
                         const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         const std::string own = std::string(kUiScheme) + ":";
                         // A request for a new window is refused whatever its address. In the same
                         // window an "https:" link is ignored, while the application's scheme and
                         // "about:" go on; the latter is needed for the built-in page shown when
                         // the view's files are missing, which loads without a base address.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                             (uri != nullptr && !std::string_view(uri).starts_with(own) &&
                              !std::string_view(uri).starts_with("about:"))) {
                             webkit_policy_decision_ignore(d);
                             return TRUE;
                         }
                         return FALSE;
                     }),
                     nullptr);
    // A crashed page would leave an empty window: load it again.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                         std::cerr << "plivon: the page's process ended; reloading it\n";
                         webkit_web_view_reload(v);
                     }),
                     nullptr);
    // The page (or a WebDriver session ending) asks to close: the same as the window's close button.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                         gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(v))));
                     }),
                     nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menu = build_menu_bar(GTK_WINDOW(window), view, [this] { quit_.confirm_quit(); });
    gtk_box_pack_start(GTK_BOX(box), menu, FALSE, FALSE, 0);
    // The sizes are the page's; the menu bar comes on top of them.
    int menu_height = 0;
    // The menu is shown before it is measured, because GTK leaves hidden children out of a size
    // request. If the bar is 28 pixels high, the main window opens at 1280 by 868 and cannot
    // shrink below 960 by 668.
    gtk_widget_show_all(menu);
    gtk_widget_get_preferred_height(menu, nullptr, &menu_height);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height + menu_height);
    GdkGeometry hints{};
    hints.min_width = min_width;
    hints.min_height = min_height + menu_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         // Returning TRUE from delete-event keeps the window open, hence the
                         // negation: without consent close_requested gives false and the window
                         // stays while the question is shown.
                         return !static_cast<DesktopShell*>(self)->quit_.close_requested();
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                         static_cast<DesktopShell*>(self)->window_gone(w);
                     }),
                     this);
    // From here on views and main_window can find this window; window_gone takes the entry out
    // again.
    windows_[label] = GTK_WINDOW(window);

    // The scheme was registered only if a UI folder was found, so without one the explanation is
    // loaded directly as HTML.
    if (ui_dir_) {
        webkit_web_view_load_uri(view, page);
    } else {
        webkit_web_view_load_html(view, missing_view_page(searched_).c_str(), nullptr);
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return GTK_WINDOW(window);
}

void DesktopShell::window_gone(GtkWidget* window) {
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabelKey));
    // Erasing here keeps views and main_window from returning pointers into a destroyed window.
    if (label != nullptr) windows_.erase(label);
    // The last window closed (only possible once quitting is allowed): the application ends.
    if (windows_.empty()) quit_.exit_requested(std::nullopt);
}

// The pointers are borrowed and hold only while their windows exist, so callers should not store
// them. The order is that of the labels, with "debugger" before "main".
std::vector<WebKitWebView*> DesktopShell::views() const {
    std::vector<WebKitWebView*> out;
    for (const auto& [label, window] : windows_) out.push_back(view_of(window));
    return out;
}

// Passes a null window through as a null view, so the result of main_window can be handed over
// unchecked.
WebKitWebView* DesktopShell::view_of(GtkWindow* window) const {
    return window == nullptr ? nullptr : static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kViewKey));
}

GtkWindow* DesktopShell::main_window() const {
    auto it = windows_.find("main");
    return it == windows_.end() ? nullptr : it->second;
}

// Keeps a single debugger window: a second call brings the open one to the front instead of
// building another under the same label. It calls GTK, so it belongs on the main thread.
Status DesktopShell::open_debugger() {
    if (auto it = windows_.find("debugger"); it != windows_.end()) {
        gtk_window_present(it->second);
        return Ok{};
    }
    GtkWindow* window = build_window("debugger", "Plivon \u2014 DMX Debugger", 1120, 720, 640, 400, kDebuggerPage);
    gtk_window_present(window);
    return Ok{};
}

// The main window is the dialog's parent even when the debugger window's close button raised the
// question.
void DesktopShell::ask_quit(const std::string& message, std::function<void(bool)> answer) {
    ask(main_window(), kQuitTitle, message, "Quit", std::move(answer));
}

// Only ends the GTK loop, after which run returns the code. The engine must be shut down
// beforehand, which QuitFlow does in exit_requested.
void DesktopShell::exit(int code) {
    exit_code_ = code;
    gtk_main_quit();
}

// Returns only on failure, because a successful exec replaces the process. The engine started
// again afterwards has a new event receiver, so a new forwarder has to carry its events to the
// same emitter.
Status DesktopShell::restart() {
    if (!app_) return Error{"the application has not started yet"};
    Error failure = restart_in_place(
        *app_, *engine_, [this] { return exec_application(argv_); },
        [this](Receiver<EngineEvent> events) { start_forwarder(std::move(events), emitter_).detach(); });
    std::cerr << "plivon: " << failure.message << "; the engine runs on\n";
    return failure;
}

// A signal cannot wait for an answer, so consent is set first and exit_requested goes straight to
// the engine shutdown without a dialog. The handlers are installed after app_ is set, so a signal
// finds it in place.
void DesktopShell::terminate() {
    if (app_) app_->quit_allowed.store(true);
    quit_.exit_requested(0);
}

// The page's message carries no GTK event, so the pointer's position is read from the device. It
// is in root coordinates, as gtk_window_begin_move_drag expects, and 1 is the primary mouse
// button. Without a seat or a pointer nothing happens.
void DesktopShell::start_window_drag(WebKitWebView* view) {
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace plivon::desktop
