/*
 * Turns the engine's ticks into periodic events for the shell. In a tick that evaluates routes,
 * begin_routes fixes which frame reports are due, on_target and route_done collect or send while
 * routes are evaluated, and end_routes sends the source and output frames. reports comes last: it
 * sends the collected levels, the universe, DMX and statistics reports, and clears the per-tick
 * state. Each report has its own timer, and the frame reports also depend on the subscriptions in
 * `subs`.
 */
#include "engine/monitor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base64.hpp"

namespace plivon {

namespace {

constexpr std::uint64_t kPresentMs = 2000;  // a slot or the input counts as alive this long

// A route's levels row: its highest level and how many channels are above zero, in one pass of 32
// bytes at a time (1024 routes at 44 Hz). Written with the compiler's vector types because the
// plain loops, even split in two, were three times slower; two sets of lanes keep two independent
// chains in flight. 16 rows of 32 never pass 16 per lane, so byte-wide counters do.
struct FrameLevels {
    std::uint8_t max = 0;
    // Sixteen bits, because a full frame counts 512 active channels.
    std::uint16_t active = 0;
};
FrameLevels levels_of(const Frame& f) {
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    Bytes16 high_a{}, high_b{}, count_a{}, count_b{};
    for (std::size_t row = 0; row < f.size(); row += 2 * sizeof(Bytes16)) {
        Bytes16 a, b;
        std::memcpy(&a, f.data() + row, sizeof a);
        std::memcpy(&b, f.data() + row + sizeof a, sizeof b);
        // Lane by lane, the larger byte is kept; the lanes are folded into one value only after
        // the last row.
        high_a = high_a > a ? high_a : a;
        high_b = high_b > b ? high_b : b;
        // A true lane compares as all ones, i.e. -1.
        count_a -= reinterpret_cast<Bytes16>(a != Bytes16{});
        count_b -= reinterpret_cast<Bytes16>(b != Bytes16{});
    }
    const Bytes16 high = high_a > high_b ? high_a : high_b;
    const Bytes16 count = count_a + count_b;  // at most 32 per lane
    FrameLevels out;
    for (std::size_t k = 0; k < sizeof(Bytes16); ++k) {
        out.max = std::max(out.max, high[k]);
        // Summed in 16 bits: 16 lanes of at most 32 reach 512, which a byte could not hold.
        out.active = static_cast<std::uint16_t>(out.active + count[k]);
    }
    return out;
}

std::string frame_b64(const Frame& f) { return base64_encode(f); }

// Callers set the timer to `now` rather than adding a period, so a late report shifts the
// following ones instead of causing a burst to catch up.
bool elapsed_at_least(EngineInstant now, EngineInstant timer, EngineInstant period) { return now - timer >= period; }

// A stamp of 0 is never fresh, and one ahead of now_ms has age 0. An age of 1999 is fresh, 2000 is
// not.
bool fresh(std::uint64_t stamp, std::uint64_t now_ms) {
    if (stamp == 0) return false;
    const std::uint64_t age = now_ms > stamp ? now_ms - stamp : 0;
    return age < kPresentMs;
}

std::string target_text(const Target& t) {
    switch (t.kind) {
        case Target::Kind::broadcast: return "broadcast";
        case Target::Kind::multicast: return "multicast";
        case Target::Kind::unicast: return t.address.to_string();
    }
    return {};
}

const Output* first_output_of(const RoutingGraph& graph, OutputKind kind) {
    for (const auto& o : graph.outputs)
        if (o.kind == kind) return &o;
    return nullptr;
}

OutStat out_stat(const Output* output, std::uint64_t packets, std::uint64_t bytes, float secs) {
    // With no output of that kind the row stays at its defaults, whatever was counted.
    if (!output) return OutStat{};
    OutStat s;
    s.enabled = output->enabled;
    s.out_pps = packets_per_sec(packets, secs);
    s.out_kbps = kbits_per_sec(bytes, secs);
    s.iface = output->iface;
    s.target = target_text(output->target);
    return s;
}

const Source* find_source(const RoutingGraph& graph, std::uint32_t id) {
    for (const auto& s : graph.sources)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

std::uint32_t rate_u32(float value) {
    if (!(value > 0.0f)) return 0;  // negative, zero or NaN
    // 2^32 is exact in a float while 4294967295 is not, and converting a float outside the
    // integer's range is undefined, so the bound is tested before the cast.
    if (value >= 4294967296.0f) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

float interval_secs(EngineInstant elapsed) {
    // Whole seconds and the remainder are converted separately to keep the fraction precise in a
    // float: 1.5 s gives 1 + 500000000 / 1e9.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = elapsed - whole;
    const float secs = static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
    // The floor of one millisecond keeps the rate divisions away from zero.
    return std::max(secs, 0.001f);
}

std::uint32_t packets_per_sec(std::uint64_t packets, float secs) {
    return rate_u32(static_cast<float>(packets) / secs);
}

std::uint32_t kbits_per_sec(std::uint64_t bytes, float secs) {
    // Bytes to kilobits: 125000 bytes over one second give 1000.
    return rate_u32(static_cast<float>(bytes) * 8.0f / 1000.0f / secs);
}

std::uint16_t slot_target(const RoutingGraph& graph, std::uint32_t output_id, unsigned slot) {
    // Only a route's first input is looked at, and the first matching route in graph order wins. A
    // slot that no route on this output starts from reports its own number.
    for (const auto& r : graph.routes)
        if (r.output == output_id && !r.inputs.empty() && r.inputs.front().local_universe == slot)
            return r.out_universe;
    return static_cast<std::uint16_t>(slot);
}

const Source* monitored_source(const RoutingGraph& graph, std::optional<std::uint32_t> chosen) {
    // A chosen id that is no longer in the graph falls back to the first source; the result is
    // null only when the graph has no sources.
    if (chosen)
        if (const Source* s = find_source(graph, *chosen)) return s;
    return graph.sources.empty() ? nullptr : &graph.sources.front();
}

StatsPayload refused_graph_stats(const RoutingGraph& refused, std::string message) {
    StatsPayload p;
    p.input_iface = refused.sources.empty() ? std::string{} : refused.sources.front().iface;
    p.error = std::move(message);
    return p;
}

EngineEvent active_source_event(std::uint32_t route, const RouteOutcome& outcome) {
    ActiveSource a;
    a.route = route;
    if (outcome.active) a.active = static_cast<std::uint32_t>(*outcome.active);
    a.reason = std::string(reason_text(outcome.reason));
    return event::ActiveSource{std::move(a)};
}

// All timers begin at `start`, so each report first becomes due one full period later.
Monitor::Monitor(EngineInstant start) : timers_{start, start, start, start, start, start} {}

void Monitor::begin_routes(EngineInstant now) {
    levels_.clear();
    output_frames_.clear();
    levels_due_ = elapsed_at_least(now, timers_.levels, ReportPeriods::levels);
    // The timer stands still while no route is subscribed, so a subscription made after a long
    // pause is served on the next evaluated tick rather than a period later.
    route_due_ = !subs.routes.empty() && elapsed_at_least(now, timers_.route_frames, ReportPeriods::route_frames);
    node_due_ = (!subs.sources.empty() || !subs.outputs.empty()) &&
                elapsed_at_least(now, timers_.node_frames, ReportPeriods::node_frames);
}

void Monitor::on_target(std::uint32_t output, std::uint16_t universe, const Frame& frame) {
    // Frames are gathered per output here and encoded in end_routes, because several routes can
    // feed different universes of one output.
    if (!node_due_ || !subs.outputs.count(output)) return;
    output_frames_[output].emplace_back(universe, frame);
}

void Monitor::route_done(const Route& route, const Frame& final_frame, const TableLookup& tables,
                         const EventSink& sink) {
    if (route_due_ && subs.routes.count(route.id)) {
        RouteFrames rf;
        rf.route = route.id;
        rf.inputs.reserve(route.inputs.size());
        // Stands in for an input without a table or with a slot out of range, so rf.inputs keeps
        // the same order and length as route.inputs.
        static constexpr Frame kZero{};
        for (const auto& in : route.inputs) {
            // The raw slot as received: not scaled, whatever its age or the input's state.
            const SourceCells* table = in.local_universe < NU ? tables(in.source) : nullptr;
            if (table)
                rf.inputs.push_back(frame_b64(table->frame(in.local_universe)));
            else
                rf.inputs.push_back(frame_b64(kZero));
        }
        rf.output = frame_b64(final_frame);
        sink(event::RouteFrames{std::move(rf)});
    }
    // Only the rows of a tick whose levels report is due are ever sent.
    if (!levels_due_) return;
    const FrameLevels levels = levels_of(final_frame);
    RouteLevel row;
    row.id = route.id;
    row.out_universe = route.out_universe;
    row.max_level = levels.max;
    row.active_chans = levels.active;
    levels_.push_back(row);
}

void Monitor::end_routes(EngineInstant now, const RoutingGraph& graph, const TableLookup& tables,
                         const EventSink& sink) {
    // Moved once all routes are done, and also when no subscribed route was among them.
    if (route_due_) timers_.route_frames = now;
    if (!node_due_) return;
    for (std::uint32_t id : subs.sources) {
        const Source* source = find_source(graph, id);
        const SourceCells* table = source ? tables(id) : nullptr;
        if (!table) continue;
        NodeFrames nf;
        nf.id = id;
        // Several taps may share a local slot; each slot is sent once, at its first position in
        // the map. Disabled taps are listed too.
        std::vector<std::uint8_t> listed;
        for (const auto& tap : source->universe_map) {
            if (tap.local >= NU) continue;
            if (std::find(listed.begin(), listed.end(), tap.local) != listed.end()) continue;
            listed.push_back(tap.local);
            nf.universes.emplace_back(tap.local, frame_b64(table->frame(tap.local)));
        }
        sink(event::SourceFrames{std::move(nf)});
    }
    // An output that received no frame this tick has no entry here and so gets no event.
    for (auto& [id, frames] : output_frames_) {
        NodeFrames nf;
        nf.id = id;
        nf.universes.reserve(frames.size());
        for (const auto& [universe, frame] : frames) nf.universes.emplace_back(universe, frame_b64(frame));
        sink(event::OutputFrames{std::move(nf)});
    }
    output_frames_.clear();
    timers_.node_frames = now;
    node_due_ = false;
}

void Monitor::reports(EngineInstant now, std::uint64_t now_ms, const RoutingGraph& graph, const TableLookup& tables,
                      const InputStats& input, SendCounters& sent, bool running, const EventSink& sink) {
    const std::uint64_t last_ms = input.last_ms.load(std::memory_order_relaxed);
    const bool signal = last_ms != 0 && fresh(last_ms, now_ms);

    if (elapsed_at_least(now, timers_.levels, ReportPeriods::levels)) {
        // The timer moves even when there are no rows, so a stopped engine does not leave this
        // report permanently due.
        timers_.levels = now;
        if (!levels_.empty()) sink(event::Levels{levels_});
    }
    // The levels list belongs to one tick; a stopped tick evaluates nothing and must not resend it.
    levels_.clear();
    route_due_ = false;
    levels_due_ = false;

    const Source* watched = monitored_source(graph, subs.dmx_source);
    const SourceCells* shown = watched ? tables(watched->id) : nullptr;

    if (elapsed_at_least(now, timers_.universes, ReportPeriods::universes)) {
        timers_.universes = now;
        // Without a source table nothing is sent, yet the timer has moved, so the next attempt
        // comes a period later.
        if (shown) {
            const Output* art = first_output_of(graph, OutputKind::art_net);
            const Output* sacn = first_output_of(graph, OutputKind::sacn);
            std::vector<UniverseStatus> rows;
            rows.reserve(NU);
            for (unsigned slot = 0; slot < NU; ++slot) {
                UniverseStatus row;
                row.universe = static_cast<std::uint8_t>(slot);
                row.present = fresh(shown->taken_stamp(slot), now_ms);
                const FrameLevels levels = levels_of(shown->frame(slot));
                row.active = levels.active;
                row.level = levels.max;
                row.artnet_target = art ? slot_target(graph, art->id, slot) : static_cast<std::uint16_t>(slot);
                row.sacn_target = sacn ? slot_target(graph, sacn->id, slot) : static_cast<std::uint16_t>(slot);
                rows.push_back(row);
            }
            sink(event::Universes{std::move(rows)});
        }
    }

    if (subs.dmx && elapsed_at_least(now, timers_.dmx, ReportPeriods::dmx)) {
        timers_.dmx = now;
        if (shown) {
            DmxPayload p;
            std::vector<std::uint8_t> all;
            all.reserve(NU * 512);
            for (unsigned slot = 0; slot < NU; ++slot) {
                p.present[slot] = fresh(shown->taken_stamp(slot), now_ms);
                const Frame& frame = shown->frame(slot);
                // Slots are laid end to end, including those not present, so a reader finds
                // channel index c of slot s at byte s * 512 + c; slot 2 starts at 1024.
                all.insert(all.end(), frame.begin(), frame.end());
            }
            p.data = base64_encode(all);
            sink(event::Dmx{std::move(p)});
        }
    }

    if (elapsed_at_least(now, timers_.stats, ReportPeriods::stats)) {
        // Rates use the time that really passed, so a late report does not inflate them: 100
        // packets over 2 s give 50.
        const float secs = interval_secs(now - timers_.stats);
        const std::uint64_t packets = input.packets.load(std::memory_order_relaxed);
        const std::uint64_t bytes = input.bytes.load(std::memory_order_relaxed);
        // The input counters are running totals, so the rate comes from the difference to the last
        // snapshot; a total that went backwards counts as 0 instead of wrapping.
        const std::uint64_t dp = packets > input_packets_snapshot_ ? packets - input_packets_snapshot_ : 0;
        const std::uint64_t db = bytes > input_bytes_snapshot_ ? bytes - input_bytes_snapshot_ : 0;
        StatsPayload p;
        p.running = running;
        p.signal = signal;
        p.in_pps = packets_per_sec(dp, secs);
        p.in_kbps = kbits_per_sec(db, secs);
        p.input_iface = graph.sources.empty() ? std::string{} : graph.sources.front().iface;
        p.artnet = out_stat(first_output_of(graph, OutputKind::art_net), sent.artnet_packets, sent.artnet_bytes, secs);
        p.sacn = out_stat(first_output_of(graph, OutputKind::sacn), sent.sacn_packets, sent.sacn_bytes, secs);
        if (running) p.error = output_error;
        sink(event::Stats{std::move(p)});
        // Unlike the input totals, the send counters cover one interval, so they are cleared only
        // after both output rows have been built from them.
        sent = SendCounters{};
        input_packets_snapshot_ = packets;
        input_bytes_snapshot_ = bytes;
        timers_.stats = now;
    }
}

}  // namespace plivon
