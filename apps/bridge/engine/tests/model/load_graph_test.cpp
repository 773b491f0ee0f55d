// Loading graph files: telling the three shapes apart, the loader's messages, and what the two
// older bridge configurations become.
#include <gtest/gtest.h>

#include <tuple>

#include "graph_samples.hpp"
#include "migrate/load_graph.hpp"
#include "migrate/python_config.hpp"
#include "model/graph_json.hpp"

namespace plivon {
namespace {

// One refused text. It is a std::string because a row may be built at run time or hold a zero
// byte; a null message marks a JSON error of which only the beginning is compared.
struct Refusal {
    const char* name;
    std::string text;
    const char* message;
};

// The rows follow the loader's decisions. A repeated version key is refused before a shape is
// chosen. An integer version of 2 or more selects the current format, while 2.0 or "2" does not
// count; after that input_iface selects Shape A, and interface together with source and outputs
// selects Shape B. The zero-byte row passes an explicit length of 8, because a std::string made
// from the bare literal would stop at its first byte and be empty.
TEST(LoadGraph, Refusals) {
    const std::vector<Refusal> cases = {
        {"not JSON", "{\"version\": 2", nullptr},
        {"label that is not UTF-8", "{\"version\": 2, \"label\": \"\xc3\x28\"}", nullptr},
        {"nesting beyond the parser's limit", "{\"version\": 2, \"view\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
         "invalid JSON: nesting deeper than 128 levels"},
        {"array root", "[]", "config root is not a JSON object"},
        {"string root", "\"config\"", "config root is not a JSON object"},
        {"empty object", "{}", "unrecognized config shape (no version / input_iface / interface)"},
        {"version 1", R"({"version": 1, "sources": []})", "unrecognized config shape (no version / input_iface / interface)"},
        {"version 2.0 does not count", test::with(test::sample_graph(), "version", 2.0).dump(),
         "unrecognized config shape (no version / input_iface / interface)"},
        {"version 2.5 does not count", R"({"version": 2.5})", "unrecognized config shape (no version / input_iface / interface)"},
        {"version as text does not count", R"({"version": "2"})", "unrecognized config shape (no version / input_iface / interface)"},
        {"version repeated, the current one last", R"({"version": 1, "version": 2, "sources": []})",
         "invalid RoutingGraph: duplicate field `version`"},
        {"version repeated, the current one first", R"({"version": 2, "version": 1, "sources": []})",
         "invalid RoutingGraph: duplicate field `version`"},
        {"version repeated beside an older shape's key", R"({"version": 1, "input_iface": "", "version": 1})",
         "invalid RoutingGraph: duplicate field `version`"},
        {"valid graph followed by a zero byte", test::sample_graph().dump() + std::string("\0garbage", 8), nullptr},
        {"two sources with one id",
         test::with(test::sample_graph(), "sources", test::OJ::array({test::sample_source(), test::sample_source()})).dump(),
         "duplicate source id 1"},
        {"two routes with one id",
         test::with(test::sample_graph(), "routes",
                    test::OJ::array({test::sample_route(), test::with(test::sample_route(), "out_universe", 9)}))
             .dump(),
         "duplicate route id 1"},
        {"current format, bad record", R"({"version": 2, "outputs": []})", "invalid RoutingGraph: missing field `sources`"},
        {"current format, version beyond u32", R"({"version": 4294967296})",
         "invalid RoutingGraph: invalid value: integer `4294967296`, expected u32"},
        {"current format, refused by validation", test::with(test::sample_graph(), "outputs", test::OJ::array()).dump(),
         "route 1 references missing output 1"},
        {"Shape A, wrong type", R"({"input_iface": 5})",
         "invalid legacy Config (Shape A): invalid type: integer `5`, expected a string"},
        {"Shape A, refresh rate not a number", R"({"input_iface": "", "refresh_hz": "fast"})",
         "invalid legacy Config (Shape A): invalid type: string \"fast\", expected f32"},
        {"Shape A, bad universe key", R"({"input_iface": "", "artnet": {"targets": {"one": 1}}})",
         "invalid legacy Config (Shape A): invalid type: string \"one\", expected u8"},
        {"Shape A, repeated key", R"({"input_iface": "", "sacn": {"port": 1, "port": 2}})",
         "invalid legacy Config (Shape A): duplicate field `port`"},
        {"Shape B, missing group", R"({"interface": "eth0", "source": {}, "outputs": []})",
         "invalid python config (Shape B): missing field `group`"},
        {"Shape B, missing universes", R"({"interface": "eth0", "source": {"group": "x", "port": 1}, "outputs": []})",
         "invalid python config (Shape B): missing field `universes`"},
        {"Shape B, port too wide",
         R"({"interface": "", "source": {"group": "x", "port": 1}, "outputs": [{"target": "broadcast", "port": 65536}],
             "universes": {"mode": "net"}})",
         "invalid python config (Shape B): invalid value: integer `65536`, expected u16"},
        {"interface and source without outputs", R"({"interface": "eth0", "source": {}})",
         "unrecognized config shape (no version / input_iface / interface)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = load_graph(c.text);
        ASSERT_FALSE(g.ok());
        if (c.message)
            EXPECT_EQ(g.error(), c.message);
        else
            EXPECT_EQ(g.error().rfind("invalid JSON: parse error at line 1", 0), 0u) << g.error();
    }
}

TEST(LoadGraph, CurrentFormatFromVersionTwoUp) {
    for (int version : {2, 3, 7}) {
        auto g = load_graph(test::with(test::sample_graph(), "version", version).dump());
        ASSERT_TRUE(g.ok()) << g.error();
        // The version number is kept as given, not lowered to 2, and the loader has to give what
        // read_graph gives for the same text.
        EXPECT_EQ(g->version, std::uint32_t(version));
        EXPECT_EQ(*g, *read_graph(test::with(test::sample_graph(), "version", version).dump()));
    }
    // A version that is not the current format's falls through to the older shapes.
    auto legacy = load_graph(R"({"version": 2.0, "input_iface": "eth0"})");
    ASSERT_TRUE(legacy.ok()) << legacy.error();
    // 2.0 is a floating-point value, so the text is taken as Shape A, whose input_iface becomes
    // the interface of the source.
    EXPECT_EQ(legacy->sources.at(0).iface, "eth0");
}

// (route id, output id, output universe, local universe) of each route.
using RouteRow = std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::uint8_t>;

// Reduces a graph to the four route values the migration tables list. Only the first input is
// looked at, and at(0) throws for a route that has none.
std::vector<RouteRow> rows(const RoutingGraph& g) {
    std::vector<RouteRow> out;
    for (const Route& r : g.routes) out.emplace_back(r.id, r.output, r.out_universe, r.inputs.at(0).local_universe);
    return out;
}

// Routes u -> universe(u) for the listed local universes, ids from `first_id`.
std::vector<RouteRow> plain_routes(std::uint32_t output, std::uint32_t first_id, std::vector<std::uint8_t> locals,
                                   std::function<std::uint16_t(std::uint8_t)> universe) {
    // Ids are consecutive over the universes listed, with no gap for one left out: locals 3, 4 and
    // 6 from first_id 10 give ids 10, 11 and 12.
    std::vector<RouteRow> out;
    for (std::uint8_t u : locals) out.emplace_back(first_id++, output, universe(u), u);
    return out;
}

std::vector<std::uint8_t> range(unsigned from, unsigned to) {
    std::vector<std::uint8_t> v;
    // Both ends are included: range(0, 31) gives 32 values. The counter is wider than the stored
    // byte, so an upper end of 255 would still end the loop.
    for (unsigned u = from; u <= to; ++u) v.push_back(std::uint8_t(u));
    return v;
}

const std::vector<Ipv4> kManet3Groups = {Ipv4{{236, 4, 1, 0}}, Ipv4{{236, 4, 1, 1}}, Ipv4{{236, 4, 1, 3}}};

// Checks what a migrated graph holds whatever its outputs and routes are. It returns void because
// the ASSERT macros need that; a failed ASSERT leaves only this helper, and the calling test goes
// on with its own checks.
void expect_manet3_source(const RoutingGraph& g, const std::string& iface, const std::vector<Ipv4>& groups,
                          std::uint16_t port) {
    ASSERT_EQ(g.sources.size(), 1u);
    const Source& s = g.sources[0];
    EXPECT_EQ(s.id, 1u);
    EXPECT_EQ(s.label, "MA-Net3");
    EXPECT_EQ(s.iface, iface);
    // A source without an interface is migrated but left disabled.
    EXPECT_EQ(s.enabled, !iface.empty());
    EXPECT_EQ(s.kind, SourceKind(Manet3Kind{groups, port}));
    ASSERT_EQ(s.universe_map.size(), 32u);
    for (unsigned u = 0; u < 32; ++u) EXPECT_EQ(s.universe_map[u], (UniverseTap{std::uint16_t(u), std::uint8_t(u), true}));
    EXPECT_EQ(g.version, 2u);
    EXPECT_EQ(g.master, (Master{255, false, 0}));
    EXPECT_EQ(g.frame_hz, 44.0f);
    EXPECT_TRUE(g.view.empty());
}

// Builds the output a migration should produce. Enabled and priority 100 are the same for every
// row; a field not set here, such as sync_universe, keeps the default of Output.
Output expected_output(std::uint32_t id, const char* label, OutputKind kind, std::string iface, Target target,
                       std::uint16_t port) {
    Output o;
    o.id = id;
    o.label = label;
    o.kind = kind;
    o.iface = std::move(iface);
    o.target = target;
    o.port = port;
    o.enabled = true;
    o.priority = 100;
    return o;
}

struct MigrationCase {
    const char* name;
    const char* text;
    std::vector<Output> outputs;
    std::vector<RouteRow> routes;
};

const Ipv4 kNode{{10, 0, 0, 7}};

// Shape A gives one output per enabled protocol, Art-Net before sACN, numbered over the enabled
// ones only. An output gets a route for each local universe from 0 to 31 that is not disabled,
// leading to the universe in targets or else to its own number, as long as no earlier local
// already leads there.
TEST(LoadGraph, BridgeConfigurationShapeA) {
    auto same = [](std::uint8_t u) { return std::uint16_t(u); };
    auto concat = [](std::vector<RouteRow> a, const std::vector<RouteRow>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the row with both protocols, Art-Net without 0, 1 and 2 keeps 29 locals and ids 1 to 29.
    // sACN goes on at id 30 with local 0 sent to 100, takes 31 to 34 for locals 1 to 4 and 35 to
    // 59 for 6 to 30; the disabled 200 matches no local. In the last row locals 3, 4 and 10 all
    // lead to universe 10: local 3 comes first and keeps it, 4 and 10 get no route, and local 11
    // has id 10.
    const std::vector<MigrationCase> cases = {
        {"nothing enabled", R"({"input_iface": ""})", {}, {}},
        {"Art-Net with defaults", R"({"input_iface": "eth0", "artnet": {"enabled": true}})",
         {expected_output(1, "Art-Net", OutputKind::art_net, "", Target::broadcast(), 6454)},
         plain_routes(1, 1, range(0, 31), same)},
        {"lone sACN is output 1 and keeps port 6454",
         R"({"input_iface": "eth0", "artnet": {"enabled": false, "iface": "x"}, "sacn": {"enabled": true, "target": "Broadcast"}})",
         {expected_output(1, "sACN", OutputKind::sacn, "", Target::multicast(), 6454)},
         plain_routes(1, 1, range(0, 31), same)},
        {"both, route ids run on",
         R"({"input_iface": "eth0", "artnet": {"enabled": true, "iface": "eth1", "target": "10.0.0.7", "port": 6455,
             "disabled": [0, 1, 2]},
             "sacn": {"enabled": true, "targets": {"0": 100}, "disabled": [5, 31, 200]}, "refresh_hz": 30.5})",
         {expected_output(1, "Art-Net", OutputKind::art_net, "eth1", Target::unicast(kNode), 6455),
          expected_output(2, "sACN", OutputKind::sacn, "", Target::multicast(), 6454)},
         concat(plain_routes(1, 1, range(3, 31), same),
                concat(plain_routes(2, 30, {0}, [](std::uint8_t) { return std::uint16_t(100); }),
                       concat(plain_routes(2, 31, range(1, 4), same), plain_routes(2, 35, range(6, 30), same))))},
        {"first local universe leading to a universe wins",
         R"({"input_iface": "", "artnet": {"enabled": true, "targets": {"3": 10, "4": 10}}})",
         {expected_output(1, "Art-Net", OutputKind::art_net, "", Target::broadcast(), 6454)},
         concat(plain_routes(1, 1, range(0, 2), same),
                concat(plain_routes(1, 4, {3}, [](std::uint8_t) { return std::uint16_t(10); }),
                       concat(plain_routes(1, 5, range(5, 9), same), plain_routes(1, 10, range(11, 31), same))))},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = load_graph(c.text);
        ASSERT_TRUE(g.ok()) << g.error();
        const auto iface = test::OJ::parse(c.text)["input_iface"].get<std::string>();
        expect_manet3_source(*g, iface, kManet3Groups, 30020);
        EXPECT_EQ(g->outputs, c.outputs);
        EXPECT_EQ(rows(*g), c.routes);
    }
}

