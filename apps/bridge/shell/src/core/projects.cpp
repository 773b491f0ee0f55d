/*
 * Opens and saves project files and keeps the feature flag file. Opening goes from the dialog
 * through read_file and load_graph to AppState::apply_get, and an error at any step is returned
 * before the next one runs. Saving writes the graph that AppState holds. Changing the flag needs a
 * restart, so set_manet_enabled writes the file first and restores the old value if the restart
 * fails.
 */
#include "core/projects.hpp"

#include <system_error>

#include "core/files.hpp"
#include "core/project.hpp"
#include "json/strict.hpp"
#include "json/value.hpp"
#include "migrate/load_graph.hpp"
#include "model/graph_json.hpp"

namespace plivon {

namespace fs = std::filesystem;

nlohmann::ordered_json project_doc_json(const ProjectDoc& doc) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["path"] = doc.path;
    j["graph"] = graph_to_json(doc.graph);
    return j;
}

Result<RoutingGraph> new_project(AppState& app) { return app.apply_get(empty_graph()); }

Result<ProjectDoc> open_project_path(AppState& app, const std::string& path_text) {
    auto bytes = read_file(fs::path(path_text));
    if (!bytes) return Error{bytes.error()};
    auto loaded = load_graph(*bytes);
    if (!loaded) return Error{loaded.error()};
    // The result carries the graph that apply_get hands back, not the one read from the file.
    auto stored = app.apply_get(std::move(loaded).value());
    if (!stored) return Error{stored.error()};
    return ProjectDoc{path_text, std::move(stored).value()};
}

Result<std::optional<ProjectDoc>> open_project(AppState& app, Platform& platform) {
    FilePick pick = platform.pick_open_file(project_file_filter());
    // An empty pick is a cancelled dialog, which is a success without a document; the next check
    // handles a pick that is itself an error.
    if (!pick) return std::optional<ProjectDoc>{};
    if (!*pick) return Error{pick->error()};
    const fs::path path = pick->value();
    auto doc = open_project_path(app, path.string());
    if (!doc) return Error{doc.error()};
    // The file was opened by its real path; only the reported copy is made valid UTF-8, as it is
    // meant for JSON.
    doc->path = json::utf8_lossy(path.string());
    return std::optional<ProjectDoc>{std::move(doc).value()};
}

Status save_project(AppState& app, const fs::path& path) { return save_graph_atomic(path, app.graph()); }

fs::path with_project_extension(fs::path path) {
    // "show" becomes "show.plivon", while "show.json" stays. A name such as "show.v2" also counts
    // as having an extension and stays.
    if (!path.has_extension()) path.replace_extension("plivon");
    return path;
}

Result<std::optional<std::string>> save_project_as(AppState& app, Platform& platform,
                                                   const std::string& default_name) {
    FilePick pick = platform.pick_save_file(project_file_filter(), default_name);
    if (!pick) return std::optional<std::string>{};
    if (!*pick) return Error{pick->error()};
    const fs::path path = with_project_extension(pick->value());
    if (auto st = save_project(app, path); !st) return Error{st.error()};
    return std::optional<std::string>{json::utf8_lossy(path.string())};
}

fs::path features_path(const AppState& app) { return app.config_path().parent_path() / "features.json"; }

// Accepts {"manet": true} and [true] alike; {} and [] give false, and so does text that fails to
// parse or has the wrong type.
bool parse_manet_flag(std::string_view text) {
    auto flag = json::read_text(text, [](const json::Value& v) -> bool {
        if (v.is_array()) {
            // The array form holds the fields in order; "manet" is the only one.
            const auto& items = v.items();
            if (items.size() > 1) json::fail("invalid length " + std::to_string(items.size()) +
                                             ", expected struct Features with 1 element");
            return items.empty() ? false : json::as_bool(items.front());
        }
        json::Object o(v, "struct Features");
        return o.get_or<bool>("manet", false);
    });
    return flag ? *flag : false;
}

bool read_manet_flag(const fs::path& features_file) {
    auto bytes = read_file(features_file);
    return bytes ? parse_manet_flag(*bytes) : false;
}

Status write_manet_flag(const fs::path& features_file, bool enabled) {
    // A bare file name has no directory to create. For a directory that already exists
    // create_directories sets no error, so only `ec` is checked.
    if (features_file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(features_file.parent_path(), ec);
        if (ec) return Error{ec.message()};
    }
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["manet"] = enabled;
    return write_file(features_file, j.dump(2));
}

Status set_manet_enabled(AppState& app, Platform& platform, bool enabled) {
    // Must be read before the write below, which overwrites it. A missing file reads as false, so
    // a failed restart then leaves a file holding false.
    const bool before = read_manet_flag(features_path(app));
    if (auto st = write_manet_flag(features_path(app), enabled); !st) return st;
    if (Status restarted = platform.restart(); !restarted) {
        // The running application keeps its mode, so the next start must too.
        (void)write_manet_flag(features_path(app), before);
        return restarted;
    }
    return Ok{};
}

}  // namespace plivon
