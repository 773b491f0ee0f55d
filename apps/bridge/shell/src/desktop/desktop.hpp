#pragma once
// plivon without a subcommand: the desktop application.
#include <string>
#include <vector>

namespace plivon::desktop {

// Opens the main window and runs until the application quits; returns the exit code. 2 with a
// message when no display can be opened.
int run_desktop(const std::vector<std::string>& argv);

}  // namespace plivon::desktop
