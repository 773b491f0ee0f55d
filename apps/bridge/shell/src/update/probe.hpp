#pragma once
// Asks an application tree's program which version it is, before that program is trusted with a
// start: a tree that cannot run (a library missing, a broken loader) or that is not the version
// its folder claims is found here instead of by every later start.
#include <chrono>
#include <filesystem>

#include "result.hpp"
#include "update/version.hpp"

namespace plivon::update {

// A program that answers neither in this time nor ever is not one to start.
inline constexpr std::chrono::seconds kProbeTimeout{10};

// Whether this program has a window: its window's module sits beside it (the package
// plivon-desktop, or the build tree). An installation of the engine alone has none.
bool running_has_window();

// An update replaces the whole application, so it must hold what this program uses: a program that
// has a window must not be replaced by a tree without one (the window would be gone after the next
// start, and with it the updater that could bring it back). Ok when the tree at `root` holds the
// window's module and view (when `window`); else an error naming the first missing file.
Status check_whole(const std::filesystem::path& root, bool window);

// Runs `program --version` (stdin from /dev/null, output captured, killed after `timeout`); with
// `window`, `program --version --window`, which answers only once the program's own window module
// has loaded (every library of the window found, the module of the program's own build). Ok when it
// exits 0 having printed the line "plivon <expected>"; else an error that says what it did instead
// (its first line of output, its exit status, or the time it took).
Status probe_program(const std::filesystem::path& program, const Version& expected, bool window,
                     std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace plivon::update
