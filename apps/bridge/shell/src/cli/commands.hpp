#pragma once
// Subcommands of the plivon command line. Each takes the arguments after its name and returns the
// process exit code.
#include <string>
#include <vector>

namespace plivon::cli {

using Args = std::vector<std::string>;

int run_check(const Args& args);       // plivon check FILE
int run_migrate(const Args& args);     // plivon migrate FILE [--compact]
int run_interfaces(const Args& args);  // plivon interfaces [--json]
int run_discover(const Args& args);    // plivon discover [--seconds N] [--json] [--interface NAME]
int run_headless(const Args& args);    // plivon --headless [PROJECT]

// plivon (no command) and plivon --automation: loads the desktop module and runs the window.
int run_window(int argc, char** argv);
// plivon --version [--window]: the version; with --window only once the window's module has loaded,
// which is how an update is tried before it replaces a program that has a window.
int run_version(const Args& args);

}  // namespace plivon::cli
