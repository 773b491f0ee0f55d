// Reading graphs: the messages for each kind of bad record, the defaults of optional keys and the
// accepted spellings.
#include <gtest/gtest.h>

#include "graph_samples.hpp"
#include "model/graph_json.hpp"

namespace plivon {
namespace {

using test::OJ;
using test::with;
using test::without;

// One refused input. The name only labels a failure, the text goes to read_graph as it stands, and
// the message must equal the returned error in full, quotes and backticks included.
struct Case {
    std::string name;
    std::string text;
    std::string message;
};

// Each row breaks one thing in a graph that otherwise reads, so the error can only come from that
// change. The samples stay untouched because with and without take their object by value and
// return the altered copy.
TEST(GraphRead, RefusalsNameTheOffendingKeyOrValue) {
    const OJ src = test::sample_source();
    const OJ out = test::sample_output();
    const OJ route = test::sample_route();
    const OJ graph = test::sample_graph();
    // Indexing a const JSON value cannot add a missing key, so the sample route must keep its
    // inputs list and the sample source its universe_map, each with at least one element.
    const OJ input = route["inputs"][0];
    const OJ tap = src["universe_map"][0];

    // Two families of message are kept apart here. A value of the wrong JSON type gives "invalid
    // type", while a number of the right type outside its range gives "invalid value": 256 for a
    // u8, 70000 for a u16, -1 for a u64. A whole number written as 2.0 counts as floating point
    // and is refused for version. The duplicate version row is raw text because a JSON object
    // built in code holds a key once; it also lacks several required keys, so the duplicate has to
    // be reported ahead of them.
    const std::vector<Case> cases = {
        {"graph without master", without(graph, "master").dump(), "missing field `master`"},
        {"graph without frame_hz", without(graph, "frame_hz").dump(), "missing field `frame_hz`"},
        {"version written with a fraction", with(graph, "version", 2.0).dump(),
         "invalid type: floating point `2.0`, expected u32"},
        {"version as text", with(graph, "version", "2").dump(), "invalid type: string \"2\", expected u32"},
        {"version twice", R"({"version": 2, "version": 2, "sources": []})", "duplicate field `version`"},
        {"sources not a list", with(graph, "sources", OJ::object()).dump(), "invalid type: map, expected a sequence"},
        {"root not an object", "[]", "invalid type: sequence, expected struct RoutingGraph"},
        {"master level too high", with(graph, "master", OJ::parse(R"({"level": 256, "blackout": false, "fade_ms": 0})")).dump(),
         "invalid value: integer `256`, expected u8"},
        {"frame_hz as text", with(graph, "frame_hz", "44").dump(), "invalid type: string \"44\", expected f32"},
        {"view value with one number", with(graph, "view", OJ::parse(R"({"s1": [1]})")).dump(),
         "invalid length 1, expected an array of 2 numbers"},
        {"view value as object", with(graph, "view", OJ::parse(R"({"s1": {"x": 1}})")).dump(),
         "invalid type: map, expected an array of 2 numbers"},
        {"view number as text", with(graph, "view", OJ::parse(R"({"s1": [1, "2"]})")).dump(),
         "invalid type: string \"2\", expected f64"},

        {"source without iface", test::graph_with_source(without(src, "iface")), "missing field `iface`"},
        {"answer_poll as text",
         test::graph_with_source(with(src, "kind", OJ::parse(R"({"kind": "art_net", "port": 6454, "answer_poll": "no"})"))),
         "invalid type: string \"no\", expected a boolean"},
        {"source kind without its tag", test::graph_with_source(with(src, "kind", OJ::parse(R"({"port": 1})"))),
         "missing field `kind`"},
        {"source kind unknown", test::graph_with_source(with(src, "kind", OJ::parse(R"({"kind": "dmx"})"))),
         "unknown variant `dmx`, expected one of `manet3`, `art_net`, `sacn`"},
        {"source kind as text", test::graph_with_source(with(src, "kind", "sacn")),
         "invalid type: string \"sacn\", expected struct SourceKind"},
        {"sACN kind without universes",
         test::graph_with_source(with(src, "kind", OJ::parse(R"({"kind": "sacn", "port": 5568})"))),
         "missing field `universes`"},
        {"MA-Net3 group not an address",
         test::graph_with_source(
             with(src, "kind", OJ::parse(R"({"kind": "manet3", "groups": ["236.4.1.256"], "port": 30020})"))),
         "invalid value: string \"236.4.1.256\", expected an IPv4 address"},
        {"tap local too wide", test::graph_with_source(with(src, "universe_map", OJ::array({with(tap, "local", 256)}))),
         "invalid value: integer `256`, expected u8"},
        {"tap without wire", test::graph_with_source(with(src, "universe_map", OJ::array({without(tap, "wire")}))),
         "missing field `wire`"},

        {"output kind unknown", test::graph_with_output(with(out, "kind", "ArtNet")),
         "unknown variant `ArtNet`, expected `art_net` or `sacn`"},
        {"target bare unicast", test::graph_with_output(with(out, "target", "unicast")),
         "invalid value: string \"unicast\" without an address, expected {\"unicast\": \"a.b.c.d\"}"},
        {"target unknown text", test::graph_with_output(with(out, "target", "anycast")),
         "unknown variant `anycast`, expected one of `broadcast`, `multicast`, `unicast`"},
        {"target address part above 255", test::graph_with_output(with(out, "target", OJ::parse(R"({"unicast": "10.0.0.256"})"))),
         "invalid value: string \"10.0.0.256\", expected an IPv4 address"},
        {"target object without unicast", test::graph_with_output(with(out, "target", OJ::parse(R"({"address": "10.0.0.1"})"))),
         "missing field `unicast`"},
        {"target as number", test::graph_with_output(with(out, "target", 1)),
         "invalid type: integer `1`, expected \"broadcast\", \"multicast\" or {\"unicast\": \"a.b.c.d\"}"},
        {"port too wide", test::graph_with_output(with(out, "port", 70000)), "invalid value: integer `70000`, expected u16"},
        {"patch without id", test::graph_with_output(with(out, "patch", OJ::object())), "missing field `id`"},

        {"route without master", test::graph_with_route(without(route, "master")), "missing field `master`"},
        {"route without enabled", test::graph_with_route(without(route, "enabled")), "missing field `enabled`"},
        {"route with empty modifiers", test::graph_with_route(with(route, "modifiers", OJ::object())),
         "missing field `invert`"},
        {"policy with a capital letter", test::graph_with_route(with(route, "policy", "Priority")),
         "unknown variant `Priority`, expected one of `priority`, `htp`, `ltp`, `single`, `backup`, `crossfade`, "
         "`switch`"},
        {"signal loss unknown",
         test::graph_with_route(with(route, "failover",
                                     with(route["failover"], "on_signal_loss", "blackout"))),
         "unknown variant `blackout`, expected one of `hold_last_look`, `snap_zero`, `fade_to_black`, "
         "`go_to_snapshot`"},
        {"manual override negative", test::graph_with_route(with(route, "manual_override", -1)),
         "invalid value: integer `-1`, expected u64"},
        {"input without honor_priority",
         test::graph_with_route(with(route, "inputs", OJ::array({without(input, "honor_priority")}))),
         "missing field `honor_priority`"},
        {"input scale too wide", test::graph_with_route(with(route, "inputs", OJ::array({with(input, "scale", 300)}))),
         "invalid value: integer `300`, expected u8"},
        {"mirror without universe",
         test::graph_with_route(with(route, "mirrors", OJ::parse(R"([{"output": 1}])"))),
         "missing field `out_universe`"},
        {"mirrors null", test::graph_with_route(with(route, "mirrors", nullptr)), "invalid type: null, expected a sequence"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure reported in this pass, since the checks below are
        // shared by all rows.
        SCOPED_TRACE(c.name);
        auto g = read_graph(c.text);
        // Must come before error() is read. If a bad text is accepted, the test ends here and
        // later rows are not tried; a wrong message below only marks a failure and the loop goes
        // on.
        ASSERT_FALSE(g.ok()) << c.text;
        EXPECT_EQ(g.error(), c.message);
    }
}

// The sample graph leaves out every key checked here, so the values seen are the ones the reader
// fills in. A sample that gained one of these keys would stop testing its default.
TEST(GraphRead, OptionalKeysTakeTheirDefaults) {
    auto g = read_graph(test::sample_graph().dump());
    ASSERT_TRUE(g.ok()) << g.error();
    const Route& r = g->routes.at(0);
    EXPECT_TRUE(r.output_enabled);
    EXPECT_TRUE(r.mirrors.empty());
    EXPECT_FALSE(r.manual_override.has_value());
    // These values apply when the whole modifiers object is absent. An object that is present but
    // empty is refused for lacking invert, so defaults are not filled in key by key. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.modifiers, (Modifiers{false, 255, 1, 512}));
    EXPECT_FALSE(r.inputs.at(0).solo);
    EXPECT_TRUE(g->sources.at(0).universe_map.at(0).enabled);
    EXPECT_FALSE(g->outputs.at(0).patch.has_value());
    EXPECT_TRUE(g->view.empty());

    // For patch and manual_override an explicit null reads the same as a missing key. That does
    // not hold for every optional key: a null mirrors is refused in the table above.
    OJ nulls = test::sample_graph();
    nulls["outputs"][0]["patch"] = nullptr;
    nulls["routes"][0]["manual_override"] = nullptr;
    auto n = read_graph(nulls.dump());
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_FALSE(n->outputs[0].patch.has_value());
    EXPECT_FALSE(n->routes[0].manual_override.has_value());
}

// Four spellings, single, backup, crossfade and switch, all read as MergePolicy::single, so the
// policy value alone cannot tell which one the text used. The accepted words are the same seven
// that the unknown variant message lists, and a new spelling belongs in both places.
TEST(GraphRead, PolicySpellings) {
    const std::pair<const char*, MergePolicy> rows[] = {
        {"priority", MergePolicy::priority}, {"htp", MergePolicy::htp},         {"ltp", MergePolicy::ltp},
        {"single", MergePolicy::single},     {"backup", MergePolicy::single},   {"crossfade", MergePolicy::single},
        {"switch", MergePolicy::single},
    };
    for (const auto& [text, policy] : rows) {
        auto g = read_graph(test::graph_with_route(with(test::sample_route(), "policy", text)));
        ASSERT_TRUE(g.ok()) << text << ": " << g.error();
        EXPECT_EQ(g->routes[0].policy, policy) << text;
    }
}

// Unlike version, which refuses 2.0, frame_hz takes a number with or without a fraction. Text such
// as "44" is still refused.
TEST(GraphRead, FrameRateReadsFromIntegerOrFloat) {
    for (OJ hz : {OJ(44), OJ(44.0), OJ::parse("4.4e1")}) {
        auto g = read_graph(with(test::sample_graph(), "frame_hz", hz).dump());
        ASSERT_TRUE(g.ok()) << g.error();
        // Exact comparison works because 44 has an exact float representation; a rate such as
        // 29.97 would need the same rounding on both sides.
        EXPECT_EQ(g->frame_hz, 44.0f);
    }
}

TEST(GraphRead, TargetsAndSourceKinds) {
    // The two plain targets are bare strings, while unicast needs an object carrying the address.
    // An extra key beside unicast is ignored, and an address ending in 255 is still read as
    // unicast, not turned into broadcast.
    const std::pair<OJ, Target> targets[] = {
        {"broadcast", Target::broadcast()},
        {"multicast", Target::multicast()},
        {OJ::parse(R"({"unicast": "192.168.1.255", "note": "kept out"})"), Target::unicast(Ipv4{{192, 168, 1, 255}})},
    };
    for (const auto& [json, target] : targets) {
        auto g = read_graph(test::graph_with_output(with(test::sample_output(), "target", json)));
        ASSERT_TRUE(g.ok()) << g.error();
        EXPECT_EQ(g->outputs[0].target, target) << json.dump();
    }

    // The kind tag picks which keys matter, wherever it stands in the object: in the second row
    // port comes before it. Keys of another kind are ignored without a type check, so a text value
    // under universes passes for art_net, though sacn requires that key. The first art_net row
    // omits answer_poll and must match the default of ArtNetKind, while the next two set it
    // explicitly.
    const std::pair<OJ, SourceKind> kinds[] = {
        {OJ::parse(R"({"kind": "manet3", "groups": ["236.4.1.0", "236.4.1.3"], "port": 30020})"),
         Manet3Kind{{Ipv4{{236, 4, 1, 0}}, Ipv4{{236, 4, 1, 3}}}, 30020}},
        {OJ::parse(R"({"port": 6455, "kind": "art_net", "universes": "ignored"})"), ArtNetKind{6455}},
        {OJ::parse(R"({"kind": "art_net", "port": 6454, "answer_poll": false})"), ArtNetKind{6454, false}},
        {OJ::parse(R"({"kind": "art_net", "port": 6454, "answer_poll": true})"), ArtNetKind{6454, true}},
        {OJ::parse(R"({"kind": "sacn", "port": 5568, "universes": [1, 2, 3, 4]})"), SacnKind{5568, {1, 2, 3, 4}}},
    };
    for (const auto& [json, kind] : kinds) {
        auto g = read_graph(test::graph_with_source(with(test::sample_source(), "kind", json)));
        ASSERT_TRUE(g.ok()) << g.error();
        // The JSON is printed on a mismatch because the loop has no trace label to tell the rows
        // apart.
        EXPECT_EQ(g->sources[0].kind, kind) << json.dump();
    }
}

// Unknown keys are planted at six levels: the graph, a source, its kind, a route's failover, an
// input and the master. Their values vary in type, so the reader must skip them whatever they
// hold.
TEST(GraphRead, UnknownKeysAreIgnoredEverywhere) {
    OJ g = test::sample_graph();
    g["comment"] = "top";
    g["sources"][0]["comment"] = OJ::array({1, 2});
    g["sources"][0]["kind"]["comment"] = nullptr;
    g["routes"][0]["failover"]["comment"] = OJ::object();
    // If key matching ignored case, this text would be taken for the input's scale, which has to
    // be an integer, and the read would fail.
    g["routes"][0]["inputs"][0]["Scale"] = "keys are case-sensitive, so this is just another unknown key";
    g["master"]["comment"] = 1.5;
    auto plain = read_graph(test::sample_graph().dump());
    auto extra = read_graph(g.dump());
    ASSERT_TRUE(extra.ok()) << extra.error();
    // Comparing whole graphs shows that the extra keys neither change a known field nor leave a
    // trace in the result.
    EXPECT_EQ(*extra, *plain);
}

// The text is 14 characters long and stops after a comma, so the parser fails at column 15, one
// past the end.
TEST(GraphRead, NotJsonGivesTheParserMessage) {
    auto g = read_graph("{\"version\": 2,");
    ASSERT_FALSE(g.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test. The message
    // must open with the position, with nothing before it, while the parser's wording after the
    // column is left open.
    EXPECT_EQ(g.error().rfind("parse error at line 1, column 15", 0), 0u) << g.error();
}

}  // namespace
}  // namespace plivon
