// The bridge configuration: reading (object or array form), compact writing, and its view of a
// graph.
#include <gtest/gtest.h>

#include "core/fixed_config.hpp"
#include "migrate/load_graph.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

// Compared byte for byte when writing, so key order and number format count. The same text is read
// back in a row further down.
const char* const kDefaultConfigJson =
    R"({"input_iface":"","artnet":{"enabled":false,"iface":"","target":"broadcast","port":6454,"targets":{},"disabled":[]},)"
    R"("sacn":{"enabled":false,"iface":"","target":"broadcast","port":5568,"targets":{},"disabled":[]},"refresh_hz":2.0})";

TEST(ConfigWrite, DefaultsInKeyOrderCompact) { EXPECT_EQ(write_config_compact(FixedConfig{}), kDefaultConfigJson); }

TEST(ConfigWrite, TargetsAscendingAndFloatsInTheirShortestForm) {
    FixedConfig c;
    // Given out of order on purpose. The keys are sorted as numbers, so 2 comes before 10; sorted
    // as text, "10" would come first.
    c.artnet.targets = {{10, 3}, {2, 40}};
    c.artnet.disabled = {1, 5};
    // Widened to double, 0.1f is 0.10000000149011612. The text has to be the shortest one that
    // gives the same float, which is 0.1.
    c.refresh_hz = 0.1f;
    const std::string text = write_config_compact(c);
    EXPECT_NE(text.find(R"("targets":{"2":40,"10":3},"disabled":[1,5])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("refresh_hz":0.1})"), std::string::npos) << text;
}

struct ReadCase {
    std::string name;
    std::string text;
    std::optional<FixedConfig> config;  // nullopt: fails with `message`
    std::string message;
};

// Starts from the defaults, so a row states only what differs from them. The parameter is a plain
// function pointer, which a lambda converts to only if it captures nothing.
FixedConfig with(void (*change)(FixedConfig&)) {
    FixedConfig c;
    change(c);
    return c;
}

class ConfigReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConfigReadTest, ReadsOrNamesTheProblem) {
    const ReadCase& c = GetParam();
    auto got = read_config(c.text);
    // A row with a config must be read without error and match it in full; a row without one must
    // fail with exactly `message`.
    if (c.config) {
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, *c.config);
    } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConfigReadTest,
    ::testing::Values(
        ReadCase{"empty_object_is_all_defaults", "{}", FixedConfig{}, ""},
        ReadCase{"unknown_keys_ignored", R"({"input_iface":"eth0","colour":"blue","artnet":{"speed":3}})",
                 with([](FixedConfig& c) { c.input_iface = "eth0"; }), ""},
        ReadCase{"written_form_reads_back", kDefaultConfigJson, FixedConfig{}, ""},
        ReadCase{"full_sections",
                 R"({"artnet":{"enabled":true,"iface":"eth1","target":"10.0.0.5","port":6455,"targets":{"3":12},"disabled":[0,31]}})",
                 with([](FixedConfig& c) {
                     // Positional, in the order enabled, iface, target, port, targets, disabled.
                     c.artnet = FixedOutput{true, "eth1", "10.0.0.5", 6455, {{3, 12}}, {0, 31}};
                 }),
                 ""},
        // A present section without "port" takes 6454, also for sACN; only an absent one gets 5568.
        ReadCase{"sacn_section_without_port", R"({"sacn":{"enabled":true}})",
                 with([](FixedConfig& c) { c.sacn = FixedOutput{true, "", "broadcast", 6454, {}, {}}; }), ""},
        ReadCase{"array_form", R"(["eth0",[true,"eth0"],{"port":5568},4])", with([](FixedConfig& c) {
                     // Array elements are taken in field order: input_iface, artnet, sacn,
                     // refresh_hz. A section may itself be an array or an object, and a short one
                     // keeps the defaults for the rest, so [true,"eth0"] sets only enabled and
                     // iface.
                     c.input_iface = "eth0";
                     c.artnet.enabled = true;
                     c.artnet.iface = "eth0";
                     c.sacn.port = 5568;
                     c.refresh_hz = 4.0f;
                 }),
                 ""},
        ReadCase{"short_array_keeps_defaults", R"(["eth2"])", with([](FixedConfig& c) { c.input_iface = "eth2"; }), ""},
        ReadCase{"array_too_long", R"(["",{},{},2,"extra"])", std::nullopt,
                 "invalid length 5, expected struct Config with 4 elements"},
        ReadCase{"port_too_wide", R"({"artnet":{"port":70000}})", std::nullopt,
                 "invalid value: integer `70000`, expected u16"},
        ReadCase{"interface_not_text", R"({"input_iface":5})", std::nullopt,
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"refresh_not_a_number", R"({"refresh_hz":"fast"})", std::nullopt,
                 "invalid type: string \"fast\", expected f32"},
        ReadCase{"duplicate_key", R"({"input_iface":"a","input_iface":"b"})", std::nullopt,
                 "duplicate field `input_iface`"},
        ReadCase{"universe_key_not_a_number", R"({"sacn":{"targets":{"one":1}}})", std::nullopt,
                 "invalid type: string \"one\", expected u8"},
        ReadCase{"disabled_universe_too_wide", R"({"artnet":{"disabled":[256]}})", std::nullopt,
                 "invalid value: integer `256`, expected u8"},
        ReadCase{"not_a_record", "true", std::nullopt, "invalid type: boolean `true`, expected struct Config"}),
    [](const auto& info) { return info.param.name; });

