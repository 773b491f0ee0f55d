#pragma once
// The desktop application's windows and their wiring: the "main" and "debugger" windows, each with
// its menu bar, web view and page commands; the events into the views; the quit flow; restart.
// Lives on the main thread; the platform and the emitter hand work to it from other threads.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "desktop/gtk_platform.hpp"
#include "desktop/painting.hpp"
#include "desktop/quit_flow.hpp"
#include "desktop/restartable_engine.hpp"
#include "desktop/web_emitter.hpp"

namespace plivon::desktop {

class DesktopShell final : public QuitUi {
public:
    DesktopShell(std::vector<std::string> argv, std::optional<std::filesystem::path> ui_dir,
                 std::vector<std::filesystem::path> searched);

    // Start-up, the main window, then the event loop; returns the exit code.
    int run();

    // QuitUi
    void ask_quit(const std::string& message, std::function<void(bool)> answer) override;
    void exit(int code) override;

    GtkWindow* main_window() const;
    Status open_debugger();
    // Engine shut down, then the process replaced by the application. Returns only on failure, with
    // the engine running again as it was.
    Status restart();
    // SIGINT/SIGTERM/SIGHUP: output stops cleanly and the process ends with 0, without asking.
    void terminate();

private:
    GtkWindow* build_window(const std::string& label, const char* title, int width, int height, int min_width,
                            int min_height, const char* page);
    void window_gone(GtkWidget* window);
    std::vector<WebKitWebView*> views() const;
    void start_window_drag(WebKitWebView* view);
    WebKitWebView* view_of(GtkWindow* window) const;

    const std::vector<std::string> argv_;
    const std::optional<std::filesystem::path> ui_dir_;
    const std::vector<std::filesystem::path> searched_;
    const bool automation_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, GtkWindow*> windows_;  // by label: "main", "debugger"
    GtkPlatform platform_;
    std::shared_ptr<Dispatcher> dispatcher_;
    std::shared_ptr<WebViewEmitter> emitter_;
    QuitFlow quit_;
    std::shared_ptr<RestartableEngine> engine_;
    std::shared_ptr<AppState> app_;
    int exit_code_ = 0;
    PagePainting painting_ = PagePainting::composited;
};

}  // namespace plivon::desktop
