#pragma once
// The engine behind the desktop application, which can be started again as it was. A restart shuts
// the engine down first (receivers get the termination packets, the captures let go of their
// ports) and only then replaces the process; when that last step is refused the application goes
// on, and so must output: the same graph, running if it ran, with the blackout and the views'
// frame subscriptions it had.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "core/engine_port.hpp"

namespace plivon::desktop {

class RestartableEngine final : public EnginePort {
public:
    explicit RestartableEngine(EngineSpawner spawn) : spawn_(std::move(spawn)) {}

    // Spawns an engine with `graph` in place of the current one, which must have been shut down (or
    // never started); the state recorded from earlier commands is sent to it. Returns its events.
    Receiver<EngineEvent> start(RoutingGraph graph);

    void send(Command command) override;
    bool running() const override;
    void shutdown() override;

private:
    std::shared_ptr<EnginePort> current() const;

    const EngineSpawner spawn_;
    mutable std::mutex mutex_;
    std::shared_ptr<EnginePort> engine_;
    bool shut_down_ = false;
    bool was_running_ = false;
    // The last command of each kind that sets lasting state (blackout, subscriptions), by kind.
    std::map<std::size_t, Command> state_;
};

}  // namespace plivon::desktop