TEST(GraphFromConfig, DefaultConfigIsOneMaNet3SourceWithoutInterface) {
    auto g = graph_from_config(FixedConfig{});
    ASSERT_TRUE(g) << g.error();
    ASSERT_EQ(g->sources.size(), 1u);
    EXPECT_EQ(g->sources[0].iface, "");
    // With no interface named, the source is there but switched off. Both output sections are
    // disabled by default, so no output is made.
    EXPECT_FALSE(g->sources[0].enabled);
    EXPECT_TRUE(g->outputs.empty());
    EXPECT_EQ(default_graph(), *g);
}

TEST(GraphFromConfig, SameGraphAsTheOlderConfigurationFile) {
    FixedConfig c;
    c.input_iface = "eth0";
    c.artnet.enabled = true;
    c.artnet.targets = {{0, 100}};
    c.artnet.disabled = {5};
    auto g = graph_from_config(c);
    ASSERT_TRUE(g) << g.error();
    // The graph made directly has to equal the one loaded from the same configuration written out
    // as text.
    EXPECT_EQ(*g, *load_graph(write_config_compact(c)));
    ASSERT_EQ(g->outputs.size(), 1u);
    // One route for each of the 32 universes except the disabled 5. Universe 0 has a target, so
    // its route goes to 100 instead of 0.
    EXPECT_EQ(g->routes.size(), 31u);
    EXPECT_EQ(g->routes[0].out_universe, 100);
}

class ProjectOutputTest : public ::testing::Test {
protected:
    // The last two arguments of route() are the output universe and then the input universe.
    // Output 4 carries 0 to 0 and 2 to 2, while output 6 is disabled and has no routes.
    RoutingGraph graph_ = [] {
        RoutingGraph g = empty_graph();
        g.sources.push_back(manet_source(1, "eth0"));
        g.outputs.push_back(output(4, OutputKind::art_net, Target::unicast(*Ipv4::parse("10.0.0.5"))));
        g.outputs.push_back(output(6, OutputKind::sacn));
        g.outputs.back().iface = "eth1";
        g.outputs.back().enabled = false;
        g.routes.push_back(route(1, 4, 0, 0));
        g.routes.push_back(route(2, 4, 2, 2));
        return g;
    }();
};

TEST_F(ProjectOutputTest, IdenticalUniversesLeaveOnlyTheGaps) {
    FixedOutput c = project_output(graph_, OutputKind::art_net);
    // A universe sent out under its own number needs no target entry. With 0 and 2 routed, the
    // disabled list is 1 and then 3 to 31.
    std::vector<std::uint8_t> gaps{1};
    for (std::uint8_t u = 3; u < 32; ++u) gaps.push_back(u);
    EXPECT_EQ(c.disabled, gaps);
    EXPECT_TRUE(c.targets.empty());
    EXPECT_EQ(c.target, "10.0.0.5");
    EXPECT_TRUE(c.enabled);
}

TEST_F(ProjectOutputTest, MovedUniverseBecomesATargetAndTheLaterRouteWins) {
    graph_.routes.push_back(route(3, 4, 12, 5));
    graph_.routes.push_back(route(4, 4, 13, 5));
    graph_.routes.push_back(route(5, 6, 9, 0));  // another output: not looked at
    FixedOutput c = project_output(graph_, OutputKind::art_net);
    // Both added routes take input universe 5, the first to 12 and the second to 13. The map holds
    // one target for each input universe, so the later one replaces the earlier.
    EXPECT_EQ(c.targets, (std::map<std::uint8_t, std::uint16_t>{{5, 13}}));
    // 32 universes less the routed 0, 2 and 5.
    EXPECT_EQ(c.disabled.size(), 29u);
}

TEST_F(ProjectOutputTest, RoutesWithoutInputsAreSkipped) {
    graph_.routes[1].inputs.clear();
    FixedOutput c = project_output(graph_, OutputKind::art_net);
    EXPECT_EQ(c.disabled.front(), 1);
    // Route 2 was the only one for universe 2. Without inputs it no longer counts, so the list
    // starts 1, 2 instead of 1, 3.
    EXPECT_EQ(c.disabled[1], 2);
}

TEST_F(ProjectOutputTest, MulticastReadsBackAsBroadcastAndMissingKindGivesDefaults) {
    FixedOutput sacn = project_output(graph_, OutputKind::sacn);
    EXPECT_EQ(sacn.target, "broadcast");
    EXPECT_EQ(sacn.iface, "eth1");
    EXPECT_FALSE(sacn.enabled);
    // No route leads to the sACN output, so all 32 universes are listed as disabled.
    EXPECT_EQ(sacn.disabled.size(), 32u);

    // Removes the sACN output, the last in the list, so the graph has none of that kind.
    graph_.outputs.pop_back();
    EXPECT_EQ(project_output(graph_, OutputKind::sacn), FixedConfig::sacn_defaults());
}

TEST_F(ProjectOutputTest, BridgeViewTakesTheFirstMaNet3SourceEvenWithoutInterface) {
    EXPECT_EQ(fixed_config_of(graph_).input_iface, "eth0");
    graph_.sources.insert(graph_.sources.begin(), manet_source(9, ""));
    // The order is now Art-Net 8, MA-Net3 9, MA-Net3 1. The Art-Net source is passed over and
    // source 9 is taken, so the result is its empty interface, neither "eth7" nor the "eth0" of
    // source 1.
    graph_.sources.insert(graph_.sources.begin(), artnet_source(8, "eth7"));
    const FixedConfig c = fixed_config_of(graph_);
    EXPECT_EQ(c.input_iface, "");
    EXPECT_EQ(c.refresh_hz, 2.0f);
    EXPECT_EQ(c.artnet, project_output(graph_, OutputKind::art_net));
}

}  // namespace
}  // namespace plivon::testing
