#pragma once
// Start-up: read the working graph, start the engine and the event forwarder, create the
// application state, write the working graph back and start output when the graph asks for it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "core/engine_port.hpp"
#include "core/forwarder.hpp"

namespace plivon {

// What start-up found, for whoever wants to tell the user.
struct StartupNotes {
    bool migrated = false;                             // older shape; its bytes are in config.bak
    std::optional<std::string> rejected;               // why config.json was not used
    std::optional<std::filesystem::path> kept_as;      // where the rejected bytes were kept
    bool autostart = false;                            // an MA-Net3 source has an interface
};

struct StartedApp {
    std::shared_ptr<AppState> app;
    StartupNotes notes;
};

struct StartupOptions {
    std::filesystem::path config_dir;  // config_dir() in the application
    EngineSpawner spawn = spawn_engine;
    std::shared_ptr<EventEmitter> emitter;  // receives every engine event
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

// A rejected config.json (not JSON, an unknown shape, or a graph that fails validation, also after
// migrating an older shape) is never destroyed: its bytes are kept beside it under a name of its own
// before the default graph replaces it. When even that fails, config.json is left as it is.
StartedApp start_app(const StartupOptions& options);

// An MA-Net3 source with an interface: output starts without the user asking.
bool wants_autostart(const RoutingGraph& graph);

}  // namespace plivon
