#include "desktop/display_watch.hpp"

#include <X11/Xlib.h>
#include <poll.h>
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

// A source that sees the hang-up before GDK's own does anything with the socket. GDK's Wayland
// source flushes queued requests in its prepare step and exits on the failed write; a plain fd
// watch would only notice the hang-up after the poll that follows. The main loop prepares sources
// in priority order and stops at the first one ready, so looking at the socket here, at a higher
// priority, runs first.
struct HangUpWatch {
    GSource source;
    int fd;
    gpointer tag;
};

bool hung_up(int fd) {
    pollfd p{fd, 0, 0};  // hang-up and errors are reported whatever is asked for
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

GSourceFuncs hang_up_funcs = {
    .prepare = [](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return hung_up(reinterpret_cast<HangUpWatch*>(source)->fd);
    },
    .check = [](GSource* source) -> gboolean {
        auto* watch = reinterpret_cast<HangUpWatch*>(source);
        return (g_source_query_unix_fd(source, watch->tag) & (G_IO_HUP | G_IO_ERR)) != 0;
    },
    .dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean {
        connection_lost();
        _exit(1);
    },
    .finalize = nullptr,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

}  // namespace

void watch_display_connection(GdkDisplay* display, void (*on_lost)()) {
    lost_handler = on_lost;
    if (display == nullptr) return;
    if (GDK_IS_X11_DISPLAY(display)) gdk_io_error_handler = XSetIOErrorHandler(on_x_io_error);
    const int fd = connection_fd(display);
    if (fd < 0) return;
    GSource* source = g_source_new(&hang_up_funcs, sizeof(HangUpWatch));
    auto* watch = reinterpret_cast<HangUpWatch*>(source);
    watch->fd = fd;
    watch->tag = g_source_add_unix_fd(source, fd, GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace plivon::desktop
