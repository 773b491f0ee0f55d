// The command set through the dispatcher: argument decoding, engine commands, the whole graph,
// flags and the desktop's dialogs. The scripted clients' commands are tested in
// scripted_commands_test.cpp.
#include <gtest/gtest.h>

#include "dispatch_fixture.hpp"

namespace plivon::testing {
namespace {

// set_app is never called here. The names are valid ones, so the failure comes from the absent
// state; the wording is left open and only has to be non-empty.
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
    // Names are matched exactly: one extra letter, a capital or an empty name is enough to miss.
    for (std::string_view name : {"get_routing_graphs", "Start_engine", ""}) {
        Reply r = call(name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_NE(r.text.find("unknown command"), std::string::npos) << r.text;
    }
    EXPECT_TRUE(engine_->commands().empty());
}

// One failing call. `name` becomes the suffix of the test's name, where GoogleTest accepts only
// letters, digits and underscores, and `message` is the whole error text, not a part of it.
struct ArgCase {
    std::string name;
    std::string command;
    std::string args;
    std::string message;
};

// Each row runs as a test of its own with a fresh engine, graph and config.json, so a row cannot
// affect the next.
class ArgumentTest : public DispatchTest, public ::testing::WithParamInterface<ArgCase> {};

// The call fails naming the command and the argument, and nothing happens.
TEST_P(ArgumentTest, UndecodableArgumentsFailTheCallAndChangeNothing) {
    // Read before the call, so that the comparison below covers the exact bytes of the saved file.
    const std::string before = file();
    Reply r = call(GetParam().command, GetParam().args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, GetParam().message);
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(app_->graph(), base_graph());
    EXPECT_EQ(file(), before);
    // A call that fails while decoding must not get as far as asking the platform for a restart.
    EXPECT_EQ(platform_.restarts, 0);
}

// The message separates a wrong JSON type ("invalid type", as for 1.0 where an id is due) from a
// right type out of range ("invalid value", as for -1 or 256). A fault inside a record is reported
// under the argument that holds it, so a source without a label names `source`. With two bad
// arguments one is named: route "x" hides level 300.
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
    // rfind with position 0 can match only at the start, so this checks a prefix. What follows the
    // prefix, the description of the syntax error, is left open.
    EXPECT_EQ(r.text.rfind("invalid args for command `blackout`: ", 0), 0u) << r.text;
    EXPECT_TRUE(engine_->commands().empty());
}

// `sent` is the one expected command in the form describe() gives it.
struct EngineCase {
    std::string command;
    std::string args;
    std::string sent;
};

// The rows also fix some edges of decoding: an empty argument text works like "{}", a null source
// counts as none, id lists keep their order and duplicates, and 4294967295, the largest u32, is
// accepted.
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
        // The fake engine collects commands across calls; without this the second row would see
        // the first row's command too.
        engine_->clear();
        EXPECT_EQ(call(row.command, row.args), Reply::value("null")) << row.command;
        EXPECT_EQ(sent(), std::vector<std::string>{row.sent}) << row.command << " " << row.args;
    }
    // After all rows the stored graph is still the one from SetUp: these commands go to the engine
    // only.
    EXPECT_EQ(app_->graph(), base_graph());
}

TEST_F(DispatchTest, RunningFlagIsReadFromTheEngine) {
    EXPECT_EQ(call("get_running"), Reply::value("false"));
    EXPECT_EQ(call("get_engine_status"), Reply::value(R"({"running":false})"));
    // Changed behind the dispatcher's back, with no event sent, so the next answers can be right
    // only if the flag is read anew on each call.
    engine_->running_flag = true;
    EXPECT_EQ(call("get_running"), Reply::value("true"));
    EXPECT_EQ(call("get_engine_status"), Reply::value(R"({"running":true})"));
}

TEST_F(DispatchTest, DiscoveryListsNodesAndSenders) {
    // The project's Art-Net output names no interface, so nothing is polled and no port is opened.
    EXPECT_EQ(call("get_discovery"), Reply::value(R"({"nodes":[],"senders":[]})"));
    // Asking for the discovery lists must not send the engine anything either.
    EXPECT_TRUE(sent().empty());
}

TEST_F(DispatchTest, StartBridgeNeedsAnMaNet3InputWithAnInterface) {
    // The MA-Net3 input has no interface; an Art-Net input with one does not help.
    RoutingGraph g = base_graph();
    // This input has an interface but the wrong protocol, and source 1 has the right protocol but
    // no interface, so neither one meets the condition.
    g.sources.push_back(artnet_source(2, "eth0"));
    use_graph(g);
    EXPECT_EQ(call("start_bridge"), Reply::error("No input interface selected"));
    EXPECT_TRUE(engine_->commands().empty());

    // Source 1 still has no interface, so the start below shows that one MA-Net3 input with an
    // interface is enough.
    g.sources.push_back(manet_source(3, "eth1"));
    g.sources.back().enabled = false;  // not looked at
    use_graph(g);
    EXPECT_EQ(call("start_bridge"), Reply::value("null"));
    // The engine is the same one as before use_graph, so a single "Start" also confirms that the
    // refused call left nothing behind.
    EXPECT_EQ(sent(), std::vector<std::string>{"Start"});
}

TEST_F(DispatchTest, WholeGraphInAndOut) {
    RoutingGraph g = base_graph();
    // A view position and a moved universe make this graph differ from the stored one, so the read
    // below cannot pass on the old graph.
    g.view["s1"] = {10.5, -3.0};
    g.routes[0].out_universe = 30;
    // The compact text serves both as the argument and as the expected answer, so the graph has to
    // come back byte for byte.
    const std::string text = write_graph_compact(g);
    EXPECT_EQ(call("set_routing_graph", R"({"graph":)" + text + "}"), Reply::value("null"));
    EXPECT_EQ(call("get_routing_graph"), Reply::value(text));
    // Setting the graph sends it to the engine once, and reading it sends nothing.
    EXPECT_EQ(engine_->graphs_sent().size(), 1u);

    // The base graph already has an output with id 1, so this makes the whole graph invalid.
    g.outputs.push_back(output(1, OutputKind::art_net));
    EXPECT_EQ(call("set_routing_graph", R"({"graph":)" + write_graph_compact(g) + "}"),
              Reply::error("duplicate output id 1"));
    // A refused graph is not applied in part: the answer is still the last accepted one.
    EXPECT_EQ(call("get_routing_graph"), Reply::value(text));
}

// Reads the interfaces of the machine the test runs on and relies on the loopback being called
// "lo", as on Linux.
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
    // These commands only set flags in the application state. In particular, allow_quit does not
    // stop the engine by itself.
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
    // The refused attempt is counted as well: the platform was asked both times, and its error
    // text became the reply unchanged.
    EXPECT_EQ(platform_.debugger_opened, 2);
}

// Commands that wait for the user's answer in a dialog are the asynchronous ones.
// open_project_path is given its path as an argument, so it stays on the main thread, unlike
// open_project.
TEST(DispatchAsync, OnlyTheDialogCommandsLeaveTheMainThread) {
    for (std::string_view c : {"confirm_discard", "open_project", "save_project_as"}) EXPECT_TRUE(Dispatcher::is_async(c));
    for (std::string_view c : {"open_project_path", "save_project", "set_manet_enabled", "get_routing_graph"})
        EXPECT_FALSE(Dispatcher::is_async(c));
}

}  // namespace
}  // namespace plivon::testing
