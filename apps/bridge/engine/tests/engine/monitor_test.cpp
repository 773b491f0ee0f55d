// Reports from chosen times and counters: when each one is due, what the frame monitors, levels
// and universe rows contain, and the statistics arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "engine/base64.hpp"
#include "engine/emit.hpp"
#include "engine/monitor.hpp"

namespace plivon {
namespace {

using namespace std::chrono_literals;
// Nanoseconds, about 44 ticks per second, rounded up on purpose of the arithmetic: 44 ticks make
// 1,000,000,012 ns, just past one second. One nanosecond less per tick would give 999,999,968 and
// move the statistics report to tick 45.
constexpr EngineInstant kTick{22'727'273};

std::string b64(const Frame& f) { return base64_encode(f); }
// A uniform frame lets one number identify where a reported frame came from.
Frame level(std::uint8_t v) {
    Frame f;
    f.fill(v);
    return f;
}

// Reports success for each packet without touching the network, so emission runs its normal path
// in the tests.
class NullSink final : public PacketSink {
public:
    bool send(std::string_view, Ipv4, std::uint16_t, std::span<const std::uint8_t>) override { return true; }
};

// Plays the worker's part around a Monitor: tests fill the graph, the source tables and the
// counters, drive time by hand and read the events back in the order they were sent. `lookup` and
// `sink` capture `this`, so a moved rig would leave them pointing at the old object.
struct MonitorRig {
    RoutingGraph graph;
    std::map<std::uint32_t, std::unique_ptr<SourceCells>> tables;
    InputStats input;
    SendCounters sent;
    std::vector<EngineEvent> events;
    Monitor monitor;
    // Nothing writes while a test's tick runs, so taking the newest frames at each lookup gives what
    // the worker's take at the start of its tick would.
    TableLookup lookup = [this](std::uint32_t id) -> const SourceCells* {
        // An id without a table gives null, which the monitor must cope with; tests rely on this
        // by leaving out the call to `table`.
        auto it = tables.find(id);
        if (it == tables.end()) return nullptr;
        it->second->take_newest();
        return it->second.get();
    };
    EventSink sink = [this](EngineEvent e) { events.push_back(std::move(e)); };

    // Creates the table on first use, so calling it without writing a frame gives a source that
    // exists but has received nothing.
    SourceCells& table(std::uint32_t id) {
        auto& t = tables[id];
        if (!t) t = std::make_unique<SourceCells>(id);
        return *t;
    }

    // One tick as the worker runs it: routes (each emitted through the monitor's observer), then reports.
    void tick(EngineInstant now, bool running, Emission* emission = nullptr) {
        // Whole milliseconds, cut off: tick 3 is at 68.18 ms and counts as 68.
        const std::uint64_t now_ms = static_cast<std::uint64_t>(now / 1ms);
        if (running) {
            // The monitor's route pass is bracketed by `begin_routes` and `end_routes`; each
            // enabled route is emitted first, so the observer has seen its targets before
            // `route_done` is called.
            monitor.begin_routes(now);
            for (const Route& r : graph.routes) {
                if (!r.enabled) continue;
                // The route's id serves as its level, so route 7 yields a frame full of 7 and a
                // report can be traced to its route. Ids above 255 would wrap.
                const Frame final_frame = level(static_cast<std::uint8_t>(r.id));
                if (emission) emission->emit(r, final_frame, graph, now_ms, monitor.observer());
                monitor.route_done(r, final_frame, lookup, sink);
            }
            monitor.end_routes(now, graph, lookup, sink);
        }
        // Runs while stopped too, since universe rows, the DMX dump and statistics do not depend
        // on routes being evaluated.
        monitor.reports(now, now_ms, graph, lookup, input, sent, running, sink);
    }

