// Start-up: what the working graph file becomes, what the engine starts with, and when output
// starts by itself.
#include <gtest/gtest.h>

#include <functional>

#include "core/fixed_config.hpp"
#include "core/config_dir.hpp"
#include "migrate/load_graph.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

using StartupTest = ConfigHomeTest;

// Nothing is written to config.json beforehand, so this is a start with no working file at all.
// The default graph is spelled out field by field first, because later tests compare against
// default_graph() as a whole and would not notice if its content changed.
TEST_F(StartupTest, FirstRunWritesTheDefaultGraphAndLeavesOutputStopped) {
    StartedApp started = start();

    const RoutingGraph expected = default_graph();
    ASSERT_EQ(expected.sources.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Manet3Kind>(expected.sources[0].kind));
    EXPECT_EQ(expected.sources[0].iface, "");
    EXPECT_TRUE(expected.outputs.empty());
    EXPECT_TRUE(expected.routes.empty());

    // The graph exists in three places after start-up: what the engine was spawned with, what the
    // application holds, and what is on disk. All three must agree, or the next edit would build
    // on something the engine is not running.
    EXPECT_EQ(spawned_graph, expected);
    EXPECT_EQ(started.app->graph(), expected);
    EXPECT_EQ(slurp(config_json()), write_graph_pretty(expected));
    // A backup belongs to migration, and a leftover temporary file would mean that the first save
    // did not finish cleanly.
    EXPECT_FALSE(fs::exists(app_dir() / "config.bak"));
    EXPECT_FALSE(fs::exists(app_dir() / "config.json.tmp"));
    // The default source has an empty interface, so the condition for automatic output is not met.
    EXPECT_EQ(engine->count_starts(), 0u);
    EXPECT_FALSE(started.notes.rejected);
    EXPECT_FALSE(started.notes.migrated);
}

TEST_F(StartupTest, LegacyBridgeFileIsMigratedAndItsBytesKeptAsBackup) {
    // Odd spacing on purpose: the backup must hold the bytes, not a re-serialisation.
    const std::string legacy =
        "{ \"input_iface\": \"eth0\",\n  \"artnet\": {\"enabled\": true, \"iface\": \"eth0\", \"targets\": {\"2\": 9}}}";
    spit(config_json(), legacy);

    StartedApp started = start();

    EXPECT_TRUE(started.notes.migrated);
    EXPECT_EQ(slurp(app_dir() / "config.bak"), legacy);
    // The expected graph comes from the same load_graph that start-up relies on. This test
    // therefore pins what start-up does with a migration result, not how the individual legacy
    // fields are translated.
    const RoutingGraph migrated = *load_graph(legacy);
    EXPECT_EQ(spawned_graph, migrated);
    EXPECT_EQ(started.app->graph(), migrated);
    EXPECT_EQ(slurp(config_json()), write_graph_pretty(migrated));
    // The file on disk must already be in the current format, so that the next start reads it
    // directly instead of migrating again.
    EXPECT_NE(slurp(config_json()).find("\"version\": 2"), std::string::npos);
    // The migrated MA-Net3 input has an interface: output starts without being asked.
    EXPECT_EQ(engine->count_starts(), 1u);
}

// The source has an interface but is an Art-Net input, which does not trigger automatic output.
// That is why zero starts are expected here, while the migrated file above leads to one.
TEST_F(StartupTest, CurrentFormatFileIsUsedAsItIsWithoutBackup) {
    RoutingGraph g = empty_graph();
    g.sources.push_back(artnet_source(4, "lo"));
    g.outputs.push_back(output(2, OutputKind::art_net));
    g.routes.push_back(route(1, 2, 7, 0, 4));
    spit(config_json(), write_graph_pretty(g));

    StartedApp started = start();

    EXPECT_EQ(spawned_graph, g);
    // The input was itself produced by write_graph_pretty, so equal text also holds if start-up
    // saved the same graph again. What is ruled out is a change of content.
    EXPECT_EQ(slurp(config_json()), write_graph_pretty(g));
    EXPECT_FALSE(fs::exists(app_dir() / "config.bak"));
    EXPECT_FALSE(started.notes.migrated);
    EXPECT_EQ(engine->count_starts(), 0u);
}

