#pragma once
// Whole-file reads and writes for the working graph, projects and the feature file. Failures carry
// the operating system's message.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

Result<std::string> read_file(const std::filesystem::path& path);

// Creates or truncates; a plain write, not atomic.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The temporary file beside `path` used by the atomic write: its extension replaced by "json.tmp"
// (config.json -> config.json.tmp, show.plivon -> show.json.tmp).
std::filesystem::path temp_path_for(const std::filesystem::path& path);

// Creates the parent directories, writes the pretty graph to temp_path_for(path), flushes it to
// disk and renames it over `path`, so a reader sees the old file or the new one, never half of
// one. The temporary file is left behind when a step fails.
Status save_graph_atomic(const std::filesystem::path& path, const RoutingGraph& graph);

// Keeps the bytes of a working graph file that could not be loaded beside it, as
// "config.rejected-<UTC yyyymmddThhmmssZ>.json", adding "-2", "-3", ... when that name is taken:
// an earlier kept file is never overwritten. Returns the path written.
Result<std::filesystem::path> keep_rejected(const std::filesystem::path& config_path, std::string_view bytes,
                                            std::chrono::system_clock::time_point now);

// Path bytes as text for the view: sequences that are not UTF-8 become U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace plivon
