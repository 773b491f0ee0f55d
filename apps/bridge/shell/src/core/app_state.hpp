#pragma once
// The application's state for the whole life of the process: the one engine, the shell's copy of
// the routing graph, and the flags of the quit flow. Every graph change goes through apply:
// validate, store, hand to the engine, write config.json. Two locks: one orders whole applies, the
// other guards the stored graph and the working file (see the members).
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/engine_port.hpp"
#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

class AppState {
public:
    AppState(std::filesystem::path config_path, std::shared_ptr<EnginePort> engine, RoutingGraph graph);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const std::filesystem::path& config_path() const { return config_path_; }
    EnginePort& engine() const { return *engine_; }

    // A copy of the stored graph, taken under the lock.
    RoutingGraph graph() const;

    // Refuses an invalid graph with its validation message and changes nothing; otherwise stores
    // it, sends it to the engine and writes config.json (a write failure does not fail the call).
    Status apply(RoutingGraph graph);
    // apply, then the stored graph.
    Result<RoutingGraph> apply_get(RoutingGraph graph);
    // Writes the stored graph to config.json; failures are swallowed: the engine already runs the
    // graph, and a show must not stop because a file could not be written.
    void save() { (void)write_working_file(); }
    // The same write, with the reason it failed.
    Status write_working_file();

    // config.json exists but its bytes could not be read, so nothing kept them. Until they are kept
    // no save may replace it: the next save first moves it aside as config.rejected-<UTC>.json,
    // and when even that fails it leaves the file alone and reports why.
    void protect_unkept_working_file();

    std::atomic<bool> dirty{false};             // the view holds unsaved changes
    std::atomic<bool> quit_allowed{false};      // close and exit requests pass
    std::atomic<bool> quit_prompt_open{false};  // a quit confirmation is on screen

private:
    const std::filesystem::path config_path_;
    const std::shared_ptr<EnginePort> engine_;
    // Orders whole applies (store, send, save): two applies racing from different threads (a dialog
    // command on a worker thread and an edit on the main thread) reach the engine and the file in
    // the order they were stored, so the engine never runs a graph other than the stored one.
    std::mutex apply_mutex_;
    // Guards the stored graph and is held across a write of config.json, so two saves never
    // interleave their renames. Taken inside apply_mutex_, never the other way round.
    mutable std::mutex graph_mutex_;
    RoutingGraph graph_;
    bool working_file_unkept_ = false;  // guarded by graph_mutex_
};

}  // namespace plivon