TEST_F(StartupTest, EmptyFileIsReplacedByTheDefaultGraphWithoutFuss) {
    spit(config_json(), "");
    StartedApp started = start();
    EXPECT_EQ(spawned_graph, default_graph());
    EXPECT_FALSE(started.notes.rejected);
    // Counting the directory entries covers every side file at once: one entry means config.json
    // alone, with no backup, rejected copy or temporary file. An empty file holds no bytes to
    // preserve, so it is not treated as a rejection.
    EXPECT_EQ(std::distance(fs::directory_iterator(app_dir()), fs::directory_iterator()), 1);
}

// The name becomes the suffix of the generated test name, so it must be unique within the suite
// and use letters, digits and underscores.
struct RejectedCase {
    std::string name;
    std::string bytes;
};

class RejectedFileTest : public ConfigHomeTest, public ::testing::WithParamInterface<RejectedCase> {};

// A file the application cannot use is never destroyed: its bytes are kept beside it before the
// default graph takes its place.
TEST_P(RejectedFileTest, BytesAreKeptAndTheDefaultGraphRuns) {
    const std::string& bytes = GetParam().bytes;
    spit(config_json(), bytes);

    StartedApp started = start();

    // The time stamp in the name can be a literal because the time seen by start-up does not move
    // in these tests.
    const fs::path kept = app_dir() / "config.rejected-20251214T081320Z.json";
    // kept_as and rejected are optionals that are dereferenced below. ASSERT ends the test here if
    // one is empty, where EXPECT would go on to read a missing value.
    ASSERT_TRUE(started.notes.kept_as);
    EXPECT_EQ(*started.notes.kept_as, kept);
    EXPECT_EQ(slurp(kept), bytes);
    ASSERT_TRUE(started.notes.rejected);
    // The wording differs from case to case, so it is enough that some reason is given. The exact
    // text is pinned for one case in DuplicateIdsAreRejectedAndKept.
    EXPECT_FALSE(started.notes.rejected->empty());
    EXPECT_EQ(spawned_graph, default_graph());
    EXPECT_EQ(slurp(config_json()), write_graph_pretty(default_graph()));
    EXPECT_FALSE(fs::exists(app_dir() / "config.bak"));
    EXPECT_EQ(engine->count_starts(), 0u);
}