TEST(LoadGraph, BridgeConfigurationShapeB) {
    // The expected universe for mode net: the base plus the local number, held to 0 to 32767.
    // Clamping can give the same universe again, and only the first local that reaches it gets a
    // route.
    auto shift = [](int base) {
        return [base](std::uint8_t u) { return std::uint16_t(std::clamp(base + int(u), 0, 32767)); };
    };
    const Output out1 = expected_output(1, "Art-Net", OutputKind::art_net, "eth0", Target::broadcast(), 6454);
    // With net_base 32760, locals 0 to 7 reach 32760 to 32767 and the rest clamp to the 32767
    // already taken. The largest 64-bit base clamps every local to 32767, so only local 0 is
    // routed; shift takes an int, so the row gives it 32767. In map mode a local needs an entry in
    // map and, when include is given, a place in it: 1 is mapped but not included, 40 included but
    // not mapped. Each output repeats the same routes under new ids. "Map" is not map, so
    // numbering applies and local 1 leads to 1.
    const std::vector<MigrationCase> cases = {
        {"numbering from net_base near the top",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}], "universes": {"mode": "net", "net_base": 32760}})",
         {out1}, plain_routes(1, 1, range(0, 7), shift(32760))},
        {"numbering from a negative net_base",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}], "universes": {"mode": "net", "net_base": -5}})",
         {out1}, [&] {
             // From -5, locals 0 to 5 all give 0 and local 0 keeps it; local 6 is the next with a
             // new universe, 1, and takes id 2.
             auto r = plain_routes(1, 1, {0}, shift(-5));
             auto rest = plain_routes(1, 2, range(6, 31), shift(-5));
             r.insert(r.end(), rest.begin(), rest.end());
             return r;
         }()},
        {"huge net_base does not overflow",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}],
             "universes": {"mode": "net", "net_base": 9223372036854775807, "include": null}})",
         {out1}, plain_routes(1, 1, {0}, shift(32767))},
        {"map mode with an empty map",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}], "universes": {"mode": "map", "map": {}}})",
         {out1}, {}},
        {"map mode with include, two outputs",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}, {"target": "10.0.0.7", "port": 6455}],
             "universes": {"mode": "map", "map": {"1": 11, "2": 12, "3": 13}, "include": [2, 3, 40]}})",
         {out1, expected_output(2, "Art-Net", OutputKind::art_net, "eth0", Target::unicast(kNode), 6455)},
         {{1, 1, 12, 2}, {2, 1, 13, 3}, {3, 2, 12, 2}, {4, 2, 13, 3}}},
        {"mode names are exact",
         R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
             "outputs": [{"target": "broadcast", "port": 6454}], "universes": {"mode": "Map", "map": {"1": 5},
             "include": [1]}})",
         {out1}, {{1, 1, 1, 1}}},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = load_graph(c.text);
        ASSERT_TRUE(g.ok()) << g.error();
        expect_manet3_source(*g, "eth0", {Ipv4{{236, 4, 1, 3}}}, 30020);
        EXPECT_EQ(g->outputs, c.outputs);
        EXPECT_EQ(rows(*g), c.routes);
    }
}

