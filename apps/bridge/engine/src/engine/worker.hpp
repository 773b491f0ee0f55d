#pragma once
// The engine's worker: handles commands and discoveries, evaluates every enabled route 44 times a
// second, emits the packets and sends the reports. The per-tick logic lives in Worker, which takes
// time as a parameter; run_worker is the thin real loop around it (clock, channels, pacing).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/capture.hpp"
#include "engine/channel.hpp"
#include "engine/emit.hpp"
#include "engine/events.hpp"
#include "engine/handle.hpp"
#include "engine/iface_watch.hpp"
#include "engine/inputs.hpp"
#include "engine/merge.hpp"
#include "engine/monitor.hpp"
#include "engine/route_state.hpp"
#include "engine/source_table.hpp"
#include "model/graph.hpp"

namespace plivon {

// 44 ticks per second.
inline constexpr std::chrono::nanoseconds kTickPeriod{22'727'273};

// The next tick's deadline: one period after the previous one, or `now` when the tick overran, so
// a late worker never runs a burst of catch-up ticks.
EngineClock::time_point next_deadline(EngineClock::time_point deadline, EngineClock::time_point now);

// The engine's sACN identity for a start at the given wall-clock time.
Cid engine_cid(std::chrono::system_clock::time_point wall);

class Worker {
public:
    struct Sinks {
        std::shared_ptr<PacketSink> artnet;  // null: a UdpEmitter
        std::shared_ptr<PacketSink> sacn;    // null: a UdpEmitter
    };

    // `start` is the engine's start instant (the captures' time base); tick times are measured
    // from it.
    Worker(std::shared_ptr<GraphHolder> graph, Sender<EngineEvent> events, std::shared_ptr<EngineFlags> flags,
           EngineClock::time_point start, const Cid& cid, Sinks sinks = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void handle(Command&& command);
    // One tick at `now` since the start instant: discoveries, routes, reports.
    void tick(EngineInstant now);

    // For the thread body and tests.
    const TableMap& tables() const { return tables_; }
    SourceCells* table(std::uint32_t source) const;
    const CaptureMap& captures() const { return captures_; }
    InputStats& input_stats() { return *stats_; }
    const Sender<Discovered>& discovery_sender() const { return discovery_tx_; }
    const RouteState* route_state(std::uint32_t route) const;
    const Emission& emission() const { return emission_; }
    const Subscriptions& subscriptions() const { return monitor_.subs; }
    std::uint64_t display_skipped() const { return display_skipped_; }
    bool blackout_override() const { return blackout_; }
    std::shared_ptr<const RoutingGraph> graph() const { return graph_->load(); }

private:
    // A route as the tick runs it: its state and its inputs and targets looked up once per graph.
    struct PlannedRoute {
        const Route* route = nullptr;
        RouteState* state = nullptr;  // null for a disabled route, whose state stays untouched
        std::vector<ResolvedInput> inputs;
        std::vector<ResolvedTarget> targets;
    };

    void set_graph(std::shared_ptr<const RoutingGraph> next);
    // Plans the routes of `graph` unless plan_ already belongs to it.
    void plan_for(const std::shared_ptr<const RoutingGraph>& graph);
    void take_discoveries();
    // Sockets, memberships and the output error follow the system's interfaces.
    void follow_interfaces(const RoutingGraph& graph);
    // No input of the route has been live since the latest Start and its ttl_ms from the Start
    // has not passed: it sends nothing yet.
    bool waiting_for_input(const Route& route, const RouteState& state, std::uint64_t now_ms) const;
    void ensure_tables(const RoutingGraph& graph);
    CaptureContext capture_context() const;
    void emit_event(EngineEvent event) { events_.send(std::move(event)); }

    // Events waiting for the consumer beyond which display events are skipped: a few ticks of
    // every route, output and source watched at once.
    static constexpr std::size_t kDisplayBacklog = 1024;

    std::shared_ptr<GraphHolder> graph_;
    Sender<EngineEvent> events_;
    std::uint64_t display_skipped_ = 0;
    std::shared_ptr<EngineFlags> flags_;
    EngineClock::time_point start_;

    TableMap tables_;
    CaptureMap captures_;
    std::shared_ptr<InputStats> stats_ = std::make_shared<InputStats>();
    // The emitters' sockets, so that the captures never take the engine's own output as input.
    std::shared_ptr<OwnEndpoints> own_ = std::make_shared<OwnEndpoints>();
    // now_ms of the latest Start: a route whose inputs have not received since waits up to its
    // ttl_ms from here before it sends anything, so a restart does not black out the look that
    // receivers are holding.
    std::uint64_t started_ms_ = 0;
    bool start_pending_ = false;  // a Start whose first tick has not come yet
    Sender<Discovered> discovery_tx_;
    Receiver<Discovered> discovery_rx_;

    std::map<std::uint32_t, RouteState> routes_;  // by route id; nodes stay put, so the plan points at them
    // The graph the plan was made for, held so that its address cannot be reused by a later graph.
    std::shared_ptr<const RoutingGraph> planned_;
    std::vector<PlannedRoute> plan_;
    // sACN outputs of the plan with a sync universe and a target: each sends its sync packet
    // after the tick's data.
    std::vector<const Output*> sync_outputs_;
    Emission emission_;
    Monitor monitor_;
    InterfaceWatch interfaces_;
    std::uint64_t interfaces_seen_ = 0;
    bool blackout_ = false;

    // Reused every tick so route evaluation does not allocate once it has grown.
    LiveInputs live_;
    Frame final_{};
    EventSink sink_;
    TableLookup lookup_;
};

// The worker thread's body: runs until `flags->alive` is cleared, then drops its state (closing the
// event channel with the sender).
void run_worker(std::shared_ptr<GraphHolder> graph, Receiver<Command> commands, Sender<EngineEvent> events,
                std::shared_ptr<EngineFlags> flags);

}  // namespace plivon
