// plivon: the DMX router. Without a subcommand it is the desktop application; subcommands check
// and migrate graph files, list interfaces, discover nodes and senders and run the engine headless.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "json/value.hpp"
#include "update/launcher.hpp"

namespace {

// Printed to stdout for help and to stderr for an unknown command. Nothing ties the text to the
// comparisons in main, so a command added there must be added here too. The spellings -h, help and
// -V are accepted but not listed.
constexpr const char* kUsage =
    "Usage: plivon [<command> [arguments]]\n"
    "\n"
    "Without a command, plivon opens its window (a display is needed).\n"
    "\n"
    "Commands:\n"
    "  check FILE               load and validate a project or configuration file\n"
    "  migrate FILE [--compact] print the file as a current project (pretty, or compact)\n"
    "  interfaces [--json]      list the network interfaces usable by sources and outputs\n"
    "  discover [--seconds N] [--json] [--interface NAME]\n"
    "                           poll for N seconds (default 3) and list the Art-Net nodes and sACN\n"
    "                           senders seen, on every interface or the one named\n"
    "  --headless [PROJECT]     run the engine without a window (Ctrl-C, SIGTERM or SIGHUP stops it)\n"
    "  --help                   show this text\n"
    "  --version [--window]     show the version (--window: once the window's module has loaded)\n";

}  // namespace

int main(int argc, char** argv) {
    // Runs before any argument is looked at, so it comes first for the subcommands as well as for
    // the window.
    plivon::update::launch_newest_installed(argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // WebKitWebDriver starts the application with --automation.
    if (args.empty() || (args.size() == 1 && args.front() == "--automation")) {
        // The untouched argc and argv are passed on, so --automation is still visible there. It
        // opens the window only as the sole argument; followed by anything else it ends as an
        // unknown command.
        return plivon::cli::run_window(argc, argv);
    }
    const std::string cmd = args.front();
    // args cannot be empty here, since that case returned above. For "plivon check a.json", cmd is
    // "check" and rest holds just "a.json".
    const plivon::cli::Args rest(args.begin() + 1, args.end());
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (cmd == "--version" || cmd == "-V") return plivon::cli::run_version(rest);
    if (cmd == "check") return plivon::cli::run_check(rest);
    if (cmd == "migrate") return plivon::cli::run_migrate(rest);
    if (cmd == "interfaces") return plivon::cli::run_interfaces(rest);
    if (cmd == "discover") return plivon::cli::run_discover(rest);
    if (cmd == "--headless") return plivon::cli::run_headless(rest);
    std::cerr << "plivon: unknown command '" << plivon::json::excerpt(cmd) << "'\n\n" << kUsage;
    // Status 2 marks a command that was not recognised; otherwise the chosen command's own result
    // is the exit code.
    return 2;
}
