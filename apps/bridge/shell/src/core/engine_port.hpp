#pragma once
// The shell's view of the engine: what it sends and the one flag it reads. The application runs
// the real EngineHandle behind it; tests put a recorder in its place and see every command.
#include <functional>
#include <memory>

#include "engine/channel.hpp"
#include "engine/events.hpp"
#include "model/graph.hpp"

namespace plivon {

class EnginePort {
public:
    virtual ~EnginePort() = default;
    // Fire and forget; dropped silently once the engine has ended.
    virtual void send(Command command) = 0;
    // The engine's running switch, read directly.
    virtual bool running() const = 0;
    // Termination packets, captures stopped, worker joined; the event channel then closes.
    virtual void shutdown() = 0;
};

struct SpawnedEngine {
    std::shared_ptr<EnginePort> engine;
    Receiver<EngineEvent> events;
};

using EngineSpawner = std::function<SpawnedEngine(RoutingGraph)>;

// Starts the real engine (EngineHandle::spawn) with the graph.
SpawnedEngine spawn_engine(RoutingGraph graph);

}  // namespace plivon
