// Writing graphs: the exact project-file text, the compact form, and that what is written reads
// back as the same graph.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "graph_samples.hpp"
#include "model/graph_json.hpp"

namespace plivon {
namespace {

// Reads a whole file under the fixtures directory in binary mode, so line endings reach the byte
// comparisons unchanged. A file that cannot be opened records a failure and yields an empty
// string: the ASSERT macros cannot be used in a function that returns a value, so the caller goes
// on.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(PLIVON_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GraphWrite, PrettyTextIsTheProjectFileFormat) {
    // The loose file has keys out of order, an alias, omitted defaults and unknown keys; the
    // golden file is what the application writes for it.
    const std::string golden = fixture("graph/show.plivon");
    auto loose = read_graph(fixture("graph/show_loose.json"));
    ASSERT_TRUE(loose.ok()) << loose.error();
    EXPECT_EQ(write_graph_pretty(*loose), golden);

    auto again = read_graph(golden);
    ASSERT_TRUE(again.ok()) << again.error();
    // Reading the golden text must give the graph the loose file gave, and writing that must give
    // the golden text again, so a second save changes nothing.
    EXPECT_EQ(*again, *loose);
    EXPECT_EQ(write_graph_pretty(*again), golden);
    EXPECT_NE(golden.back(), '\n');
}

TEST(GraphWrite, CompactTextHasNoWhitespaceAndTheSameContent) {
    auto g = read_graph(fixture("graph/show.plivon"));
    ASSERT_TRUE(g.ok()) << g.error();
    const std::string compact = write_graph_compact(*g);
    // The only spaces allowed are inside strings; the fixture has one label with spaces.
    std::string outside_strings;
    bool in_string = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        char c = compact[i];
        // A backslash inside a string skips the character after it, so an escaped quote does not
        // end the string early.
        if (in_string && c == '\\') {
            ++i;
            continue;
        }
        // The flag flips before the character is kept, so an opening quote is dropped and a
        // closing one stays: {"a":1} leaves {":1}.
        if (c == '"') in_string = !in_string;
        if (!in_string) outside_strings += c;
    }
    EXPECT_EQ(outside_strings.find_first_of(" \n\t\r"), std::string::npos) << compact;
    // Objects in ordered_json compare member by member in sequence, so these two lines check key
    // order as well as content.
    EXPECT_EQ(nlohmann::ordered_json::parse(compact), nlohmann::ordered_json::parse(write_graph_pretty(*g)));
    EXPECT_EQ(nlohmann::ordered_json::parse(compact), graph_to_json(*g));

    auto back = read_graph(compact);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, *g);
}

TEST(GraphWrite, NewProjectGraph) {
    EXPECT_EQ(write_graph_compact(RoutingGraph{}),
              R"({"version":2,"sources":[],"outputs":[],"routes":[],)"
              R"("master":{"level":255,"blackout":false,"fade_ms":0},"frame_hz":44.0})");
}

TEST(GraphWrite, ViewIsSortedByKeyBytesAndLeftOutWhenEmpty) {
    RoutingGraph g;
    // Byte order puts s10 before s2, because '1' sorts below '2' and the numbers are not compared
    // as numbers. Whole coordinates are still written as floating point, 1 as 1.0.
    g.view = {{"s2", {1, 2}}, {"s10", {3, 4}}, {"o1", {5, 6}}, {"m1", {7.5, -8}}};
    const std::string text = write_graph_compact(g);
    EXPECT_NE(text.find(R"("view":{"m1":[7.5,-8.0],"o1":[5.0,6.0],"s10":[3.0,4.0],"s2":[1.0,2.0]})"),
              std::string::npos)
        << text;
    g.view.clear();
    EXPECT_EQ(write_graph_compact(g).find("view"), std::string::npos);
}

TEST(GraphWrite, NumbersReadBackToTheSameValue) {
    for (float hz : {44.0f, 44.1f, 0.0f, 1e-7f, 3.4028235e38f, 30.000002f, -1.5f}) {
        RoutingGraph g;
        g.frame_hz = hz;
        // As a double, 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits to
        // survive.
        g.view["s1"] = {0.1 + 0.2, 1e300};
        auto back = read_graph(write_graph_pretty(g));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->frame_hz, hz);
        EXPECT_EQ(back->view, g.view);
    }
    RoutingGraph g;
    g.frame_hz = 44.1f;
    // Widened to double, 44.1f would print as 44.099998474121094; the writer has to choose digits
    // for a float.
    EXPECT_NE(write_graph_compact(g).find(R"("frame_hz":44.1)"), std::string::npos) << write_graph_compact(g);
}