// The rows fail for different reasons: cut-off JSON, valid JSON that is not an object, an object
// in neither known format, and a well-formed graph whose route 1 names output 9 although the
// outputs list is empty. The last row is readable as a legacy file and becomes unusable through
// its migration result.
INSTANTIATE_TEST_SUITE_P(
    Unusable, RejectedFileTest,
    ::testing::Values(
        RejectedCase{"not_json", "{\"version\": 2, \"sources\": ["},
        RejectedCase{"not_an_object", "[1, 2, 3]"},
        RejectedCase{"unknown_shape", "{\"hello\": \"world\"}"},
        RejectedCase{"graph_fails_validation",
                     R"({"version":2,"sources":[],"outputs":[],"routes":[{"id":1,"output":9,"out_universe":1,)"
                     R"("policy":"priority","inputs":[],"master":255,"failover":{"ttl_ms":2000,)"
                     R"("on_signal_loss":"hold_last_look","auto_return":false,"xfade_ms":0},"enabled":true}],)"
                     R"("master":{"level":255,"blackout":false,"fade_ms":0},"frame_hz":44.0})"},
        // Migrates to an sACN output sending universe 0, which no receiver accepts.
        RejectedCase{"legacy_migrates_to_invalid_graph", R"({"input_iface":"eth0","sacn":{"enabled":true}})"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StartupTest, AKeptRejectedFileIsNeverOverwrittenByALaterOne) {
    spit(config_json(), "first broken");
    // The returned application is a temporary and is gone at the end of this statement, so the
    // first run is over before the file is broken again.
    start();
    // The default graph was written; the user breaks the file again within the same second.
    spit(config_json(), "second broken");
    // The second start gets its own engine, so it does not carry over what the first one recorded.
    engine = std::make_shared<FakeEngine>();
    start();

    EXPECT_EQ(slurp(app_dir() / "config.rejected-20251214T081320Z.json"), "first broken");
    // Both starts see the same time and would choose the same name. The second copy gets the
    // suffix -2 instead of replacing the first.
    EXPECT_EQ(slurp(app_dir() / "config.rejected-20251214T081320Z-2.json"), "second broken");
}

// The files kept beside config.json under a rejected name.
std::vector<fs::path> kept_files(const fs::path& dir) {
    std::vector<fs::path> out;
    // Calling rfind with position 0 can match at the very beginning and nowhere else, which makes
    // it a prefix test. The directory order is unspecified, so callers should rely on the count,
    // or on an element only when there is exactly one.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("config.rejected-", 0) == 0) out.push_back(e.path());
    return out;
}

struct UnreadableCase {
    std::string name;
    // Creates the working file at the given path in its unreadable state. The test has already
    // created the folder by then.
    std::function<void(const fs::path& config_json)> make;
    bool needs_nobody = false;  // made unreadable by permissions: only a root test can drop them
};

class UnreadableWorkingFileTest : public ConfigHomeTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    // Differs from the default graph in the blackout flag, so a saved or sent edit cannot be
    // mistaken for the default graph that start-up put in place.
    RoutingGraph edited() const {
        RoutingGraph g = default_graph();
        g.master.blackout = true;
        return g;
    }
};

// A config.json whose bytes could not be read is left in place at start-up; the first edit must
// move it aside (bytes intact) before writing, never rename the new graph over it.
TEST_P(UnreadableWorkingFileTest, IsMovedAsideWholeBeforeTheFirstSave) {
    // Root can read a file whatever its permission bits say, so the case means something only
    // after switching to an unprivileged user, and that switch itself needs root.
    if (GetParam().needs_nobody && !AsNobody::possible()) GTEST_SKIP() << "needs root to drop file permissions";
    fs::create_directories(app_dir());
    // Moving a file aside needs write access to its folder, not to the file. Both folders are
    // opened up so that the unprivileged user can still rename config.json and create a new one.
    // Without this the test would fail on the folders rather than exercise the unreadable file.
    fs::permissions(home_.path(), fs::perms::all);
    fs::permissions(app_dir(), fs::perms::all);
    GetParam().make(config_json());
    // Size and first bytes are recorded while the process still has its privileges, since the file
    // without permissions cannot be read afterwards.
    const auto size = fs::file_size(config_json());
    const std::string head = slurp_head(config_json());

    // The optional lets the switch of user happen for some rows only, and end before the checks
    // rather than at the end of the test.
    std::optional<AsNobody> nobody;
    if (GetParam().needs_nobody) nobody.emplace();
    StartedApp started = start();
    ASSERT_TRUE(started.notes.rejected);
    // A reason is noted but no kept copy, which tells this case apart from a file that was read
    // and found unusable.
    EXPECT_FALSE(started.notes.kept_as);
    EXPECT_EQ(spawned_graph, default_graph());
    EXPECT_TRUE(kept_files(app_dir()).empty()) << "start-up leaves it where it is";

    // Nothing else in this test asks for a save, so this edit has to bring about both the move and
    // the new file.
    EXPECT_TRUE(started.app->apply(edited()));
    // Privileges come back before the checks, because the file moved aside still has no
    // permissions and slurp_head has to open it.
    nobody.reset();

    ASSERT_EQ(engine->graphs_sent().size(), 1u);
    EXPECT_EQ(engine->graphs_sent()[0], edited());
    const auto kept = kept_files(app_dir());
    ASSERT_EQ(kept.size(), 1u);
    // Size and leading bytes together show that the file was moved whole, without reading the
    // oversized one in full.
    EXPECT_EQ(fs::file_size(kept[0]), size);
    EXPECT_EQ(slurp_head(kept[0]), head);
    EXPECT_EQ(slurp(config_json()), write_graph_pretty(edited()));
}

// The second row is a single byte over the limit, the smallest size that must be refused. It
// leaves needs_nobody at false and so runs without root too.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, UnreadableWorkingFileTest,
    ::testing::Values(
        UnreadableCase{"no_permission",
                       [](const fs::path& p) {
                           spit(p, "{\"version\": 2, \"precious\": true}");
                           fs::permissions(p, fs::perms::none);
                       },
                       true},
        UnreadableCase{"larger_than_the_limit",
                       [](const fs::path& p) { make_sparse(p, kMaxFileBytes + 1, "{\"version\": 2"); }}),
    [](const auto& info) { return info.param.name; });

