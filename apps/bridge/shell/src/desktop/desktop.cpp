#include "desktop/desktop.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>

#include "core/config_dir.hpp"
#include "desktop/assets.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/shell.hpp"

namespace plivon::desktop {

int run_desktop(const std::vector<std::string>& argv) {
    mark_main_thread();
    g_set_prgname(kAppId);  // the window class, matched by the desktop entry
    g_set_application_name("Plivon");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "plivon: cannot open a display (DISPLAY or WAYLAND_DISPLAY). "
                     "On a machine without one, run the engine with: plivon --headless [PROJECT]\n";
        return 2;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto searched = ui_dir_candidates(std::getenv("PLIVON_UI_DIR"), exe, dev_ui_dist(exe));
    auto ui_dir = find_ui_dir(searched);
    // Lives as long as the process: worker threads and late replies may still reach it at exit.
    auto* shell = new DesktopShell(argv, std::move(ui_dir), std::move(searched));
    return shell->run();
}

}  // namespace plivon::desktop
