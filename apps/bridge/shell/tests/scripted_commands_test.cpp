// The commands for scripted clients through the dispatcher: single-item graph edits and their
// refusals, and the older bridge-configuration view.
#include <gtest/gtest.h>

#include <functional>

#include "core/fixed_config.hpp"
#include "dispatch_fixture.hpp"
#include "model/validate.hpp"
#include "scripted/graph_edits.hpp"

namespace plivon::testing {
namespace {

class ScriptedCommands : public DispatchTest {};

// One accepted call. The test applies change to a copy of base_graph() and expects exactly that
// graph afterwards, so an empty change means the call succeeds and leaves the graph as it was.
struct EditCase {
    std::string name;
    std::string command;
    std::string args;
    std::function<void(RoutingGraph&)> change;  // what the stored graph becomes
    // False means the reply is null. Rows that add, remove or update a whole item expect the new
    // graph back.
    bool returns_graph = false;
};

class EditTest : public ScriptedCommands, public ::testing::WithParamInterface<EditCase> {};

// An edit stores the changed graph, sends it to the engine and writes it to config.json.
TEST_P(EditTest, ChangesTheStoredGraphTheEngineAndTheFile) {
    RoutingGraph expected = base_graph();
    GetParam().change(expected);
    // An invalid expected graph would be a mistake in the table, because such a graph is refused.
    // Stopping here gives the reason instead of a confusing failure below.
    ASSERT_TRUE(validate(expected)) << validate(expected).error();

    Reply r = call(GetParam().command, GetParam().args);

    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, GetParam().returns_graph ? write_graph_compact(expected) : "null");
    EXPECT_EQ(app_->graph(), expected);
    const auto graphs = engine_->graphs_sent();
    // Exactly one SetGraph, also for the rows that change nothing: an edit that finds no match is
    // still sent and saved. The size is asserted first because the next line indexes the list.
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0], expected);
    EXPECT_EQ(file(), write_graph_pretty(expected));
}

// Must stay equal to the JSON of the add_source row. That JSON leaves out enabled for wire 1, so
// the true here pins the default, while wire 2 says false explicitly.
Source sacn_source_json_match() {
    Source s;
    s.id = 5;
    s.label = "Desk";
    s.kind = SacnKind{5568, {1, 2}};
    s.iface = "eth0";
    s.enabled = true;
    s.universe_map = {UniverseTap{1, 0, true}, UniverseTap{2, 1, false}};
    return s;
}

