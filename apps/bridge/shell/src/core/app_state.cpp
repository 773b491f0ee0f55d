#include "core/app_state.hpp"

#include "core/files.hpp"
#include "engine/events.hpp"
#include "model/validate.hpp"

namespace plivon {

AppState::AppState(std::filesystem::path config_path, std::shared_ptr<EnginePort> engine, RoutingGraph graph)
    : config_path_(std::move(config_path)), engine_(std::move(engine)), graph_(std::move(graph)) {}

RoutingGraph AppState::graph() const {
    std::lock_guard lock(graph_mutex_);
    return graph_;
}

Status AppState::apply(RoutingGraph graph) {
    if (auto st = validate(graph); !st) return st;
    std::lock_guard order(apply_mutex_);
    {
        std::lock_guard lock(graph_mutex_);
        graph_ = graph;
    }
    // Never send under the lock: the channel is unbounded so this cannot block, but the lock
    // guards only the shell's copy.
    engine_->send(make_set_graph(std::move(graph)));
    save();
    return Ok{};
}

Result<RoutingGraph> AppState::apply_get(RoutingGraph graph) {
    if (auto st = apply(std::move(graph)); !st) return Error{st.error()};
    return this->graph();
}

Status AppState::write_working_file() {
    // Held across the write so two saves never interleave their renames.
    std::lock_guard lock(graph_mutex_);
    if (working_file_unkept_) {
        auto moved = move_aside_rejected(config_path_, std::chrono::system_clock::now());
        if (!moved) {
            return Error{config_path_.string() + " is not replaced: its content could not be read or kept (" +
                         moved.error() + ")"};
        }
        working_file_unkept_ = false;
    }
    return save_graph_atomic(config_path_, graph_);
}

void AppState::protect_unkept_working_file() {
    std::lock_guard lock(graph_mutex_);
    working_file_unkept_ = true;
}

}  // namespace plivon
