// The command set through the dispatcher: argument decoding, engine commands, graph edits and
// their refusals, the bridge configuration, flags and the desktop's dialogs.
#include <gtest/gtest.h>

#include <functional>

#include "core/bridge_config.hpp"
#include "core/dispatch.hpp"
#include "core/graph_edits.hpp"
#include "model/validate.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

std::string describe(const Command& c) {
    auto ids = [](const std::vector<std::uint32_t>& v) {
        std::string s;
        for (auto id : v) s += (s.empty() ? "" : ",") + std::to_string(id);
        return "[" + s + "]";
    };
    switch (c.index()) {
        case 0: return "SetGraph";
        case 1: return "Start";
        case 2: return "Stop";
        case 3: return std::string("SetBlackout ") + (std::get<3>(c).on ? "on" : "off");
        case 4: {
            const auto& d = std::get<4>(c);
            return std::string("SetDmxSubscribe ") + (d.on ? "on" : "off") +
                   (d.source ? " source " + std::to_string(*d.source) : "");
        }
        case 5: return "SetRouteDmx " + ids(std::get<5>(c).ids);
        case 6: return "SetSourceDmx " + ids(std::get<6>(c).ids);
        case 7: return "SetOutputDmx " + ids(std::get<7>(c).ids);
        default: return "Shutdown";
    }
}

// One MA-Net3 input without interface, one Art-Net output and two plain routes.
RoutingGraph base_graph() {
    RoutingGraph g = empty_graph();
    g.sources.push_back(manet_source(1, ""));
    g.outputs.push_back(output(1, OutputKind::art_net));
    g.routes.push_back(route(1, 1, 0, 0));
    g.routes.push_back(route(2, 1, 1, 1));
    return g;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { use_graph(base_graph()); }

    void use_graph(RoutingGraph g) {
        app_ = std::make_shared<AppEngine>(dir_.path() / "config.json", engine_, std::move(g));
        app_->save();
        dispatcher_.set_app(app_);
    }

    Reply call(std::string_view name, std::string_view args = "{}") { return dispatcher_.dispatch(name, args); }

    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const Command& c : engine_->commands()) out.push_back(describe(c));
        return out;
    }

    std::string file() const { return slurp(dir_.path() / "config.json"); }

    TempDir dir_;
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    FakePlatform platform_;
    Dispatcher dispatcher_{platform_};
    std::shared_ptr<AppEngine> app_;
};

TEST(DispatchWithoutState, EveryCommandFailsBeforeStartUp) {
    FakePlatform platform;
    Dispatcher d(platform);
    for (std::string_view name : {"get_routing_graph", "start_engine", "get_features"}) {
        Reply r = d.dispatch(name, "{}");
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.text.empty());
    }
}

