// plivon migrate FILE [--compact]: print any graph file (older shapes included) in the current
// project format, exactly as the application writes it, so `plivon migrate old.json > show.plivon`
// yields the same bytes as saving the project.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "model/graph_json.hpp"

namespace plivon::cli {

std::optional<RoutingGraph> load_checked_graph(const std::string& path, int& exit_code);  // check.cpp

namespace {

constexpr const char* kUsage =
    "Usage: plivon migrate FILE [--compact]\n"
    "Prints the file as a current project (two-space indented, or compact on one line).\n"
    "Exit status: 0 written, 1 refused (the reason on stderr), 2 unreadable.\n";

}  // namespace

int run_migrate(const Args& args) {
    std::optional<std::string> path;
    bool compact = false;
    for (const std::string& a : args) {
        if (a == "--compact" && !compact) {
            compact = true;
        } else if (!path && !(a.size() > 1 && a[0] == '-')) {
            path = a;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (!path) {
        std::cerr << kUsage;
        return 2;
    }
    int code = 0;
    auto graph = load_checked_graph(*path, code);
    if (!graph) return code;

    const std::string text = compact ? write_graph_compact(*graph) : write_graph_pretty(*graph);
    // Project files end without a line break; only a terminal gets one, for the prompt's sake.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (terminal) std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "plivon: cannot write the graph: " << std::strerror(errno) << "\n";
        return 2;
    }
    return 0;
}

}  // namespace plivon::cli
