#pragma once
// Losing the display connection (a logout, a crashed X server or Wayland compositor) ends the
// process inside GDK with _exit(1): libX11's I/O error handler on X11, the event source's failed
// read on Wayland. Neither runs atexit hooks, so output would stop without its termination packets
// and receivers would hold the last look for 2.5 s. The watch lets the application stop first.
#include <gdk/gdk.h>

namespace plivon::desktop {

// Calls `on_lost` once when the display's connection breaks, then ends the process with 1 as GDK
// would. Notices it from a watch on the connection's socket that looks before GDK touches it
// (X11 and Wayland alike) and, on X11, from libX11's I/O error handler too (a write that fails while
// drawing), which goes on to GDK's handler afterwards. Called once, on the main thread.
void watch_display_connection(GdkDisplay* display, void (*on_lost)());

}  // namespace plivon::desktop