// What is not a regular file is not ours to move: it stays, the save is refused with a reason,
// and the edit still reaches the engine.
TEST_F(StartupTest, AWorkingFileThatIsNotARegularFileIsNeverReplaced) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    for (const Row& row : {
             Row{"directory", [](const fs::path& p) { spit(p / "inside.txt", "keep me"); }},
             Row{"fifo", [](const fs::path& p) { make_fifo(p); }},
         }) {
        SCOPED_TRACE(row.name);
        // Each row begins with no folder and a new engine. The count of sent graphs below is
        // expected to be exactly one and would include the previous row otherwise.
        std::error_code ec;
        fs::remove_all(app_dir(), ec);
        engine = std::make_shared<FakeEngine>();
        row.make(config_json());
        // symlink_status looks at the entry itself without opening it or following a link. The
        // type is kept to prove later that the same kind of object is still there.
        const auto type = fs::symlink_status(config_json()).type();

        // Opening a FIFO for reading can block until a writer appears, so a start-up that simply
        // opened the path could hang in the second row.
        StartedApp started = start();
        RoutingGraph g = default_graph();
        g.master.level = 7;
        EXPECT_TRUE(started.app->apply(g));
        ASSERT_EQ(engine->graphs_sent().size(), 1u);

        // apply() succeeds although nothing can be saved, so the save is called directly here to
        // get at its error.
        Status saved = started.app->write_working_file();
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), config_json().string() +
                                     " is not replaced: its content could not be read or kept (not a regular file)");
        EXPECT_EQ(fs::symlink_status(config_json()).type(), type);
        EXPECT_TRUE(kept_files(app_dir()).empty());
        // Only the directory has content to compare. Reading the FIFO would wait for a writer that
        // does not exist.
        if (type == fs::file_type::directory) {
            EXPECT_EQ(slurp(config_json() / "inside.txt"), "keep me");
        }
    }
}

// The text is well-formed and in the current format; it is the repeated source id 4 that makes the
// graph unusable.
TEST_F(StartupTest, DuplicateIdsAreRejectedAndKept) {
    RoutingGraph g = empty_graph();
    g.sources.push_back(artnet_source(4, "lo"));
    g.sources.push_back(artnet_source(4, "lo"));
    const std::string bytes = write_graph_pretty(g);
    spit(config_json(), bytes);

    StartedApp started = start();

    ASSERT_TRUE(started.notes.rejected);
    EXPECT_EQ(*started.notes.rejected, "duplicate source id 4");
    ASSERT_TRUE(started.notes.kept_as);
    EXPECT_EQ(slurp(*started.notes.kept_as), bytes);
    EXPECT_EQ(spawned_graph, default_graph());
}

// The flag starts is the expected value for the note, the start count and the running state alike.
struct AutostartCase {
    std::string name;
    std::vector<Source> sources;
    bool starts;
};

