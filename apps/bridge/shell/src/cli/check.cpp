// plivon check FILE: judge a project or configuration file the way the application does before
// it runs a graph: load it (older shapes are migrated), then validate the result.
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "core/files.hpp"
#include "migrate/load_graph.hpp"
#include "model/validate.hpp"

namespace plivon::cli {

namespace {

std::string count(std::size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace

// Shared with migrate: the graph, or nullopt after the failure has been printed and `exit_code`
// set (1 refused, 2 unreadable).
std::optional<RoutingGraph> load_checked_graph(const std::string& path, int& exit_code) {
    // Devices, FIFOs and over-large files are refused before reading (see read_file).
    Result<std::string> text = read_file(path);
    if (!text) {
        std::cerr << "plivon: " << path << ": " << text.error() << "\n";
        exit_code = 2;
        return std::nullopt;
    }
    Result<RoutingGraph> graph = load_graph(*text);
    if (!graph) {
        std::cerr << graph.error() << "\n";
        exit_code = 1;
        return std::nullopt;
    }
    // Migrated graphs are not validated while loading; the application validates them before it
    // runs them, and so does this check.
    if (Status s = validate(*graph); !s) {
        std::cerr << s.error() << "\n";
        exit_code = 1;
        return std::nullopt;
    }
    exit_code = 0;
    return std::move(*graph);
}

int run_check(const Args& args) {
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
        std::cerr << "Usage: plivon check FILE\n"
                     "Loads a project or configuration file (older shapes are migrated), validates it and\n"
                     "prints a summary. Exit status: 0 valid, 1 refused (the reason on stderr), 2 unreadable.\n";
        return 2;
    }
    int code = 0;
    auto graph = load_checked_graph(args[0], code);
    if (!graph) return code;
    std::cout << args[0] << ": ok — " << count(graph->sources.size(), "source", "sources") << ", "
              << count(graph->outputs.size(), "output", "outputs") << ", "
              << count(graph->routes.size(), "route", "routes") << "\n";
    return 0;
}

}  // namespace plivon::cli