    template <class E>
    std::vector<const E*> all() const {
        // The pointers refer to elements of `events`, so they are valid until the list next grows
        // or is cleared; collect them again after another tick or report.
        std::vector<const E*> out;
        for (const auto& e : events)
            if (auto* p = std::get_if<E>(&e)) out.push_back(p);
        return out;
    }
};

// Without taps the source has no slots to show in its frame report, although its table can still
// hold frames.
Source source(std::uint32_t id, std::vector<UniverseTap> taps = {}) {
    Source s;
    s.id = id;
    s.kind = ArtNetKind{};
    s.iface = "lo";
    s.universe_map = std::move(taps);
    return s;
}

Output out(std::uint32_t id, OutputKind kind, Target target = Target::multicast()) {
    Output o;
    o.id = id;
    o.kind = kind;
    o.target = target;
    o.iface = "eth0";
    return o;
}

// Each pair is a source id and a slot in that source's table; by default the route reads slot 0 of
// source 1.
Route route(std::uint32_t id, std::uint32_t output, std::uint16_t universe, std::vector<std::pair<std::uint32_t, std::uint8_t>> inputs = {{1, 0}}) {
    Route r;
    r.id = id;
    r.output = output;
    r.out_universe = universe;
    for (auto [src, slot] : inputs) {
        RouteInput in;
        in.source = src;
        in.local_universe = slot;
        r.inputs.push_back(in);
    }
    return r;
}

// ---- When reports are due ------------------------------------------------------------------

struct CadenceRow {
    std::string name;
    std::size_t event_index;  // alternative of EngineEvent
    // False skips the route pass altogether, as when the engine is stopped.
    bool running;
    std::vector<int> ticks;  // tick numbers (of 0..49) that carried the report
};

std::ostream& operator<<(std::ostream& os, const CadenceRow& r) { return os << r.name; }

// `last` is included if a step lands on it: every(5, 5) ends at 45 and every(3, 3) at 48.
std::vector<int> every(int first, int step, int last = 49) {
    std::vector<int> v;
    for (int k = first; k <= last; k += step) v.push_back(k);
    return v;
}

class ReportCadence : public ::testing::TestWithParam<CadenceRow> {};

// Runs 50 ticks with a subscription to each kind of report and notes the ticks on which the wanted
// one appeared. A report sent twice in one tick would list that tick twice and fail.
TEST_P(ReportCadence, TicksCarryingTheReport) {
    const CadenceRow& row = GetParam();
    MonitorRig rig;
    rig.graph.sources = {source(1, {{1, 0, true}})};
    rig.graph.outputs = {out(2, OutputKind::sacn)};
    rig.graph.routes = {route(7, 2, 1)};
    rig.table(1);
    // In order: routes, sources, outputs, the DMX dump, and the source chosen for it, here none.
    rig.monitor.subs = {{7}, {1}, {2}, true, std::nullopt};
    NullSink null;
    // The sink lives on the stack, so both shared pointers get a deleter that does nothing; the
    // default one would call delete on a local object.
    Emission emission(make_cid(1), std::shared_ptr<PacketSink>(&null, [](PacketSink*) {}),
                      std::shared_ptr<PacketSink>(&null, [](PacketSink*) {}));
    std::vector<int> ticks;
    for (int k = 0; k < 50; ++k) {
        // Emptying the list before each tick ties the events found below to tick k.
        rig.events.clear();
        rig.tick(k * kTick, row.running, &emission);
        for (const auto& e : rig.events)
            if (e.index() == row.event_index) ticks.push_back(k);
    }
    EXPECT_EQ(ticks, row.ticks);
}

// The numbers are positions in the EngineEvent variant, so reordering its alternatives breaks
// these rows. No report is due at tick 0; the periods run from time zero. The statistics come
// once, at tick 44, because the next second would end at tick 88, past the 50 ticks run here.
INSTANTIATE_TEST_SUITE_P(
    Timers, ReportCadence,
    ::testing::Values(CadenceRow{"route_frames_every_second_tick", 6, true, every(2, 2)},
                      CadenceRow{"source_frames_every_second_tick", 7, true, every(2, 2)},
                      CadenceRow{"output_frames_every_second_tick", 8, true, every(2, 2)},
                      CadenceRow{"levels_every_third_tick", 5, true, every(3, 3)},
                      CadenceRow{"universes_every_fifth_tick", 1, true, every(5, 5)},
                      CadenceRow{"dmx_every_second_tick", 2, true, every(2, 2)},
                      CadenceRow{"stats_after_one_second", 0, true, {44}},
                      CadenceRow{"no_route_frames_while_stopped", 6, false, {}},
                      CadenceRow{"no_levels_while_stopped", 5, false, {}},
                      CadenceRow{"no_output_frames_while_stopped", 8, false, {}},
                      CadenceRow{"universes_while_stopped", 1, false, every(5, 5)},
                      CadenceRow{"dmx_while_stopped", 2, false, every(2, 2)},
                      CadenceRow{"stats_while_stopped", 0, false, {44}}),
    [](const auto& info) { return info.param.name; });

// Levels need no subscription, so they still arrive; the frame reports and the DMX dump do.
TEST(ReportCadence, NothingSubscribedMeansNoFrameReports) {
    MonitorRig rig;
    rig.graph.sources = {source(1, {{1, 0, true}})};
    rig.graph.routes = {route(7, 2, 1)};
    rig.table(1);
    rig.monitor.subs.routes = {8};  // no such route
    for (int k = 0; k < 10; ++k) rig.tick(k * kTick, true);
    EXPECT_TRUE(rig.all<event::RouteFrames>().empty());
    EXPECT_TRUE(rig.all<event::SourceFrames>().empty());
    EXPECT_TRUE(rig.all<event::OutputFrames>().empty());
    EXPECT_TRUE(rig.all<event::Dmx>().empty());
    EXPECT_FALSE(rig.all<event::Levels>().empty());
}

// ---- Frame monitors ------------------------------------------------------------------------

TEST(RouteFramesReport, RawInputFramesAndTheFinalFrame) {
    MonitorRig rig;
    rig.graph.sources = {source(1)};
    // Three kinds of input: a slot that has a frame, slot 40 beyond the 32 a table holds, and
    // source 99, which has no table.
    Route r = route(7, 2, 1, {{1, 3}, {1, 40}, {99, 0}});
    r.inputs[0].scale = 0;  // the monitor shows what arrived, not what the route made of it
    r.inputs[0].enabled = false;
    rig.graph.routes = {r};
    rig.table(1).write_full(3, level(77), 1);
    rig.monitor.subs.routes = {7};
    // Two ticks in is the first moment a route frame report is due.
    rig.tick(2 * kTick, true);
    const auto frames = rig.all<event::RouteFrames>();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->payload.route, 7u);
    // An input without a frame still gets an entry, all zeros, so that entry i belongs to input i.
    EXPECT_EQ(frames[0]->payload.inputs, (std::vector<std::string>{b64(level(77)), b64(Frame{}), b64(Frame{})}));
    EXPECT_EQ(frames[0]->payload.output, b64(level(7)));
}

TEST(SourceFramesReport, OneEntryPerDistinctValidSlotInTapOrder) {
    MonitorRig rig;
    // Slot 3 is tapped twice and is listed once, at the place of its first tap; slot 40 is out of
    // range and is left out. The result is 3 and then 0, not sorted by number.
    rig.graph.sources = {source(1, {{10, 3, true}, {11, 0, true}, {12, 3, false}, {13, 40, true}}), source(2)};
    rig.table(1).write_full(3, level(30), 1);
    rig.table(1).write_full(0, level(5), 1);
    rig.table(2);
    rig.table(4);  // a table without a source in the graph
    // Source 2 is in the graph but has no taps, so it is reported with an empty list; source 3 has
    // neither a graph entry nor a table.
    rig.monitor.subs.sources = {1, 2, 3, 4};
    rig.tick(2 * kTick, true);
    std::map<std::uint32_t, NodeFrames> got;
    for (const auto* e : rig.all<event::SourceFrames>()) got[e->payload.id] = e->payload;
    ASSERT_EQ(got.size(), 2u) << "sources 3 and 4 are not in the graph";
    EXPECT_EQ(got[1].universes, (std::vector<std::pair<std::uint16_t, std::string>>{{3, b64(level(30))}, {0, b64(level(5))}}));
    EXPECT_TRUE(got[2].universes.empty());
}

TEST(OutputFramesReport, EveryProcessedTargetOfASubscribedOutputInOrder) {
    MonitorRig rig;
    rig.graph.outputs = {out(1, OutputKind::sacn), out(2, OutputKind::sacn), out(3, OutputKind::sacn)};
    // Disarming output 3 while it is subscribed shows that a subscription alone does not bring a
    // report.
    rig.graph.outputs[2].enabled = false;
    Route a = route(1, 1, 5);
    // Of the four mirror and main targets that could reach the report, the two main ones on output
    // 1 remain: the mirrors lead to outputs 2 and 3, and route 2's mirror to universe 9 is
    // switched off.
    a.mirrors = {{2, 6, true}, {3, 7, true}};
    Route b = route(2, 1, 5);
    b.mirrors = {{1, 9, false}};
    rig.graph.routes = {a, b};
    rig.monitor.subs.outputs = {1, 3};
    NullSink null;
    Emission emission(make_cid(1), std::shared_ptr<PacketSink>(&null, [](PacketSink*) {}),
                      std::shared_ptr<PacketSink>(&null, [](PacketSink*) {}));
    rig.tick(2 * kTick, true, &emission);
    const auto frames = rig.all<event::OutputFrames>();
    ASSERT_EQ(frames.size(), 1u) << "output 2 is not subscribed, output 3 is disarmed";
    EXPECT_EQ(frames[0]->payload.id, 1u);
    // Both routes send to universe 5 and both entries stay, in route order; the report neither
    // merges them nor keeps just the last.
    EXPECT_EQ(frames[0]->payload.universes,
              (std::vector<std::pair<std::uint16_t, std::string>>{{5, b64(level(1))}, {5, b64(level(2))}}));
}

TEST(LevelsReport, OneRowPerEvaluatedRouteFromItsFinalFrame) {
    MonitorRig rig;
    // A row holds the route's id, its output universe, the number of channels above zero and the
    // highest level. For the frame below, 10, 200 and 3 give a count of 3 and a peak of 200.
    Route r = route(4, 1, 12);
    Route dark = route(5, 1, 13);
    Route off = route(6, 1, 14);
    off.enabled = false;
    Route full = route(7, 1, 15);
    rig.graph.routes = {r, dark, off, full};
    Frame f{};
    f[0] = 10;
    f[100] = 200;
    f[511] = 3;
    // The monitor is driven directly, since the rig's `tick` would replace the frames with uniform
    // ones. Tick 3 is the first on which levels are due.
    rig.monitor.begin_routes(3 * kTick);
    rig.monitor.route_done(r, f, rig.lookup, rig.sink);
    // An evaluated route that is dark still gets a row with zeros; the disabled one gets none
    // because `route_done` is not called for it.
    rig.monitor.route_done(dark, Frame{}, rig.lookup, rig.sink);
    rig.monitor.route_done(full, level(255), rig.lookup, rig.sink);
    rig.monitor.end_routes(3 * kTick, rig.graph, rig.lookup, rig.sink);
    rig.monitor.reports(3 * kTick, 68, rig.graph, rig.lookup, rig.input, rig.sent, true, rig.sink);
    const auto levels = rig.all<event::Levels>();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]->payload, (std::vector<RouteLevel>{{4, 12, 3, 200}, {5, 13, 0, 0}, {7, 15, 512, 255}}));
}