class AutostartTest : public ConfigHomeTest, public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(AutostartTest, OutputStartsOnlyForAnMaNet3InputWithAnInterface) {
    RoutingGraph g = empty_graph();
    // Only sources are filled in, so the outcome depends on the inputs and not on outputs or
    // routes.
    g.sources = GetParam().sources;
    spit(config_json(), write_graph_pretty(g));

    StartedApp started = start();

    EXPECT_EQ(started.notes.autostart, GetParam().starts);
    // The exact count also catches an engine that is started twice.
    EXPECT_EQ(engine->count_starts(), GetParam().starts ? 1u : 0u);
    EXPECT_EQ(engine->running(), GetParam().starts);
}

// Works on its own copy, so it can wrap a freshly built source directly in the table below.
Source disabled(Source s) {
    s.enabled = false;
    return s;
}

// An enabled flag of false does not prevent the start, and the search must not stop at the first
// source: in the fifth row source 1 has no interface, but source 2 does.
INSTANTIATE_TEST_SUITE_P(
    Sources, AutostartTest,
    ::testing::Values(AutostartCase{"manet_without_interface", {manet_source(1, "")}, false},
                      AutostartCase{"manet_with_interface", {manet_source(1, "eth0")}, true},
                      AutostartCase{"manet_switched_off_still_counts", {disabled(manet_source(1, "eth0"))}, true},
                      AutostartCase{"artnet_input_does_not_count", {artnet_source(1, "eth0")}, false},
                      AutostartCase{"a_later_manet_source_counts", {manet_source(1, ""), manet_source(2, "eth1")}, true},
                      AutostartCase{"no_sources", {}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(StartupTest, EventsOfTheEngineReachTheEmitter) {
    start();
    StatsPayload stats;
    stats.running = true;
    engine->events.send(event::Stats{stats});
    engine->shutdown();  // closes the channel; the forwarder ends after the event
    // The forwarder delivers independently of this test, so the test waits for the event instead
    // of reading the list at once.
    auto events = emitter->wait_for(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "bridge:stats");
}

// An unset variable (nullopt) and one set to an empty string are different states of the
// environment, and the table covers both.
struct DirCase {
    std::string name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // "" = the temporary directory
};

// Environment variables belong to the whole process. The fixture records both before a test and
// puts them back afterwards, so later tests do not inherit a made-up home directory.
class ConfigDirTest : public ::testing::TestWithParam<DirCase> {
protected:
    void SetUp() override {
        for (const char* v : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* old = std::getenv(v);
            // The value is copied into a string because the pointer from getenv may become invalid
            // once the variable is set again.
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    static void set(const char* name, const std::optional<std::string>& v) {
        if (v) ::setenv(name, v->c_str(), 1);
        else ::unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(ConfigDirTest, ResolvesThePerUserDirectory) {
    set("XDG_CONFIG_HOME", GetParam().xdg);
    set("HOME", GetParam().home);
    // The fallback is the temporary directory itself, with no application folder below it, unlike
    // the other rows.
    const fs::path expected = GetParam().expected.empty() ? fs::temp_directory_path() : fs::path(GetParam().expected);
    EXPECT_EQ(config_dir(), expected);
}

// XDG_CONFIG_HOME counts only if it is an absolute path. With "cfg" the result is the same as with
// an empty or unset variable: .config below HOME.
INSTANTIATE_TEST_SUITE_P(
    Environment, ConfigDirTest,
    ::testing::Values(DirCase{"xdg", "/srv/cfg", "/home/tech", "/srv/cfg/org.plivon.Plivon"},
                      DirCase{"home_when_no_xdg", std::nullopt, "/home/tech", "/home/tech/.config/org.plivon.Plivon"},
                      DirCase{"home_when_xdg_empty", "", "/home/tech", "/home/tech/.config/org.plivon.Plivon"},
                      DirCase{"relative_xdg_ignored", "cfg", "/home/tech", "/home/tech/.config/org.plivon.Plivon"},
                      DirCase{"temporary_directory_last", std::nullopt, std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace plivon::testing