// Ids and positions differ: route 2 is g.routes[1]. In set_universe_target, universe selects a
// route by its local universe and target becomes its output universe, so 5 to 40 finds no route
// and appends route(3, 1, 40, 5) with the next id. In the rows with an unknown id, or without an
// output of the requested kind, the call still succeeds. A level with a null or absent route goes
// to the grand master.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTest,
    ::testing::Values(
        EditCase{"disarm_existing_output", "set_output_enabled", R"({"protocol":"art_net","enabled":false})",
                 [](RoutingGraph& g) { g.outputs[0].enabled = false; }},
        // Only "sacn" exactly means sACN: "sACN" works on the Art-Net output.
        EditCase{"protocol_spelling_is_exact", "set_output_enabled", R"({"protocol":"sACN","enabled":false})",
                 [](RoutingGraph& g) { g.outputs[0].enabled = false; }},
        EditCase{"disabling_a_missing_kind_changes_nothing", "set_output_enabled",
                 R"({"protocol":"sacn","enabled":false})", [](RoutingGraph&) {}},
        EditCase{"retarget_existing_route", "set_universe_target", R"({"protocol":"art_net","universe":1,"target":7})",
                 [](RoutingGraph& g) { g.routes[1].out_universe = 7; }},
        EditCase{"target_for_new_universe_appends_a_route", "set_universe_target",
                 R"({"protocol":"art_net","universe":5,"target":40})",
                 [](RoutingGraph& g) { g.routes.push_back(route(3, 1, 40, 5)); }},
        EditCase{"target_without_output_of_the_kind", "set_universe_target",
                 R"({"protocol":"sacn","universe":5,"target":40})", [](RoutingGraph&) {}},
        EditCase{"pin_an_input", "flip_route", R"({"route":2,"sourceIndex":1})",
                 [](RoutingGraph& g) { g.routes[1].manual_override = 1; }},
        EditCase{"unknown_route_is_no_change", "flip_route", R"({"route":99,"sourceIndex":0})", [](RoutingGraph&) {}},
        EditCase{"route_level", "set_master", R"({"route":2,"level":100})",
                 [](RoutingGraph& g) { g.routes[1].master = 100; }},
        EditCase{"grand_master_with_null_route", "set_master", R"({"route":null,"level":100})",
                 [](RoutingGraph& g) { g.master.level = 100; }},
        EditCase{"grand_master_without_route", "set_master", R"({"level":0})",
                 [](RoutingGraph& g) { g.master.level = 0; }},
        EditCase{"level_of_unknown_route_is_no_change", "set_master", R"({"route":42,"level":1})",
                 [](RoutingGraph&) {}},
        EditCase{"blackout_through_the_graph", "blackout", R"({"on":true})",
                 [](RoutingGraph& g) { g.master.blackout = true; }},
        EditCase{"disarm", "disarm_output", R"({"id":1})", [](RoutingGraph& g) { g.outputs[0].enabled = false; }},
        EditCase{"arm_unknown_output_is_no_change", "arm_output", R"({"id":8})", [](RoutingGraph&) {}},
        EditCase{"add_source", "add_source",
                 R"({"source":{"id":5,"label":"Desk","kind":{"kind":"sacn","port":5568,"universes":[1,2]},)"
                 R"("iface":"eth0","enabled":true,"universe_map":[{"wire":1,"local":0},{"wire":2,"local":1,"enabled":false}]}})",
                 [](RoutingGraph& g) { g.sources.push_back(sacn_source_json_match()); }, true},
        EditCase{"remove_source_takes_its_routes", "remove_source", R"({"id":1})",
                 [](RoutingGraph& g) {
                     // Dropping the source alone would leave routes that read a missing source,
                     // which validation refuses, so they go with it.
                     g.sources.clear();
                     g.routes.clear();
                 },
                 true},
        EditCase{"add_output", "add_output",
                 R"({"output":{"id":2,"label":"Wing","kind":"sacn","iface":"","target":{"unicast":"127.0.0.1"},)"
                 R"("port":5568,"enabled":false,"priority":150}})",
                 [](RoutingGraph& g) {
                     // output() supplies the sACN port and keeps the unicast target, since it
                     // swaps only broadcast for multicast. Label, armed state and priority are
                     // then set to what the JSON says.
                     Output o = output(2, OutputKind::sacn, Target::unicast(*Ipv4::parse("127.0.0.1")));
                     o.label = "Wing";
                     o.enabled = false;
                     o.priority = 150;
                     g.outputs.push_back(o);
                 },
                 true},
        EditCase{"remove_output_takes_its_routes", "remove_output", R"({"id":1})",
                 [](RoutingGraph& g) {
                     g.outputs.clear();
                     g.routes.clear();
                 },
                 true},
        EditCase{"add_route", "add_route",
                 R"({"route":{"id":9,"output":1,"out_universe":9,"policy":"htp","inputs":[{"source":1,)"
                 R"("local_universe":4,"scale":255,"honor_priority":false,"enabled":true}],"master":255,)"
                 R"("failover":{"ttl_ms":2000,"on_signal_loss":"hold_last_look","auto_return":false,"xfade_ms":0},"enabled":true}})",
                 [](RoutingGraph& g) {
                     // The client's id 9 is kept, not replaced by the next free one. Only the
                     // policy is set by hand, so the other JSON fields must match what
                     // default_route fills in; changing those defaults means changing this row.
                     Route r = route(9, 1, 9, 4);
                     r.policy = MergePolicy::htp;
                     g.routes.push_back(r);
                 },
                 true},
        EditCase{"remove_route", "remove_route", R"({"id":1})",
                 [](RoutingGraph& g) { g.routes.erase(g.routes.begin()); }, true},
        EditCase{"update_route", "update_route",
                 R"({"route":{"id":2,"output":1,"out_universe":20,"policy":"switch","inputs":[],"master":9,)"
                 R"("failover":{"ttl_ms":0,"on_signal_loss":"snap_zero","auto_return":true,"xfade_ms":500},"enabled":false}})",
                 [](RoutingGraph& g) {
                     // The route with id 2 is updated in place and keeps its position in the list.
                     // The policy spelled switch in JSON is MergePolicy::single here.
                     Route& r = g.routes[1];
                     r.out_universe = 20;
                     r.policy = MergePolicy::single;
                     r.inputs.clear();
                     r.master = 9;
                     r.failover = Failover{0, OnSignalLoss::snap_zero, true, 500};
                     r.enabled = false;
                 },
                 true},
        EditCase{"update_unknown_route_returns_the_graph_unchanged", "update_route",
                 R"({"route":{"id":77,"output":1,"out_universe":20,"policy":"ltp","inputs":[],"master":9,)"
                 R"("failover":{"ttl_ms":0,"on_signal_loss":"snap_zero","auto_return":true,"xfade_ms":500},"enabled":false}})",
                 [](RoutingGraph&) {}, true}),
    [](const auto& info) { return info.param.name; });

