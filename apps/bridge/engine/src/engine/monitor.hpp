#pragma once
// What the worker reports besides DMX: frame monitors of subscribed routes, sources and outputs,
// per-route levels, the status and raw dump of one source's slots (the debugger's choice, else the
// first source), and the statistics.
// Every report is throttled by its own timer; frames are base64-encoded only when a report is due.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "engine/emit.hpp"
#include "engine/events.hpp"
#include "engine/masters.hpp"
#include "engine/source_table.hpp"
#include "model/graph.hpp"

namespace plivon {

// A monotonic instant, measured from the engine's start instant.
using EngineInstant = std::chrono::nanoseconds;

// The table of a source id, or null when there is none.
using TableLookup = std::function<const SourceCells*(std::uint32_t source)>;
using EventSink = std::function<void(EngineEvent)>;

struct ReportPeriods {
    static constexpr EngineInstant route_frames = std::chrono::milliseconds(40);
    static constexpr EngineInstant node_frames = std::chrono::milliseconds(40);
    static constexpr EngineInstant levels = std::chrono::milliseconds(50);
    static constexpr EngineInstant universes = std::chrono::milliseconds(100);
    static constexpr EngineInstant dmx = std::chrono::milliseconds(40);
    static constexpr EngineInstant stats = std::chrono::seconds(1);
};

// What the view asked to watch. Replaced whole by the subscription commands.
struct Subscriptions {
    std::set<std::uint32_t> routes;
    std::set<std::uint32_t> sources;
    std::set<std::uint32_t> outputs;
    bool dmx = false;
    std::optional<std::uint32_t> dmx_source;  // the source the debugger shows; the first when unset or gone
};

// Rate over an interval in 32-bit float, truncated to unsigned 32-bit (NaN or negative -> 0,
// too large -> 4294967295).
std::uint32_t rate_u32(float value);
float interval_secs(EngineInstant elapsed);  // at least 0.001
std::uint32_t packets_per_sec(std::uint64_t packets, float secs);
std::uint32_t kbits_per_sec(std::uint64_t bytes, float secs);

// The first route to `output_id` whose first input reads `slot` (of whichever source): its output
// universe, else the slot number.
std::uint16_t slot_target(const RoutingGraph& graph, std::uint32_t output_id, unsigned slot);

// The source whose slots the universe status and the DMX dump show: `chosen` while the graph has it,
// else the first source; null without sources.
const Source* monitored_source(const RoutingGraph& graph, std::optional<std::uint32_t> chosen);

// The statistics report sent when a new graph is refused.
StatsPayload refused_graph_stats(const RoutingGraph& refused, std::string message);

// The ActiveSource event of a route whose active input or reason changed.
EngineEvent active_source_event(std::uint32_t route, const RouteOutcome& outcome);

class Monitor final : public TargetObserver {
public:
    explicit Monitor(EngineInstant start = EngineInstant{0});

    Subscriptions subs;
    // What keeps outputs from their interfaces; carried in the statistics while running.
    std::optional<std::string> output_error;

    // Running ticks only, around route evaluation:
    void begin_routes(EngineInstant now);
    // Pass to Emission::emit; null unless output frames are collected this tick.
    TargetObserver* observer() { return node_due_ && !subs.outputs.empty() ? this : nullptr; }
    // After the route's emission: its RouteFrames (when due and subscribed) and its levels row.
    void route_done(const Route& route, const Frame& final_frame, const TableLookup& tables, const EventSink& sink);
    // After all routes: source and output frames when due; resets the frame timers that were due.
    void end_routes(EngineInstant now, const RoutingGraph& graph, const TableLookup& tables, const EventSink& sink);

    // Every tick, running or not, after route evaluation: levels, universe status, DMX dump and
    // statistics when due. Clears `sent` after a statistics report.
    void reports(EngineInstant now, std::uint64_t now_ms, const RoutingGraph& graph, const TableLookup& tables,
                 const InputStats& input, SendCounters& sent, bool running, const EventSink& sink);

    void on_target(std::uint32_t output, std::uint16_t universe, const Frame& frame) override;

    const std::vector<RouteLevel>& levels() const { return levels_; }

private:
    struct Timers {
        EngineInstant route_frames, node_frames, levels, universes, dmx, stats;
    };
    Timers timers_;
    bool levels_due_ = false;
    bool route_due_ = false;
    bool node_due_ = false;
    std::vector<RouteLevel> levels_;
    std::map<std::uint32_t, std::vector<std::pair<std::uint16_t, Frame>>> output_frames_;
    std::uint64_t input_packets_snapshot_ = 0;
    std::uint64_t input_bytes_snapshot_ = 0;
};

}  // namespace plivon
