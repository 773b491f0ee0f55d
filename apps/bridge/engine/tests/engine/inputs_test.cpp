// The input stage on its own: which inputs are live, their scaled frames and their priorities.
#include <gtest/gtest.h>

#include <functional>

#include "engine/inputs.hpp"
#include "engine_test_support.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

// Tests the step that turns a route's inputs into live flags, scaled frames and priorities,
// without threads or sockets. Each test builds a bench, changes its graph or tables, and calls
// run, which brings the tables up to date before gathering and leaves its results in out. Slots
// are written and read at this same time, so an input counts as stale only when its slot was never
// written.
constexpr std::uint64_t kNow = 5000;

// Sources 1 (Art-Net) and 2 (sACN), every slot fresh at kNow; one route with an input on each.
struct Bench {
    RoutingGraph graph;
    TableMap tables;
    RouteState state;
    LiveInputs out;

    Bench() {
        graph.sources = {artnet_source(1), sacn_source(2)};
        graph.routes = {route_to(1, 10, 1, {input_from(1, 0), input_from(2, 0)})};
        for (std::uint32_t id : {1u, 2u}) {
            tables[id] = std::make_shared<SourceCells>(id);
            // Source 1 holds 10 on all channels of all slots, source 2 holds 20.
            for (unsigned s = 0; s < NU; ++s) tables[id]->write_full(s, frame_of(static_cast<std::uint8_t>(id * 10)), kNow);
        }
    }
    Route& route() { return graph.routes[0]; }
    std::vector<std::uint8_t> run() {
        // The per-input state has to match the route first, since a test may have added inputs.
        // Written frames reach the reading side only through take_newest.
        state.fit_inputs(route().inputs.size());
        for (auto& [id, table] : tables) table->take_newest();  // as the worker does at each tick
        gather_inputs(route(), graph, tables, state, kNow, out);
        return out.live;
    }
};

struct LivenessCase {
    const char* name;
    std::function<void(Bench&)> change;
    // One byte per input, in the route's order; solo is the flag expected beside them.
    std::vector<std::uint8_t> live;
    bool solo = false;
};

TEST(InputStage, WhichInputsAreLive) {
    const std::vector<LivenessCase> cases = {
        {"both fresh", [](Bench&) {}, {1, 1}},
        {"input switched off", [](Bench& b) { b.route().inputs[0].enabled = false; }, {0, 1}},
        {"source disabled", [](Bench& b) { b.graph.sources[1].enabled = false; }, {1, 0}},
        {"source missing", [](Bench& b) { b.route().inputs[0].source = 7; }, {0, 1}},
        {"no table for the source", [](Bench& b) { b.tables.erase(2); }, {1, 0}},
        {"slot beyond the table", [](Bench& b) { b.route().inputs[1].local_universe = 32; }, {1, 0}},
        {"tap of the slot switched off",
         [](Bench& b) { b.graph.sources[0].universe_map = {{5, 0, true}, {6, 0, false}}; },
         {0, 1}},
        {"tap of another slot switched off",
         [](Bench& b) { b.graph.sources[0].universe_map = {{6, 3, false}}; },
         {1, 1}},
        {"first source of a duplicated id counts",
         [](Bench& b) {
             Source twin = artnet_source(2);
             twin.enabled = false;
             // The disabled twin goes in front of the enabled source 2, so a lookup that stops at
             // the first match finds it and input 1 is not live.
             b.graph.sources.insert(b.graph.sources.begin(), twin);
         },
         {1, 0}},
        {"solo mutes the others", [](Bench& b) { b.route().inputs[1].solo = true; }, {0, 1}, true},
        {"solo of a switched-off input is no solo",
         [](Bench& b) {
             b.route().inputs[1].solo = true;
             b.route().inputs[1].enabled = false;
         },
         {1, 0}},
        {"solo on a stale input leaves nothing live",
         [](Bench& b) {
             b.route().inputs[1].solo = true;
             // A new table has no written slot, so the input is stale but its solo still holds and
             // mutes the fresh input 0.
             b.tables[2] = std::make_shared<SourceCells>(2);
         },
         {0, 0},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case keeps one change from reaching the next.
        Bench b;
        c.change(b);
        EXPECT_EQ(b.run(), c.live);
        EXPECT_EQ(b.out.solo, c.solo);
    }
}

TEST(InputStage, SoloedOutInputStillRecordsItsFreshTick) {
    Bench b;
    b.route().inputs[1].solo = true;
    b.run();
    // Input 0 is muted, yet its tick is recorded: freshness is tracked apart from solo.
    EXPECT_EQ(b.state.last_live, (std::vector<std::uint64_t>{kNow, kNow}));
}

TEST(InputStage, ScaleRoundsDown) {
    struct Row {
        std::uint8_t scale;
        std::uint8_t in;
        std::uint8_t out;
    };
    // The rows fit value times scale divided by 255, rounded down: 1 at scale 128 is 128 / 255, so
    // 0, while 255 at 128 gives exactly 128.
    for (const Row& r : std::vector<Row>{{255, 255, 255}, {255, 1, 1}, {128, 255, 128}, {128, 1, 0}, {0, 255, 0}, {254, 255, 254}}) {
        Frame f = frame_of(r.in);
        scale_frame(f, r.scale);
        EXPECT_EQ(f[0], r.out) << "scale " << int(r.scale) << " of " << int(r.in);
    }
}

TEST(InputStage, ScaledFrameComesFromTheTable) {
    Bench b;
    b.route().inputs[0].scale = 128;
    b.tables[1]->write_full(0, frame_with({{1, 255}, {2, 1}}), kNow);
    b.run();
    // Channel 2 held 1 and scales to 0, so only channel 1 remains.
    EXPECT_EQ(b.out.frames[0], frame_with({{1, 128}}));
}

TEST(InputStage, PriorityByPositionUnlessAnSacnInputHonoursItsStream) {
    Bench b;
    b.tables[2]->set_priority(0, 150);
    b.route().inputs.push_back(input_from(1, 1));
    b.route().inputs.push_back(input_from(2, 1));
    b.run();
    // Without honoured priorities, inputs count down from 200 by position.
    EXPECT_EQ(b.out.priority, (std::vector<std::uint8_t>{200, 199, 198, 197}));

    b.route().inputs[1].honor_priority = true;  // sACN, slot 0 at 150
    b.route().inputs[2].honor_priority = true;  // Art-Net carries no priority
    b.run();
    // Input 1 takes 150 from its stream and falls below the later inputs, whose own values do not
    // shift. Input 3 is sACN too but does not ask for its stream's priority.
    EXPECT_EQ(b.out.priority, (std::vector<std::uint8_t>{200, 150, 198, 197}));
}

}  // namespace
}  // namespace plivon