// One refused call. The start graph is base_graph() with setup applied, and the message is
// compared whole, so a prefix would fail the test.
struct RefusedEdit {
    std::string name;
    std::string command;
    std::string args;
    std::function<void(RoutingGraph&)> setup;  // the stored graph before the call
    std::string message;
};

class RefusedEditTest : public ScriptedCommands, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(RefusedEditTest, ReturnsTheValidationMessageAndKeepsEverything) {
    RoutingGraph start = base_graph();
    GetParam().setup(start);
    use_graph(start);
    // Read after use_graph, so the later comparison shows only what the refused edit did to the
    // file.
    const std::string before = file();

    Reply r = call(GetParam().command, GetParam().args);

    EXPECT_EQ(r, Reply::error(GetParam().message));
    EXPECT_EQ(app_->graph(), start);
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(file(), before);
    EXPECT_EQ(call("get_routing_graph"), Reply::value(write_graph_compact(start)));
}

// Each row is an edit that can be carried out but yields an invalid graph, so the result is
// refused as a whole. Target 40000 is above 0x7FFF, which is 32767. Moving local universe 1 to 0
// collides with the route that already sends to universe 0 on output 1.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedEditTest,
    ::testing::Values(
        // Without sources the new routes read source 1, which does not exist.
        RefusedEdit{"new_output_without_sources", "set_output_enabled", R"({"protocol":"art_net","enabled":true})",
                    [](RoutingGraph& g) {
                        // With no output left, the command has to create one with fresh routes
                        // instead of arming an existing one.
                        g.sources.clear();
                        g.outputs.clear();
                        g.routes.clear();
                    },
                    "route 1 input references missing source 1"},
        RefusedEdit{"mirror_still_names_removed_output", "remove_output", R"({"id":2})",
                    [](RoutingGraph& g) {
                        // Removing output 2 does not strip it from the mirrors of route 1, and the
                        // reference left there causes the refusal.
                        g.outputs.push_back(output(2, OutputKind::art_net));
                        g.routes[0].mirrors.push_back(RouteTarget{2, 5, true});
                    },
                    "route 1 references missing output 2"},
        RefusedEdit{"route_to_unknown_output", "add_route",
                    R"({"route":{"id":3,"output":5,"out_universe":1,"policy":"htp","inputs":[],"master":255,)"
                    R"("failover":{"ttl_ms":2000,"on_signal_loss":"hold_last_look","auto_return":false,"xfade_ms":0},"enabled":true}})",
                    [](RoutingGraph&) {}, "route 3 references missing output 5"},
        RefusedEdit{"universe_out_of_range", "set_universe_target", R"({"protocol":"art_net","universe":0,"target":40000})",
                    [](RoutingGraph&) {}, "route 1: Art-Net out_universe 40000 > 0x7FFF"},
        RefusedEdit{"same_universe_twice", "set_universe_target", R"({"protocol":"art_net","universe":1,"target":0})",
                    [](RoutingGraph&) {}, "duplicate (output 1, out_universe 0)"}),
    [](const auto& info) { return info.param.name; });

// New ids continue from those present: output 9 leads to 10 and route 7 to 8. The command's reply
// is only the refusal, so it cannot show what was built.
TEST_F(ScriptedCommands, EnablingSacnCreatesTheOutputAndOneRoutePerUniverse) {
    RoutingGraph g = base_graph();
    g.sources[0].iface = "eth3";
    g.outputs.clear();
    g.routes.clear();
    g.routes.push_back(route(7, 9, 1, 0));  // keeps route ids going
    g.outputs.push_back(output(9, OutputKind::art_net));
    use_graph(g);

    // sACN has no universe 0, so the fresh routes are refused until retargeted.
    EXPECT_EQ(call("set_output_enabled", R"({"protocol":"sacn","enabled":true})"),
              Reply::error("route 8: sACN out_universe 0 invalid (1..=63999)"));

    // Calls the edit directly on the same graph, because the refused result is not stored where
    // the test could read it.
    const RoutingGraph built = edits::set_output_enabled(g, OutputKind::sacn, true);
    ASSERT_EQ(built.outputs.size(), 2u);
    const Output& o = built.outputs[1];
    EXPECT_EQ(o.id, 10u);
    EXPECT_EQ(o.label, "sACN");
    EXPECT_EQ(o.iface, "eth3");
    EXPECT_EQ(o.target, Target::multicast());
    EXPECT_EQ(o.port, 5568);
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.priority, 100);
    ASSERT_EQ(built.routes.size(), 33u);
    for (std::uint32_t u = 0; u < 32; ++u) {
        // Index 0 holds the old route, so universe u sits at 1 + u with id 8 + u: the last one, u
        // = 31, is at index 32 with id 39. Local and output universe start out equal.
        EXPECT_EQ(built.routes[1 + u], route(8 + u, 10, static_cast<std::uint16_t>(u), static_cast<std::uint8_t>(u), 1));
    }
}

