/*
 * Puts the real engine handle behind the shell's port by forwarding each call unchanged.
 */
#include "core/engine_port.hpp"

#include "engine/handle.hpp"

namespace plivon {

namespace {

class HandleEngine final : public EnginePort {
public:
    explicit HandleEngine(std::shared_ptr<EngineHandle> handle) : handle_(std::move(handle)) {}
    void send(Command command) override { handle_->send(std::move(command)); }
    bool running() const override { return handle_->running(); }
    void shutdown() override { handle_->shutdown(); }

private:
    std::shared_ptr<EngineHandle> handle_;
};

}  // namespace

SpawnedEngine spawn_engine(RoutingGraph graph) {
    auto [handle, events] = EngineHandle::spawn(std::move(graph));
    // The handle goes behind the port, while the event receiver moves to the caller, who has to
    // read events from it directly.
    return SpawnedEngine{std::make_shared<HandleEngine>(std::move(handle)), std::move(events)};
}

}  // namespace plivon