TEST(LoadGraph, ShapeBGroupAndInterface) {
    PythonConfig c;
    c.source = PySource{"not-an-address", 7000};
    c.universes.mode = "net";
    RoutingGraph fallback = migrate_from_python(c);
    expect_manet3_source(fallback, "", {Ipv4{{236, 4, 1, 3}}}, 7000);

    c.interface = "en5";
    c.source.group = "239.1.2.3";
    expect_manet3_source(migrate_from_python(c), "en5", {Ipv4{{239, 1, 2, 3}}}, 7000);
}

TEST(LoadGraph, ParseTarget) {
    struct Row {
        OutputKind kind;
        const char* text;
        Target target;
    };
    const Ipv4 a{{192, 168, 1, 255}};
    // Text that is neither an address nor the word broadcast does not fail: it gives the
    // protocol's default, broadcast for Art-Net and multicast for sACN. For sACN the word
    // broadcast gives multicast too. An address ending in 255 stays a unicast target.
    for (const Row& r : {
             Row{OutputKind::art_net, "broadcast", Target::broadcast()},
             Row{OutputKind::sacn, "broadcast", Target::multicast()},
             Row{OutputKind::art_net, "BroadCAST", Target::broadcast()},
             Row{OutputKind::sacn, "BROADCAST", Target::multicast()},
             Row{OutputKind::art_net, "192.168.1.255", Target::unicast(a)},
             Row{OutputKind::sacn, "192.168.1.255", Target::unicast(a)},
             Row{OutputKind::art_net, "192.168.1.256", Target::broadcast()},
             Row{OutputKind::sacn, " broadcast", Target::multicast()},
             Row{OutputKind::art_net, "multicast", Target::broadcast()},
             Row{OutputKind::sacn, "", Target::multicast()},
         }) {
        EXPECT_EQ(parse_target(r.kind, r.text), r.target) << r.text;
    }
}