// Art-Net does have a universe 0, so the one-to-one routes that sACN refuses pass here.
TEST_F(ScriptedCommands, EnablingArtNetOnAGraphWithoutOutputsIsAccepted) {
    RoutingGraph g = base_graph();
    g.outputs.clear();
    g.routes.clear();
    use_graph(g);
    ASSERT_EQ(call("set_output_enabled", R"({"protocol":"art_net","enabled":true})"), Reply::value("null"));
    const RoutingGraph stored = app_->graph();
    ASSERT_EQ(stored.outputs.size(), 1u);
    EXPECT_EQ(stored.outputs[0].target, Target::broadcast());
    EXPECT_EQ(stored.outputs[0].port, 6454);
    EXPECT_EQ(stored.routes.size(), 32u);
    // Numbering starts at 1 when no route exists, so the 32nd route has id 32.
    EXPECT_EQ(stored.routes[31].id, 32u);
}

// The route is looked up by its local universe, not by where it currently sends. Otherwise the
// second call would find nothing at 1 after the move to 7 and would append a third route.
TEST_F(ScriptedCommands, RetargetingTwiceMovesTheSameRoute) {
    ASSERT_TRUE(call("set_universe_target", R"({"protocol":"art_net","universe":1,"target":7})").ok);
    ASSERT_TRUE(call("set_universe_target", R"({"protocol":"art_net","universe":1,"target":9})").ok);
    const RoutingGraph g = app_->graph();
    ASSERT_EQ(g.routes.size(), 2u);
    EXPECT_EQ(g.routes[1].out_universe, 9);
}

TEST_F(ScriptedCommands, ClearingAPinWithAbsentOrNullIndex) {
    for (std::string_view args : {R"({"route":2})", R"({"route":2,"sourceIndex":null})"}) {
        // Pins again on each pass, since the previous form has already cleared it.
        ASSERT_TRUE(call("flip_route", R"({"route":2,"sourceIndex":0})").ok);
        // Index 0 is a real pin and differs from no pin, so the whole optional is compared.
        ASSERT_EQ(app_->graph().routes[1].manual_override, std::optional<std::uint64_t>(0));
        ASSERT_TRUE(call("flip_route", args).ok);
        EXPECT_FALSE(app_->graph().routes[1].manual_override) << args;
    }
}

TEST_F(ScriptedCommands, BridgeConfigurationInAndOut) {
    EXPECT_EQ(call("get_config"), Reply::value(write_config_compact(fixed_config_of(base_graph()))));

    ASSERT_EQ(call("set_config", R"({"config":{"input_iface":"eth0","artnet":{"enabled":true,"targets":{"0":5}}}})"),
              Reply::value("null"));
    const RoutingGraph stored = app_->graph();
    EXPECT_EQ(stored.sources[0].iface, "eth0");
    // Local universe 5 would go to output universe 5, which universe 0 now occupies, so its route
    // is left out: 32 - 1 = 31.
    EXPECT_EQ(stored.routes.size(), 31u);
    // Computed from the stored graph, so it shows what survives the trip: the target 0 to 5 comes
    // back, and universe 5 appears as disabled although the request never said so.
    const FixedConfig view = fixed_config_of(stored);
    EXPECT_EQ(call("get_config"), Reply::value(write_config_compact(view)));
    EXPECT_EQ(view.artnet.targets, (std::map<std::uint8_t, std::uint16_t>{{0, 5}}));
    // Local universe 5 is shadowed by the move of universe 0 onto 5.
    EXPECT_EQ(view.artnet.disabled, std::vector<std::uint8_t>{5});
}

// sACN enabled without targets starts at universe 0, so the migrated graph fails the same
// validation as one in the current format. The refusal must leave the stored graph, the engine and
// the file alone.
TEST_F(ScriptedCommands, BridgeConfigurationThatMigratesToAnInvalidGraphIsRefused) {
    const std::string before = file();
    EXPECT_EQ(call("set_config", R"({"config":{"sacn":{"enabled":true,"port":5568}}})"),
              Reply::error("route 1: sACN out_universe 0 invalid (1..=63999)"));
    EXPECT_EQ(app_->graph(), base_graph());
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(file(), before);
}

}  // namespace
}  // namespace plivon::testing