// ---- Universe status and DMX dump -----------------------------------------------------------

TEST(UniverseStatusReport, RowsOfTheFirstSource) {
    MonitorRig rig;
    rig.graph.sources = {source(1), source(2)};
    rig.graph.outputs = {out(8, OutputKind::sacn), out(9, OutputKind::sacn)};
    // Slot 2 is read by three routes. This one goes to output 9 and is passed over, as output 8
    // comes first in the graph; of the two on output 8 the earlier wins, so slot 2 shows universe
    // 10.
    Route other_output = route(1, 9, 30, {{1, 2}});
    Route first = route(2, 8, 10, {{2, 2}, {1, 5}});  // the first input's slot counts, whatever its source
    Route later = route(3, 8, 11, {{1, 2}});
    rig.graph.routes = {other_output, first, later};
    const std::uint64_t now_ms = 10'000;
    SourceCells& t = rig.table(1);
    // The edge of presence is 2000 ms: a frame 1999 ms old counts as present, and the one written
    // at 2000 ms below does not.
    t.write_full(0, level(0), now_ms - 1999);
    Frame f{};
    f[3] = 9;
    f[7] = 250;
    t.write_full(1, f, now_ms - 2000);
    rig.table(2).write_full(4, level(255), now_ms);
    rig.monitor.reports(100ms, now_ms, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    const auto u = rig.all<event::Universes>();
    ASSERT_EQ(u.size(), 1u);
    const auto& rows = u[0]->payload;
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], (UniverseStatus{0, true, 0, 0, 0, 0}));
    // A stale slot loses its present flag but keeps its last levels, two channels above zero with
    // a peak of 250. Without a route its output universe is its own number.
    EXPECT_EQ(rows[1], (UniverseStatus{1, false, 2, 250, 1, 1}));
    EXPECT_EQ(rows[2], (UniverseStatus{2, false, 0, 0, 2, 10}));
    EXPECT_EQ(rows[4], (UniverseStatus{4, false, 0, 0, 4, 4})) << "source 2's frames are not shown";
    for (unsigned s = 0; s < 32; ++s) EXPECT_EQ(rows[s].universe, s);
}