TEST_F(DispatchTest, UnknownOrMisspelledCommandsFail) {
    for (std::string_view name : {"get_routing_graphs", "Start_engine", ""}) {
        Reply r = call(name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_NE(r.text.find("unknown command"), std::string::npos) << r.text;
    }
    EXPECT_TRUE(engine_->commands().empty());
}

struct ArgCase {
    std::string name;
    std::string command;
    std::string args;
    std::string message;
};

class ArgumentTest : public DispatchTest, public ::testing::WithParamInterface<ArgCase> {};

// The call fails naming the command and the argument, and nothing happens.
TEST_P(ArgumentTest, UndecodableArgumentsFailTheCallAndChangeNothing) {
    const std::string before = file();
    Reply r = call(GetParam().command, GetParam().args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, GetParam().message);
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(app_->graph(), base_graph());
    EXPECT_EQ(file(), before);
    EXPECT_EQ(platform_.restarts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Decoding, ArgumentTest,
    ::testing::Values(
        ArgCase{"missing", "set_routing_graph", "{}",
                "invalid args `graph` for command `set_routing_graph`: missing required key graph"},
        ArgCase{"wrong_type", "set_dmx_subscribe", R"({"on":"yes"})",
                "invalid args `on` for command `set_dmx_subscribe`: invalid type: string \"yes\", expected a boolean"},
        ArgCase{"dmx_source_not_an_id", "set_dmx_subscribe", R"({"on":true,"source":-1})",
                "invalid args `source` for command `set_dmx_subscribe`: invalid value: integer `-1`, expected u32"},
        ArgCase{"optional_present_with_wrong_type", "flip_route", R"({"route":1,"sourceIndex":"2"})",
                "invalid args `sourceIndex` for command `flip_route`: invalid type: string \"2\", expected u64"},
        ArgCase{"too_wide", "set_master", R"({"level":256})",
                "invalid args `level` for command `set_master`: invalid value: integer `256`, expected u8"},
        ArgCase{"first_bad_argument_in_order_is_named", "set_master", R"({"route":"x","level":300})",
                "invalid args `route` for command `set_master`: invalid type: string \"x\", expected u32"},
        ArgCase{"second_argument_missing", "set_universe_target", R"({"protocol":"art_net","universe":3})",
                "invalid args `target` for command `set_universe_target`: missing required key target"},
        ArgCase{"negative_id_in_list", "set_route_dmx", R"({"routes":[1,-2]})",
                "invalid args `routes` for command `set_route_dmx`: invalid value: integer `-2`, expected u32"},
        ArgCase{"float_is_not_an_id", "arm_output", R"({"id":1.0})",
                "invalid args `id` for command `arm_output`: invalid type: floating point `1.0`, expected u32"},
        ArgCase{"record_field_missing", "add_source", R"({"source":{"id":1}})",
                "invalid args `source` for command `add_source`: missing field `label`"},
        ArgCase{"graph_field_missing", "set_routing_graph", R"({"graph":{"version":2}})",
                "invalid args `graph` for command `set_routing_graph`: missing field `sources`"},
        ArgCase{"config_field_too_wide", "set_config", R"({"config":{"artnet":{"port":65536}}})",
                "invalid args `config` for command `set_config`: invalid value: integer `65536`, expected u16"},
        ArgCase{"text_expected", "open_project_path", R"({"path":null})",
                "invalid args `path` for command `open_project_path`: invalid type: null, expected a string"},
        ArgCase{"feature_flag_missing", "set_manet_enabled", "{}",
                "invalid args `enabled` for command `set_manet_enabled`: missing required key enabled"},
        ArgCase{"arguments_not_an_object", "blackout", "[true]",
                "invalid args for command `blackout`: invalid type: sequence, expected a map"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, ArgumentsThatAreNotJsonFail) {
    Reply r = call("blackout", "{\"on\": tru");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text.rfind("invalid args for command `blackout`: ", 0), 0u) << r.text;
    EXPECT_TRUE(engine_->commands().empty());
}

struct EngineCase {
    std::string command;
    std::string args;
    std::string sent;
};

TEST_F(DispatchTest, EngineCommandsAreQueuedAndAnswerNull) {
    const EngineCase rows[] = {
        {"start_engine", "{}", "Start"},
        {"stop_engine", "{}", "Stop"},
        {"stop_bridge", "", "Stop"},
        {"set_dmx_subscribe", R"({"on":true})", "SetDmxSubscribe on"},
        {"set_dmx_subscribe", R"({"on":false})", "SetDmxSubscribe off"},
        {"set_dmx_subscribe", R"({"on":true,"source":3})", "SetDmxSubscribe on source 3"},
        {"set_dmx_subscribe", R"({"on":true,"source":null})", "SetDmxSubscribe on"},
        {"set_route_dmx", R"({"routes":[3,1,3]})", "SetRouteDmx [3,1,3]"},
        {"set_route_dmx", R"({"routes":[]})", "SetRouteDmx []"},
        {"set_source_dmx", R"({"sources":[1]})", "SetSourceDmx [1]"},
        {"set_output_dmx", R"({"outputs":[4294967295]})", "SetOutputDmx [4294967295]"},
    };
    for (const EngineCase& row : rows) {
        engine_->clear();
        EXPECT_EQ(call(row.command, row.args), Reply::value("null")) << row.command;
        EXPECT_EQ(sent(), std::vector<std::string>{row.sent}) << row.command << " " << row.args;
    }
    EXPECT_EQ(app_->graph(), base_graph());
}

TEST_F(DispatchTest, RunningFlagIsReadFromTheEngine) {
    EXPECT_EQ(call("get_running"), Reply::value("false"));
    EXPECT_EQ(call("get_engine_status"), Reply::value(R"({"running":false})"));
    engine_->running_flag = true;
    EXPECT_EQ(call("get_running"), Reply::value("true"));
    EXPECT_EQ(call("get_engine_status"), Reply::value(R"({"running":true})"));
}

TEST_F(DispatchTest, DiscoveryListsNodesAndSenders) {
    // The project's Art-Net output names no interface, so nothing is polled and no port is opened.
    EXPECT_EQ(call("get_discovery"), Reply::value(R"({"nodes":[],"senders":[]})"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(DispatchTest, StartBridgeNeedsAnMaNet3InputWithAnInterface) {
    // The MA-Net3 input has no interface; an Art-Net input with one does not help.
    RoutingGraph g = base_graph();
    g.sources.push_back(artnet_source(2, "eth0"));
    use_graph(g);
    EXPECT_EQ(call("start_bridge"), Reply::error("No input interface selected"));
    EXPECT_TRUE(engine_->commands().empty());

    g.sources.push_back(manet_source(3, "eth1"));
    g.sources.back().enabled = false;  // not looked at
    use_graph(g);
    EXPECT_EQ(call("start_bridge"), Reply::value("null"));
    EXPECT_EQ(sent(), std::vector<std::string>{"Start"});
}

struct EditCase {
    std::string name;
    std::string command;
    std::string args;
    std::function<void(RoutingGraph&)> change;  // what the stored graph becomes
    bool returns_graph = false;
};

class EditTest : public DispatchTest, public ::testing::WithParamInterface<EditCase> {};

// An edit stores the changed graph, sends it to the engine and writes it to config.json.
TEST_P(EditTest, ChangesTheStoredGraphTheEngineAndTheFile) {
    RoutingGraph expected = base_graph();
    GetParam().change(expected);
    ASSERT_TRUE(validate(expected)) << validate(expected).error();

    Reply r = call(GetParam().command, GetParam().args);

    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, GetParam().returns_graph ? write_graph_compact(expected) : "null");
    EXPECT_EQ(app_->graph(), expected);
    const auto graphs = engine_->graphs_sent();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0], expected);
    EXPECT_EQ(file(), write_graph_pretty(expected));
}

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
                     g.sources.clear();
                     g.routes.clear();
                 },
                 true},
        EditCase{"add_output", "add_output",
                 R"({"output":{"id":2,"label":"Wing","kind":"sacn","iface":"","target":{"unicast":"127.0.0.1"},)"
                 R"("port":5568,"enabled":false,"priority":150}})",
                 [](RoutingGraph& g) {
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

struct RefusedEdit {
    std::string name;
    std::string command;
    std::string args;
    std::function<void(RoutingGraph&)> setup;  // the stored graph before the call
    std::string message;
};

class RefusedEditTest : public DispatchTest, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(RefusedEditTest, ReturnsTheValidationMessageAndKeepsEverything) {
    RoutingGraph start = base_graph();
    GetParam().setup(start);
    use_graph(start);
    const std::string before = file();

    Reply r = call(GetParam().command, GetParam().args);

    EXPECT_EQ(r, Reply::error(GetParam().message));
    EXPECT_EQ(app_->graph(), start);
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(file(), before);
    EXPECT_EQ(call("get_routing_graph"), Reply::value(write_graph_compact(start)));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedEditTest,
    ::testing::Values(
        // Without sources the new routes read source 1, which does not exist.
        RefusedEdit{"new_output_without_sources", "set_output_enabled", R"({"protocol":"art_net","enabled":true})",
                    [](RoutingGraph& g) {
                        g.sources.clear();
                        g.outputs.clear();
                        g.routes.clear();
                    },
                    "route 1 input references missing source 1"},
        RefusedEdit{"mirror_still_names_removed_output", "remove_output", R"({"id":2})",
                    [](RoutingGraph& g) {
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

TEST_F(DispatchTest, EnablingSacnCreatesTheOutputAndOneRoutePerUniverse) {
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
        EXPECT_EQ(built.routes[1 + u], route(8 + u, 10, static_cast<std::uint16_t>(u), static_cast<std::uint8_t>(u), 1));
    }
}

TEST_F(DispatchTest, EnablingArtNetOnAGraphWithoutOutputsIsAccepted) {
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
    EXPECT_EQ(stored.routes[31].id, 32u);
}

TEST_F(DispatchTest, RetargetingTwiceMovesTheSameRoute) {
    ASSERT_TRUE(call("set_universe_target", R"({"protocol":"art_net","universe":1,"target":7})").ok);
    ASSERT_TRUE(call("set_universe_target", R"({"protocol":"art_net","universe":1,"target":9})").ok);
    const RoutingGraph g = app_->graph();
    ASSERT_EQ(g.routes.size(), 2u);
    EXPECT_EQ(g.routes[1].out_universe, 9);
}

TEST_F(DispatchTest, ClearingAPinWithAbsentOrNullIndex) {
    for (std::string_view args : {R"({"route":2})", R"({"route":2,"sourceIndex":null})"}) {
        ASSERT_TRUE(call("flip_route", R"({"route":2,"sourceIndex":0})").ok);
        ASSERT_EQ(app_->graph().routes[1].manual_override, std::optional<std::uint64_t>(0));
        ASSERT_TRUE(call("flip_route", args).ok);
        EXPECT_FALSE(app_->graph().routes[1].manual_override) << args;
    }
}

TEST_F(DispatchTest, WholeGraphInAndOut) {
    RoutingGraph g = base_graph();
    g.view["s1"] = {10.5, -3.0};
    g.routes[0].out_universe = 30;
    const std::string text = write_graph_compact(g);
    EXPECT_EQ(call("set_routing_graph", R"({"graph":)" + text + "}"), Reply::value("null"));
    EXPECT_EQ(call("get_routing_graph"), Reply::value(text));
    EXPECT_EQ(engine_->graphs_sent().size(), 1u);

    g.outputs.push_back(output(1, OutputKind::art_net));
    EXPECT_EQ(call("set_routing_graph", R"({"graph":)" + write_graph_compact(g) + "}"),
              Reply::error("duplicate output id 1"));
    EXPECT_EQ(call("get_routing_graph"), Reply::value(text));
}

TEST_F(DispatchTest, BridgeConfigurationInAndOut) {
    EXPECT_EQ(call("get_config"), Reply::value(write_config_compact(bridge_view(base_graph()))));

    ASSERT_EQ(call("set_config", R"({"config":{"input_iface":"eth0","artnet":{"enabled":true,"targets":{"0":5}}}})"),
              Reply::value("null"));
    const RoutingGraph stored = app_->graph();
    EXPECT_EQ(stored.sources[0].iface, "eth0");
    EXPECT_EQ(stored.routes.size(), 31u);
    const Config view = bridge_view(stored);
    EXPECT_EQ(call("get_config"), Reply::value(write_config_compact(view)));
    EXPECT_EQ(view.artnet.targets, (std::map<std::uint8_t, std::uint16_t>{{0, 5}}));
    // Local universe 5 is shadowed by the move of universe 0 onto 5.
    EXPECT_EQ(view.artnet.disabled, std::vector<std::uint8_t>{5});
}

TEST_F(DispatchTest, BridgeConfigurationThatMigratesToAnInvalidGraphIsRefused) {
    const std::string before = file();
    EXPECT_EQ(call("set_config", R"({"config":{"sacn":{"enabled":true,"port":5568}}})"),
              Reply::error("route 1: sACN out_universe 0 invalid (1..=63999)"));
    EXPECT_EQ(app_->graph(), base_graph());
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(file(), before);
}

TEST_F(DispatchTest, InterfacesIncludeLoopback) {
    Reply r = call("list_interfaces");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text.front(), '[');
    EXPECT_NE(r.text.find(R"("name":"lo")"), std::string::npos) << r.text;
}

TEST_F(DispatchTest, FlagsForTheQuitFlow) {
    EXPECT_EQ(call("set_dirty", R"({"dirty":true})"), Reply::value("null"));
    EXPECT_TRUE(app_->dirty);
    EXPECT_EQ(call("set_dirty", R"({"dirty":false})"), Reply::value("null"));
    EXPECT_FALSE(app_->dirty);
    EXPECT_FALSE(app_->quit_allowed);
    EXPECT_EQ(call("allow_quit"), Reply::value("null"));
    EXPECT_TRUE(app_->quit_allowed);
    EXPECT_TRUE(engine_->commands().empty());
}

TEST_F(DispatchTest, DialogsAndWindowsGoThroughThePlatform) {
    platform_.discard_answer = false;
    EXPECT_EQ(call("confirm_discard"), Reply::value("false"));
    platform_.discard_answer = true;
    EXPECT_EQ(call("confirm_discard"), Reply::value("true"));

    EXPECT_EQ(call("open_debugger"), Reply::value("null"));
    platform_.debugger_error = "failed to create window";
    EXPECT_EQ(call("open_debugger"), Reply::error("failed to create window"));
    EXPECT_EQ(platform_.debugger_opened, 2);
}

TEST(DispatchAsync, OnlyTheDialogCommandsLeaveTheMainThread) {
    for (std::string_view c : {"confirm_discard", "open_project", "save_project_as"}) EXPECT_TRUE(Dispatcher::is_async(c));
    for (std::string_view c : {"open_project_path", "save_project", "set_manet_enabled", "get_routing_graph"})
        EXPECT_FALSE(Dispatcher::is_async(c));
}

}  // namespace
}  // namespace plivon::testing
