#pragma once
// The one way into the engine: starts the worker, carries commands to it, shuts it down.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/channel.hpp"
#include "engine/events.hpp"
#include "model/graph.hpp"

namespace plivon {

// The engine's current graph: replaced whole, read without waiting. Only the worker writes it once
// the engine runs.
using GraphHolder = std::atomic<std::shared_ptr<const RoutingGraph>>;

// Flags shared between the handle (any shell thread) and the worker.
struct EngineFlags {
    std::atomic<bool> running{false};  // between a Start and the next Stop
    std::atomic<bool> alive{true};     // the worker keeps looping while set
};

// The worker thread's body; run_worker unless a test stands in for it.
using WorkerBody = void (*)(std::shared_ptr<GraphHolder>, Receiver<Command>, Sender<EngineEvent>,
                            std::shared_ptr<EngineFlags>);

class EngineHandle {
public:
    // Starts the worker (stopped, reporting statistics) with the graph; returns the handle and the
    // receiving end of the events. The event channel closes when the worker ends. A worker that
    // ends on an exception clears `running` and `alive`: nothing is sent any more.
    static std::pair<std::shared_ptr<EngineHandle>, Receiver<EngineEvent>> spawn(RoutingGraph graph,
                                                                                   WorkerBody body = nullptr);

    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;
    ~EngineHandle();

    // Queues a command; dropped silently once the worker has ended.
    void send(Command command);
    // Sends Shutdown and waits for the worker to end; a second call returns at once.
    void shutdown();
    bool running() const { return flags_->running.load(); }
    bool alive() const { return flags_->alive.load(); }

private:
    EngineHandle() = default;

    Sender<Command> commands_;
    std::shared_ptr<EngineFlags> flags_;
    std::shared_ptr<GraphHolder> graph_;
    std::mutex worker_mutex_;
    std::optional<std::thread> worker_;
};

}  // namespace plivon
