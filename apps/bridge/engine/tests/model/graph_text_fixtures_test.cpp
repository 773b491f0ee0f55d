// The graph texts shared with the view's tests: for every <name>.compact.json and
// <name>.pretty.json under apps/bridge/fixtures/graph_text, reading either text and writing it
// gives both texts byte for byte. The view's writer is held to the same files, so a change to
// either writer that the other does not follow fails one of the two suites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "model/graph_json.hpp"

namespace plivon {
namespace {

namespace fs = std::filesystem;

// PLIVON_FIXTURES is the engine's own folder, apps/bridge/engine/tests/fixtures.
fs::path shared_dir() { return fs::path(PLIVON_FIXTURES) / ".." / ".." / ".." / "fixtures" / "graph_text"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    EXPECT_TRUE(in) << p;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> fixture_names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared_dir())) {
        const std::string file = entry.path().filename().string();
        for (std::string_view suffix : {".compact.json", ".pretty.json"})
            if (file.size() > suffix.size() && file.ends_with(suffix))
                names.insert(file.substr(0, file.size() - suffix.size()));
    }
    return names;
}

TEST(GraphTextFixtures, EachTextReadsAndWritesAsBothForms) {
    const std::set<std::string> names = fixture_names();
    // A folder that went missing must not pass as "nothing to check".
    ASSERT_TRUE(names.contains("empty") && names.contains("default") && names.contains("show"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string compact = slurp(shared_dir() / (name + ".compact.json"));
        const std::string pretty = slurp(shared_dir() / (name + ".pretty.json"));
        for (const std::string* text : {&compact, &pretty}) {
            auto g = read_graph(*text);
            ASSERT_TRUE(g.ok()) << g.error();
            EXPECT_EQ(write_graph_compact(*g), compact);
            EXPECT_EQ(write_graph_pretty(*g), pretty);
        }
    }
}

}  // namespace
}  // namespace plivon