TEST(GraphWrite, AliasesComeBackAsSingleAndUnknownKeysAreDropped) {
    test::OJ j = test::sample_graph();
    j["routes"][0]["policy"] = "crossfade";
    j["routes"][0]["comment"] = "dropped";
    auto g = read_graph(j.dump());
    ASSERT_TRUE(g.ok()) << g.error();
    const auto written = graph_to_json(*g);
    EXPECT_EQ(written["routes"][0]["policy"], "single");
    EXPECT_FALSE(written["routes"][0].contains("comment"));
    EXPECT_TRUE(written["routes"][0]["manual_override"].is_null());
    EXPECT_TRUE(written["outputs"][0]["patch"].is_null());
}

// A file from before outputs had a sync universe has none and writes none back; a set one is
// written last and reads back.
TEST(GraphWrite, SyncUniverseIsWrittenOnlyWhenSet) {
    struct Row {
        const char* what;
        // nullopt leaves the key out, while a JSON null inside the optional writes the key with
        // null; both must read as unset.
        std::optional<test::OJ> given;
        std::optional<std::uint16_t> read;
    };
    const std::vector<Row> rows = {
        {"absent", std::nullopt, std::nullopt},
        {"null", test::OJ(nullptr), std::nullopt},
        {"set", test::OJ(7), 7},
        {"highest", test::OJ(63999), 63999},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::OJ j = test::sample_graph();
        j["outputs"][0]["kind"] = "sacn";
        j["outputs"][0]["target"] = "multicast";
        if (r.given) j["outputs"][0]["sync_universe"] = *r.given;
        auto g = read_graph(j.dump());
        ASSERT_TRUE(g.ok()) << g.error();
        EXPECT_EQ(g->outputs[0].sync_universe, r.read);
        const auto written = graph_to_json(*g)["outputs"][0];
        EXPECT_EQ(written.contains("sync_universe"), r.read.has_value());
        std::string last_key;
        // Iteration follows insertion order, so the value left after the loop is the key written
        // last.
        for (const auto& item : written.items()) last_key = item.key();
        if (r.read) {
            EXPECT_EQ(last_key, "sync_universe");
            EXPECT_EQ(written.back(), *r.read);
        }
        auto back = read_graph(write_graph_compact(*g));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, *g);
    }
}

TEST(GraphWrite, SyncUniverseOutsideSixteenBitsIsRefused) {
    for (const char* bad : {"70000", "-1", "\"7\"", "1.5"}) {
        test::OJ j = test::sample_graph();
        // Parsing the text keeps each JSON type: 70000 and -1 are integers outside 0 to 65535, "7"
        // is a string and 1.5 a floating-point number.
        j["outputs"][0]["sync_universe"] = test::OJ::parse(bad);
        EXPECT_FALSE(read_graph(j.dump()).ok()) << bad;
    }
}

TEST(GraphWrite, AnswerPollIsWrittenOnlyWhenOff) {
    for (const bool answer : {true, false}) {
        test::OJ j = test::sample_graph();
        j["sources"][0]["kind"] = test::OJ::parse(R"({"kind": "art_net", "port": 6454})");
        // The key is added only for false, so the true case also checks the default of a missing
        // field.
        if (!answer) j["sources"][0]["kind"]["answer_poll"] = false;
        auto g = read_graph(j.dump());
        ASSERT_TRUE(g.ok()) << g.error();
        EXPECT_EQ(std::get<ArtNetKind>(g->sources[0].kind).answer_poll, answer);
        // An older file, without the field, comes back byte for byte.
        EXPECT_EQ(graph_to_json(*g)["sources"][0]["kind"].dump(), j["sources"][0]["kind"].dump());
    }
}

TEST(GraphWrite, CopiesAreIndependent) {
    auto g = read_graph(fixture("graph/show.plivon"));
    ASSERT_TRUE(g.ok()) << g.error();
    // The copy is changed inside a route, a source's variant and the view; storage shared with the
    // original would show up in the original's text below. std::get throws unless the fixture's
    // second source is sACN.
    RoutingGraph copy = *g;
    copy.routes[0].inputs[0].scale = 1;
    std::get<SacnKind>(copy.sources[1].kind).universes.push_back(9);
    copy.view["s2"][0] = 99;
    EXPECT_NE(copy, *g);
    EXPECT_EQ(write_graph_pretty(*g), fixture("graph/show.plivon"));
}

}  // namespace
}  // namespace plivon
