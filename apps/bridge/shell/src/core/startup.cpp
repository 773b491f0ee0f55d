#include "core/startup.hpp"

#include <system_error>
#include <thread>

#include "core/fixed_config.hpp"
#include "core/files.hpp"
#include "json/value.hpp"
#include "migrate/load_graph.hpp"
#include "model/validate.hpp"

namespace plivon {

namespace fs = std::filesystem;

namespace {

// Current-format files carry an integer "version" of at least 2; anything else was migrated.
bool is_current_format(const std::string& bytes) {
    auto doc = json::parse(bytes);
    if (!doc) return false;
    const json::Value* v = doc->first("version");
    return v && v->type() == json::Value::Type::unsigned_integer && v->uinteger() >= 2;
}

struct Loaded {
    RoutingGraph graph;
    bool write_back = true;
};

Loaded load_working_graph(const fs::path& config_path, const StartupOptions& opt, StartupNotes& notes) {
    std::error_code ec;
    const bool exists = fs::exists(config_path, ec);
    auto bytes = read_file(config_path);
    if (!bytes) {
        if (!exists) return {default_graph(), true};
        // Present but unreadable (no permission, too large, a directory or device in its place):
        // nothing kept its bytes, so no save may replace it until they are.
        notes.rejected = bytes.error();
        return {default_graph(), false};
    }
    if (bytes->empty()) return {default_graph(), true};

    auto loaded = load_graph(*bytes);
    // Older shapes are migrated without validation; one that migrates to a graph the engine must
    // not run (an sACN universe 0, say) is rejected like any other unusable file.
    Status usable = loaded ? validate(*loaded) : Status(Error{loaded.error()});
    if (!usable) {
        notes.rejected = usable.error();
        auto kept = keep_rejected(config_path, *bytes, opt.now);
        if (!kept) return {default_graph(), false};
        notes.kept_as = *kept;
        return {default_graph(), true};
    }
    if (!is_current_format(*bytes)) {
        fs::path bak = config_path;
        bak.replace_extension("bak");
        (void)write_file(bak, *bytes);
        notes.migrated = true;
    }
    return {std::move(loaded).value(), true};
}

}  // namespace

bool wants_autostart(const RoutingGraph& graph) {
    for (const Source& s : graph.sources) {
        if (std::holds_alternative<Manet3Kind>(s.kind) && !s.iface.empty()) return true;
    }
    return false;
}

StartedApp start_app(const StartupOptions& opt) {
    StartedApp out;
    const fs::path config_path = opt.config_dir / "config.json";
    Loaded loaded = load_working_graph(config_path, opt, out.notes);
    out.notes.autostart = wants_autostart(loaded.graph);

    SpawnedEngine spawned = opt.spawn(loaded.graph);
    if (opt.emitter) {
        start_forwarder(std::move(spawned.events), opt.emitter).detach();
    } else {
        // Nobody listens: still drain the channel so events do not pile up in memory.
        std::thread([events = std::move(spawned.events)]() mutable {
            while (events.recv()) {
            }
        }).detach();
    }

    out.app = std::make_shared<AppState>(config_path, spawned.engine, std::move(loaded.graph));
    if (loaded.write_back)
        out.app->save();
    else
        out.app->protect_unkept_working_file();
    if (out.notes.autostart) out.app->engine().send(command::Start{});
    return out;
}

}  // namespace plivon
