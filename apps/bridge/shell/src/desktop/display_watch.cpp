#include "desktop/display_watch.hpp"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <iostream>

namespace plivon::desktop {

namespace {

void (*lost_handler)() = nullptr;
std::atomic<bool> lost{false};
XIOErrorHandler gdk_io_error_handler = nullptr;

void connection_lost() {
    if (lost.exchange(true)) return;
    std::cerr << "plivon: the display connection was lost; stopping output" << std::endl;
    if (lost_handler != nullptr) lost_handler();
}

int on_x_io_error(Display* display) {
    connection_lost();
    if (gdk_io_error_handler != nullptr) return gdk_io_error_handler(display);
    _exit(1);
}

int connection_fd(GdkDisplay* display) {
    if (GDK_IS_X11_DISPLAY(display)) return ConnectionNumber(gdk_x11_display_get_xdisplay(display));
    if (GDK_IS_WAYLAND_DISPLAY(display)) return wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    return -1;
}

}  // namespace

void watch_display_connection(GdkDisplay* display, void (*on_lost)()) {
    lost_handler = on_lost;
    if (display == nullptr) return;
    if (GDK_IS_X11_DISPLAY(display)) gdk_io_error_handler = XSetIOErrorHandler(on_x_io_error);
    const int fd = connection_fd(display);
    if (fd < 0) return;
    // Above GDK's event source: the main loop checks ready sources by priority and stops at the
    // first that is ready, so this runs before GDK reads the dead connection and exits.
    GSource* watch = g_unix_fd_source_new(fd, GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(watch, G_PRIORITY_HIGH);
    g_source_set_callback(
        watch,
        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer) -> gboolean {
            connection_lost();
            _exit(1);
        }),
        nullptr, nullptr);
    g_source_attach(watch, nullptr);
    g_source_unref(watch);
}

}  // namespace plivon::desktop