TEST(LoadGraph, DefaultRoute) {
    Route expected;
    expected.id = 7;
    expected.output = 2;
    expected.out_universe = 300;
    expected.output_enabled = true;
    expected.policy = MergePolicy::priority;
    // These braces fill fields by position, so reordering the fields of RouteInput, Failover or
    // Modifiers can change what is expected here without a compile error. 5 is the local universe,
    // the last argument of default_route.
    expected.inputs = {RouteInput{1, 5, 255, false, true, false}};
    expected.master = 255;
    expected.failover = Failover{2000, OnSignalLoss::hold_last_look, false, 0};
    expected.manual_override = std::nullopt;
    expected.enabled = true;
    expected.modifiers = Modifiers{false, 255, 1, 512};
    EXPECT_EQ(migrate::default_route(7, 2, 300, 5), expected);
}

// Reading back goes through load_graph, so the written text must also be recognised as the current
// format. In the first text local 0 is sent to sACN universe 1, where local 1 would lead by
// itself, so local 1 has no sACN route.
TEST(LoadGraph, MigratedGraphsWriteAndReadBack) {
    for (const char* text : {R"({"input_iface": "eth0", "artnet": {"enabled": true}, "sacn": {"enabled": true,
                               "targets": {"0": 1}}})",
                             R"({"interface": "eth0", "source": {"group": "236.4.1.3", "port": 30020},
                               "outputs": [{"target": "broadcast", "port": 6454}], "universes": {"mode": "net"}})"}) {
        auto g = load_graph(text);
        ASSERT_TRUE(g.ok()) << g.error();
        auto back = load_graph(write_graph_pretty(*g));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, *g);
    }
}

}  // namespace
}  // namespace plivon