// First the graph has no source, then it has one whose table was never made; the statistics are
// sent in both cases, which shows that the reports did run.
TEST(UniverseStatusReport, NoSourceOrNoTableMeansNoReport) {
    MonitorRig rig;
    rig.monitor.subs.dmx = true;
    rig.monitor.reports(1s, 1000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    rig.graph.sources = {source(3)};
    rig.monitor.reports(2s, 2000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    EXPECT_TRUE(rig.all<event::Universes>().empty());
    EXPECT_TRUE(rig.all<event::Dmx>().empty());
    EXPECT_EQ(rig.all<event::Stats>().size(), 2u);
}

TEST(DmxReport, PresentFlagsAndAllThirtyTwoFrames) {
    MonitorRig rig;
    rig.graph.sources = {source(1)};
    // The first and the last slot are filled, so an error at either end of the dump would show.
    rig.table(1).write_full(31, level(200), 500);
    rig.table(1).write_full(0, level(1), 500);
    rig.monitor.subs.dmx = true;
    rig.monitor.reports(40ms, 1000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    const auto dmx = rig.all<event::Dmx>();
    ASSERT_EQ(dmx.size(), 1u);
    std::array<bool, 32> present{};
    present[0] = present[31] = true;
    EXPECT_EQ(dmx[0]->payload.present, present);
    const auto data = base64_decode(dmx[0]->payload.data);
    ASSERT_TRUE(data);
    // The dump is the 32 frames back to back, empty ones as zeros: slot s starts at byte s * 512,
    // so byte 512 opens slot 1 and 31 * 512 + 511 is the last byte.
    ASSERT_EQ(data->size(), 32u * 512);
    EXPECT_EQ((*data)[0], 1);
    EXPECT_EQ((*data)[512], 0);
    EXPECT_EQ((*data)[31 * 512 + 511], 200);
}

// The debugger picks the source it shows; a choice the graph no longer has falls back to the first.
TEST(DmxReport, ShowsTheChosenSourceOrElseTheFirst) {
    struct Row {
        std::optional<std::uint32_t> chosen;
        std::uint8_t want;  // slot 0's level: source 1 sends 10, source 2 sends 20
    };
    // Source 7 does not exist in the graph, so the last row expects the level of source 1.
    const Row rows[] = {{std::nullopt, 10}, {2, 20}, {1, 10}, {7, 10}};
    for (const Row& row : rows) {
        MonitorRig rig;
        rig.graph.sources = {source(1), source(2)};
        rig.table(1).write_full(0, level(10), 900);
        rig.table(2).write_full(0, level(20), 900);
        // Source 2 alone fills slot 5, so the present flag of that slot tells which source was
        // used, independently of the levels.
        rig.table(2).write_full(5, level(30), 900);
        rig.monitor.subs.dmx = true;
        rig.monitor.subs.dmx_source = row.chosen;
        rig.monitor.reports(100ms, 1000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
        const std::string name = row.chosen ? std::to_string(*row.chosen) : "none";
        const auto dmx = rig.all<event::Dmx>();
        ASSERT_EQ(dmx.size(), 1u) << name;
        const auto data = base64_decode(dmx[0]->payload.data);
        ASSERT_TRUE(data) << name;
        EXPECT_EQ((*data)[0], row.want) << name;
        EXPECT_EQ(dmx[0]->payload.present[5], row.want == 20) << name;
        const auto u = rig.all<event::Universes>();
        ASSERT_EQ(u.size(), 1u) << name;
        EXPECT_EQ(u[0]->payload[0].level, row.want) << "the universe rows follow the same source, chosen " << name;
        EXPECT_EQ(u[0]->payload[5].present, row.want == 20) << name;
    }
}

// ---- Statistics ------------------------------------------------------------------------------

TEST(StatsArithmetic, RatesTruncateAndClamp) {
    struct Row {
        float value;
        std::uint32_t want;
    };
    // Converting a float that uint32_t cannot hold is undefined in C++, so NaN and out-of-range
    // values need handling before the cast. 4294967296 is 2^32, one more than the largest
    // uint32_t, and becomes that largest value.
    const Row rows[] = {
        {2245.76f, 2245},
        {0.999f, 0},
        {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {4294967296.0f, 4294967295u},
        {1e30f, 4294967295u},
        {std::numeric_limits<float>::infinity(), 4294967295u},
    };
    for (const Row& r : rows) EXPECT_EQ(rate_u32(r.value), r.want) << r.value;
    // 440 packets of 638 bytes are 280,720 bytes; times 8 and divided by 1000 that is 2245.76, cut
    // to 2245.
    EXPECT_EQ(kbits_per_sec(440 * 638, 1.0f), 2245u);
    EXPECT_EQ(packets_per_sec(440, 1.0f), 440u);
    EXPECT_EQ(packets_per_sec(45, 1.5f), 30u);
    // An empty interval counts as 1 ms; 0.001 has no exact float, so 7 / 0.001f = 6999.9995.
    EXPECT_EQ(packets_per_sec(7, interval_secs(EngineInstant{0})), 6999u);
    EXPECT_FLOAT_EQ(interval_secs(1500ms), 1.5f);
    EXPECT_FLOAT_EQ(interval_secs(EngineInstant{2'000'000'001}), 2.0f);
}

TEST(StatsReport, RatesOverTheIntervalThenCountersStartOver) {
    MonitorRig rig;
    rig.graph.sources = {source(1)};
    rig.graph.outputs = {out(2, OutputKind::art_net), out(3, OutputKind::sacn, Target::unicast(*Ipv4::parse("10.0.0.5"))),
                         out(4, OutputKind::sacn)};
    rig.graph.outputs[1].enabled = false;
    // Packets and bytes for Art-Net, then the same for sACN. Art-Net's 5300 bytes in one second
    // are 42.4 kbit/s, reported as 42.
    rig.sent = {10, 5300, 440, 440 * 638};
    // The arguments are the packet size and the arrival time in ms. 100 packets of 600 bytes make
    // 480 kbit/s, and 900 is recent enough at 1000 for the signal to count as present.
    for (int i = 0; i < 100; ++i) rig.input.count(600, 900);
    rig.monitor.reports(1s, 1000, rig.graph, rig.lookup, rig.input, rig.sent, true, rig.sink);

    auto stats = rig.all<event::Stats>();
    ASSERT_EQ(stats.size(), 1u);
    StatsPayload want;
    want.running = true;
    want.signal = true;
    want.in_pps = 100;
    want.in_kbps = 480;
    want.input_iface = "lo";
    want.artnet = {true, 10, 42, "eth0", "multicast"};
    // The disarmed output still reports its traffic, interface and target; just its first field
    // turns false.
    want.sacn = {false, 440, 2245, "eth0", "10.0.0.5"};
    EXPECT_EQ(stats[0]->payload, want);
    // The report zeroes the caller's counters, so the next rates cover the new interval alone.
    EXPECT_EQ(rig.sent.sacn_packets, 0u);
    EXPECT_EQ(rig.sent.artnet_bytes, 0u);

    // Next interval: 2 s later, 20 more packets of 100 bytes, nothing sent, last input 2 s ago.
    for (int i = 0; i < 20; ++i) rig.input.count(100, 1000);
    // Just 500 ms after the last report, so nothing is sent and the 20 packets stay counted for
    // the next one.
    rig.monitor.reports(1500ms, 1500, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    EXPECT_EQ(rig.all<event::Stats>().size(), 1u) << "not due before one whole second";
    // The interval runs from the last report sent, at 1 s, and not from the call at 1.5 s: 20
    // packets over 2 s give 10 per second, and 2000 bytes give 8 kbit/s.
    rig.monitor.reports(3s, 3000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    // Collected again because the new event may have moved the list's storage and left the old
    // pointers dangling.
    stats = rig.all<event::Stats>();
    ASSERT_EQ(stats.size(), 2u);
    const StatsPayload& p = stats[1]->payload;
    EXPECT_FALSE(p.running);
    EXPECT_FALSE(p.signal) << "the last packet is 2000 ms old";
    EXPECT_EQ(p.in_pps, 10u);
    EXPECT_EQ(p.in_kbps, 8u);
    EXPECT_EQ(p.sacn.out_pps, 0u);
    EXPECT_EQ(p.error, std::nullopt);
}

// The error stays set in the monitor during the stopped report and is left out of the payload
// there; the reset before the third call is what clears it. The calls are a second apart so that
// each one is due.
TEST(StatsReport, CarriesTheOutputErrorWhileRunning) {
    MonitorRig rig;
    rig.monitor.output_error = "output `Stage`: interface `eth1` is missing";
    rig.monitor.reports(1s, 1000, rig.graph, rig.lookup, rig.input, rig.sent, true, rig.sink);
    rig.monitor.reports(2s, 2000, rig.graph, rig.lookup, rig.input, rig.sent, false, rig.sink);
    rig.monitor.output_error.reset();
    rig.monitor.reports(3s, 3000, rig.graph, rig.lookup, rig.input, rig.sent, true, rig.sink);
    const auto stats = rig.all<event::Stats>();
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0]->payload.error, std::optional<std::string>("output `Stage`: interface `eth1` is missing"));
    EXPECT_EQ(stats[1]->payload.error, std::nullopt) << "nothing is sent while stopped";
    EXPECT_EQ(stats[2]->payload.error, std::nullopt) << "cleared once the interface is usable";
}

TEST(StatsReport, MissingOutputsAreEmpty) {
    MonitorRig rig;
    rig.graph.outputs = {out(2, OutputKind::art_net)};
    rig.sent.sacn_packets = 50;  // counted for a protocol without an output: nobody to show it on
    rig.monitor.reports(1s, 1000, rig.graph, rig.lookup, rig.input, rig.sent, true, rig.sink);
    const auto stats = rig.all<event::Stats>();
    ASSERT_EQ(stats.size(), 1u);
    // A protocol without an output keeps the default row, so the 50 counted packets do not appear
    // as a rate.
    EXPECT_EQ(stats[0]->payload.sacn, OutStat{});
    EXPECT_EQ(stats[0]->payload.input_iface, "");
    EXPECT_FALSE(stats[0]->payload.signal);
}

// Needs no Monitor: the payload is built from the graph and the message alone, with the first
// source's interface filled in and the rest left at its defaults, so it reads as not running.
TEST(StatsReport, RefusedGraph) {
    RoutingGraph g;
    g.sources = {source(1)};
    g.sources[0].iface = "eth3";
    const StatsPayload p = refused_graph_stats(g, "route 4: no such output 9");
    StatsPayload want;
    want.input_iface = "eth3";
    want.error = "route 4: no such output 9";
    EXPECT_EQ(p, want);
}

// The index is the input's position in the route, and the reason travels as text. A default
// outcome has no active input, which gives an empty index and "none" rather than input 0.
TEST(ActiveSourceEvent, CarriesIndexAndReasonText) {
    const EngineEvent e = active_source_event(3, RouteOutcome{1, Reason::failover, true});
    EXPECT_EQ(std::get<event::ActiveSource>(e).payload, (ActiveSource{3, 1, "failover"}));
    const EngineEvent none = active_source_event(3, RouteOutcome{});
    EXPECT_EQ(std::get<event::ActiveSource>(none).payload, (ActiveSource{3, std::nullopt, "none"}));
}

}  // namespace
}  // namespace plivon
