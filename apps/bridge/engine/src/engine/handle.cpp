#include "engine/handle.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/worker.hpp"

namespace plivon {

std::pair<std::shared_ptr<EngineHandle>, Receiver<EngineEvent>> EngineHandle::spawn(RoutingGraph graph,
                                                                                      WorkerBody body) {
    std::shared_ptr<EngineHandle> handle(new EngineHandle());
    handle->graph_ = std::make_shared<GraphHolder>(std::make_shared<const RoutingGraph>(std::move(graph)));
    auto [command_tx, command_rx] = make_channel<Command>();
    auto [event_tx, event_rx] = make_channel<EngineEvent>();
    handle->commands_ = std::move(command_tx);
    handle->flags_ = std::make_shared<EngineFlags>();
    try {
        handle->worker_.emplace(
            [body = body ? body : &run_worker](std::shared_ptr<GraphHolder> graph, Receiver<Command> commands,
                                                Sender<EngineEvent> events, std::shared_ptr<EngineFlags> flags) {
                // A worker that fails ends quietly: its channels close and the events stop, which is
                // how the shell notices; the process itself goes on. Its flags must then say that
                // nothing runs, or the quit text and get_running would claim live output. The body
                // gets a copy of the event sender so the channel closes only after the flags are
                // cleared: whoever sees it closed sees the flags as they end.
                try {
                    body(std::move(graph), std::move(commands), events, flags);
                } catch (...) {
                    flags->running.store(false);
                    flags->alive.store(false);
                }
            },
            handle->graph_, std::move(command_rx), std::move(event_tx), handle->flags_);
    } catch (const std::system_error& e) {
        // Nothing can run without the engine.
        std::fprintf(stderr, "plivon: cannot start the engine thread: %s\n", e.what());
        std::abort();
    }
    return {std::move(handle), std::move(event_rx)};
}

EngineHandle::~EngineHandle() { shutdown(); }

void EngineHandle::send(Command command) { commands_.send(std::move(command)); }

void EngineHandle::shutdown() {
    send(command::Shutdown{});
    {
        std::lock_guard lock(worker_mutex_);
        if (worker_) {
            if (worker_->joinable()) worker_->join();
            worker_.reset();
        }
    }
    flags_->alive.store(false);
}

}  // namespace plivon
