#pragma once
// Project files (saved copies of the routing graph, anywhere the user puts them) and the feature
// file. Opening a project replaces the running graph and config.json in one step; a project that
// does not load or validate changes nothing.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/platform.hpp"
#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

struct ProjectDoc {
    std::string path;
    RoutingGraph graph;  // the graph stored after applying the file
};

nlohmann::ordered_json project_doc_json(const ProjectDoc& doc);

// Applies the empty graph and returns what is stored.
Result<RoutingGraph> new_project(AppState& app);

// Reads, loads (older shapes are migrated) and applies the file. "path" in the result is `path_text`
// as given.
Result<ProjectDoc> open_project_path(AppState& app, const std::string& path_text);

// The open dialog, then as open_project_path; nullopt when the dialog was cancelled.
Result<std::optional<ProjectDoc>> open_project(AppState& app, Platform& platform);

// Writes the stored graph atomically to exactly `path`, creating missing directories.
Status save_project(AppState& app, const std::filesystem::path& path);

// The save dialog; a chosen name without extension gets ".plivon" (any other extension is kept).
// Returns the saved path, or nullopt when the dialog was cancelled.
Result<std::optional<std::string>> save_project_as(AppState& app, Platform& platform,
                                                   const std::string& default_name);

// The chosen save path with the project extension added when it has none.
std::filesystem::path with_project_extension(std::filesystem::path path);

// features.json beside config.json.
std::filesystem::path features_path(const AppState& app);

// The "manet" flag; anything unreadable reads as false.
bool read_manet_flag(const std::filesystem::path& features_file);
bool parse_manet_flag(std::string_view json_text);

// {"manet": enabled} in two-space pretty form, creating the directory first.
Status write_manet_flag(const std::filesystem::path& features_file, bool enabled);

// Writes the flag, shuts the engine down and restarts the application. Returns only when the
// write failed (its message) or when the platform's restart returned (tests).
Status set_manet_enabled(AppState& app, Platform& platform, bool enabled);

}  // namespace plivon
