/*
 * Stands between the application and a replaceable engine, so that callers keep one EnginePort
 * across restarts. send forwards commands and records the lasting ones in state_; shutdown notes
 * whether output ran; start spawns the next engine and replays both. mutex_ guards the engine
 * pointer and the recorded state.
 */
#include "desktop/restartable_engine.hpp"

#include <utility>
#include <vector>

namespace plivon::desktop {

namespace {

bool sets_lasting_state(const Command& c) {
    return std::holds_alternative<command::SetBlackout>(c) || std::holds_alternative<command::SetDmxSubscribe>(c) ||
           std::holds_alternative<command::SetRouteDmx>(c) || std::holds_alternative<command::SetSourceDmx>(c) ||
           std::holds_alternative<command::SetOutputDmx>(c);
}

}  // namespace

Receiver<EngineEvent> RestartableEngine::start(RoutingGraph graph) {
    SpawnedEngine spawned = spawn_(std::move(graph));
    std::vector<Command> replay;
    {
        std::lock_guard lock(mutex_);
        engine_ = spawned.engine;
        for (const auto& [kind, c] : state_) replay.push_back(c);
        // Start goes last, after the recorded blackout and subscriptions. The exchange clears the
        // flag, so one shutdown leads to at most one replayed Start.
        if (std::exchange(was_running_, false)) replay.push_back(command::Start{});
        shut_down_ = false;
    }
    for (Command& c : replay) spawned.engine->send(std::move(c));
    return std::move(spawned.events);
}

std::shared_ptr<EnginePort> RestartableEngine::current() const {
    std::lock_guard lock(mutex_);
    return engine_;
}

void RestartableEngine::send(Command command) {
    std::shared_ptr<EnginePort> engine;
    {
        std::lock_guard lock(mutex_);
        // Keyed by the variant's index, so a later SetBlackout replaces the earlier one. It is
        // recorded even when there is no engine yet, and start then replays it.
        if (sets_lasting_state(command)) state_.insert_or_assign(command.index(), command);
        engine = engine_;
    }
    if (engine) engine->send(std::move(command));
}

bool RestartableEngine::running() const {
    auto engine = current();
    return engine && engine->running();
}

void RestartableEngine::shutdown() {
    std::shared_ptr<EnginePort> engine;
    {
        std::lock_guard lock(mutex_);
        engine = engine_;
        // Only the first shutdown sees whether output ran; a second one finds it stopped.
        if (engine && !std::exchange(shut_down_, true)) was_running_ = engine->running();
    }
    if (engine) engine->shutdown();
}

}  // namespace plivon::desktop
