// apply: a refused graph changes nothing; an accepted one is stored, sent and written.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>

#include "core/files.hpp"
#include "json/value.hpp"
#include "model/validate.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

// Tests get a fresh folder, engine double and AppState from this fixture, because gtest builds a
// new fixture object for each test. Nothing that one test applies or writes can reach the next.
class ApplyTest : public ::testing::Test {
protected:
    // Builds the graph anew on each call, so a test can call it again later and compare the result
    // with what the app holds. The ids matter to the refusal rows below: there is one source with
    // id 1 and one output with id 1, and any other id is missing.
    RoutingGraph start_graph() const {
        RoutingGraph g = empty_graph();
        g.sources.push_back(manet_source(1, ""));
        g.outputs.push_back(output(1, OutputKind::art_net));
        g.routes.push_back(route(1, 1, 0, 0));
        return g;
    }

    // Declaration order is the order of construction, and it matters here: config_ needs dir_, and
    // app_ needs the path, the engine and start_graph(). Destruction runs backwards, so app_ is
    // gone before the folder it writes to.
    TempDir dir_;
    fs::path config_ = dir_.path() / "config.json";
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    AppState app_{config_, engine_, start_graph()};
};

TEST_F(ApplyTest, AcceptedGraphIsStoredSentAndWritten) {
    RoutingGraph next = start_graph();
    next.routes[0].out_universe = 5;

    ASSERT_TRUE(app_.apply(next));

    EXPECT_EQ(app_.graph(), next);
    // ASSERT rather than EXPECT, since the next line indexes the list. A count of exactly one also
    // shows that building AppState with its starting graph sends no graph by itself.
    ASSERT_EQ(engine_->graphs_sent().size(), 1u);
    EXPECT_EQ(engine_->graphs_sent()[0], next);
    // Compared byte for byte with the pretty writer, so a change in layout counts as a difference
    // as well as a change in values.
    EXPECT_EQ(slurp(config_), write_graph_pretty(next));
    EXPECT_FALSE(fs::exists(dir_.path() / "config.json.tmp"));
}

// One way to make start_graph() invalid. The name becomes part of the gtest test name, so it may
// hold letters, digits and underscores and must be unique in the suite. The plain function pointer
// means that a row's lambda cannot capture anything.
struct Refusal {
    std::string name;
    void (*spoil)(RoutingGraph&);
};

class ApplyRefusalTest : public ApplyTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ApplyRefusalTest, LeavesGraphEngineAndFileUntouched) {
    // Puts the starting graph on disk first. Without it there would be no earlier file whose bytes
    // could be compared after the refusals.
    app_.save();
    const std::string file_before = slurp(config_);
    RoutingGraph bad = start_graph();
    GetParam().spoil(bad);
    // The expected text comes from the validator itself, so the test holds apply to passing that
    // message on unchanged and does not pin its wording. The row must really spoil the graph,
    // because error() is read without a check.
    const std::string expected_message = validate(bad).error();

    // Both entry points get the same bad graph before anything is compared, so the checks on
    // graph, engine and file cover the two calls together.
    Status st = app_.apply(bad);
    auto got = app_.apply_get(bad);

    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), expected_message);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), expected_message);
    EXPECT_EQ(app_.graph(), start_graph());
    // Looks at commands of every kind, not just at graphs sent, so a refused apply may not reach
    // the engine in some other form. The save() above must not have sent anything either.
    EXPECT_TRUE(engine_->commands().empty());
    EXPECT_EQ(slurp(config_), file_before);
}

// Each row breaks one thing in start_graph(): a second output reusing id 1, a route to output 7
// where only 1 exists, an input from source 3 where only 1 exists, and universe 40000, where an
// Art-Net port address has 15 bits and ends at 32767.
INSTANTIATE_TEST_SUITE_P(
    InvalidGraphs, ApplyRefusalTest,
    ::testing::Values(
        Refusal{"duplicate_output_id", [](RoutingGraph& g) { g.outputs.push_back(output(1, OutputKind::sacn)); }},
        Refusal{"route_to_missing_output", [](RoutingGraph& g) { g.routes[0].output = 7; }},
        Refusal{"input_from_missing_source", [](RoutingGraph& g) { g.routes[0].inputs[0].source = 3; }},
        Refusal{"artnet_universe_out_of_range", [](RoutingGraph& g) { g.routes[0].out_universe = 40000; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(ApplyTest, ApplyGetReturnsTheStoredGraph) {
    RoutingGraph next = start_graph();
    next.master.level = 128;
    auto got = app_.apply_get(next);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, next);
}

// A dialog command on a worker thread and edits on the main thread may apply at the same time; the
// later one wins everywhere, never the stored graph in one place and the other in another.
TEST_F(ApplyTest, RacingAppliesLeaveStoreEngineAndFileAgreeing) {
    // The lambda returns void because ASSERT_TRUE leaves its function with a plain return; a
    // failure ends this thread's loop, not the whole test. With 40 rounds the two threads use
    // levels 0 to 39 and 100 to 139. These never overlap, so the final level tells which thread
    // applied last.
    auto applier = [this](std::uint8_t first) {
        for (int i = 0; i < 40; ++i) {
            RoutingGraph g = start_graph();
            g.master.level = static_cast<std::uint8_t>(first + i);
            ASSERT_TRUE(app_.apply(g));
        }
    };
    std::thread a(applier, 0), b(applier, 100);
    a.join();
    b.join();
    // Read after both joins, so nothing can change it any more. If storing, sending and writing
    // were not one step under a common order, thread a could store last while b sent or wrote
    // last, and one of the two comparisons would see level 39 against 139.
    const RoutingGraph stored = app_.graph();
    EXPECT_EQ(engine_->graphs_sent().back(), stored);
    EXPECT_EQ(slurp(config_), write_graph_pretty(stored));
}

// A working file that cannot be written must not stop the show: the command succeeds and the
// engine runs the new graph.
TEST(ApplyWithoutWritableFile, StillSucceedsAndReachesTheEngine) {
    TempDir dir;
    // A regular file as the parent makes the path impossible to create, even for root, whom
    // permission bits would not stop.
    spit(dir.path() / "blocker", "a file where the directory should be");
    auto engine = std::make_shared<FakeEngine>();
    RoutingGraph g = empty_graph();
    AppState app(dir.path() / "blocker" / "config.json", engine, g);
    g.master.blackout = true;

    EXPECT_TRUE(app.apply(g));
    EXPECT_EQ(app.graph(), g);
    ASSERT_EQ(engine->graphs_sent().size(), 1u);
    EXPECT_TRUE(engine->graphs_sent()[0].master.blackout);
}

// Nothing is read from what could never end (a device, a FIFO) or would not fit in memory.
TEST(ReadFile, RefusesWhatIsNotARegularFileOrTooLarge) {
    TempDir dir;
    make_fifo(dir.path() / "fifo");
    // One byte over the limit is the smallest size that must be refused. The matching file of
    // exactly kMaxFileBytes further down must be read, so the limit itself is still allowed.
    make_sparse(dir.path() / "huge.json", kMaxFileBytes + 1, "{");
    fs::create_directory(dir.path() / "folder");
    struct Row {
        fs::path path;
        const char* message;
    };
    // A folder gets the system's own text, while the device and the FIFO share the reader's
    // wording. If the FIFO were opened for blocking reading, the test would hang with no writer
    // instead of failing.
    for (const Row& row : {
             Row{"/dev/zero", "not a regular file"},
             Row{dir.path() / "fifo", "not a regular file"},
             Row{dir.path() / "folder", "Is a directory"},
             Row{dir.path() / "huge.json", "larger than 64 MiB"},
             Row{dir.path() / "missing.json", "No such file or directory"},
         }) {
        SCOPED_TRACE(row.path.string());
        auto r = read_file(row.path);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), row.message);
    }
    make_sparse(dir.path() / "at_limit.json", kMaxFileBytes, "{");
    auto at_limit = read_file(dir.path() / "at_limit.json");
    ASSERT_TRUE(at_limit.ok()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), kMaxFileBytes);
}

TEST(MoveAsideRejected, KeepsTheFileWholeUnderAFreshNameAndNeverReplaces) {
    TempDir dir;
    const fs::path config = dir.path() / "config.json";
    // A fixed time makes the kept file's name predictable.
    const auto now = std::chrono::system_clock::from_time_t(1765700000);
    // Occupies the name the move would choose first, which forces the numbered form: the first
    // free name after the plain one ends in -2.
    spit(dir.path() / "config.rejected-20251214T081320Z.json", "kept earlier");
    spit(config, "unreadable bytes");

    auto moved = move_aside_rejected(config, now);
    ASSERT_TRUE(moved.ok()) << moved.error();
    // The result has two layers: the outer one says whether the move failed, the inner one whether
    // there was a file to move. Hence the double dereference below to reach the new path.
    ASSERT_TRUE(*moved);
    EXPECT_EQ(**moved, dir.path() / "config.rejected-20251214T081320Z-2.json");
    EXPECT_EQ(slurp(**moved), "unreadable bytes");
    EXPECT_EQ(slurp(dir.path() / "config.rejected-20251214T081320Z.json"), "kept earlier");
    EXPECT_FALSE(fs::exists(config));

    // The first call took the file away, so this one finds nothing at the path. That counts as
    // success with an empty value, not as an error.
    auto nothing = move_aside_rejected(config, now);
    ASSERT_TRUE(nothing.ok()) << nothing.error();
    EXPECT_FALSE(*nothing);
}

// The last extension is dropped and .json.tmp added, whatever it was, and a name without one just
// gets the suffix. The failure test below relies on this when it blocks show.json.tmp to stop a
// save to show.plivon.
TEST(SaveGraphAtomic, TemporaryNameReplacesTheExtension) {
    EXPECT_EQ(temp_path_for("/x/config.json"), fs::path("/x/config.json.tmp"));
    EXPECT_EQ(temp_path_for("/x/show.plivon"), fs::path("/x/show.json.tmp"));
    EXPECT_EQ(temp_path_for("/x/show"), fs::path("/x/show.json.tmp"));
}

TEST(SaveGraphAtomic, CreatesMissingDirectoriesAndReplacesTheFileWhole) {
    TempDir dir;
    const fs::path target = dir.path() / "a" / "b" / "show.plivon";
    RoutingGraph g = empty_graph();
    // The first save has to create a and b; the second meets an existing target and must replace
    // it.
    ASSERT_TRUE(save_graph_atomic(target, g));
    g.master.level = 10;
    ASSERT_TRUE(save_graph_atomic(target, g));
    EXPECT_EQ(slurp(target), write_graph_pretty(g));
    EXPECT_FALSE(fs::exists(dir.path() / "a" / "b" / "show.json.tmp"));
}

TEST(SaveGraphAtomic, FailureLeavesTheTargetAsItWas) {
    TempDir dir;
    const fs::path target = dir.path() / "show.plivon";
    spit(target, "old contents");
    // A directory in the temporary file's place makes the write fail before the rename.
    fs::create_directory(dir.path() / "show.json.tmp");
    Status st = save_graph_atomic(target, empty_graph());
    EXPECT_FALSE(st);
    EXPECT_FALSE(st.error().empty());
    EXPECT_EQ(slurp(target), "old contents");
}

// A show kept elsewhere and linked in (config.json -> shows/tonight.plivon, a link to the current
// show) is the file a save updates; the link stays a link. The saved file keeps its permissions.
TEST(SaveGraphAtomic, WritesThroughSymbolicLinksAndKeepsThePermissions) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link -> what it names, made in order
        const char* saved;                                      // the path handed to the save
        const char* written;                                    // the regular file that must hold the graph
        // Empty means that the file does not exist before the save, so there is no mode to keep.
        std::optional<fs::perms> mode;                          // of `written` before the save
    };
    const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms group_read = private_file | fs::perms::group_read;
    // The linked-folder row needs more than the last link resolved: config.json names
    // current/tonight.plivon, and current is itself a link to shows, so the graph must land in
    // shows/tonight.plivon. The two modes, 0600 and 0640, make sure the old mode is carried over
    // and not replaced by one fixed value.
    const std::vector<Case> cases{
        {"plain file", {}, "show.plivon", "show.plivon", private_file},
        {"plain file, group readable", {}, "show.plivon", "show.plivon", group_read},
        {"relative link", {{"config.json", "shows/tonight.plivon"}}, "config.json", "shows/tonight.plivon", private_file},
        {"link into a linked folder", {{"current", "shows"}, {"config.json", "current/tonight.plivon"}}, "config.json",
         "shows/tonight.plivon", group_read},
        {"chain of links", {{"b.plivon", "shows/tonight.plivon"}, {"a.plivon", "b.plivon"}}, "a.plivon",
         "shows/tonight.plivon", private_file},
        {"link naming no file yet", {{"config.json", "shows/new.plivon"}}, "config.json", "shows/new.plivon",
         std::nullopt},
    };
    RoutingGraph g = empty_graph();
    g.master.level = 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since several rows use the same link and file names.
        TempDir dir;
        fs::create_directories(dir.path() / "shows");
        if (c.mode) {
            spit(dir.path() / c.written, "old show");
            fs::permissions(dir.path() / c.written, *c.mode);
        }
        // The targets are relative, so they count from the folder holding the link, not from the
        // test's working directory.
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir.path() / link);

        ASSERT_TRUE(save_graph_atomic(dir.path() / c.saved, g));
        EXPECT_EQ(slurp(dir.path() / c.written), write_graph_pretty(g));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / c.written)));
        for (const auto& [link, to] : c.links) {
            // symlink_status looks at the link itself, where status would follow it. A save that
            // renamed its temporary file onto the given path would turn the link into a regular
            // file and fail here.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / link))) << link;
            EXPECT_EQ(fs::read_symlink(dir.path() / link), to) << link;
        }
        if (c.mode) {
            EXPECT_EQ(fs::status(dir.path() / c.written).permissions(), *c.mode);
        }
        // Searches the whole tree because a temporary file could be left beside the link or beside
        // the file it leads to.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }
}

TEST(SaveGraphAtomic, ALoopOfLinksIsRefusedAndNothingWritten) {
    TempDir dir;
    // a names b and b names a, so following them never arrives at a file. The save must report the
    // system's ELOOP text and leave the link in place.
    fs::create_symlink("b.plivon", dir.path() / "a.plivon");
    fs::create_symlink("a.plivon", dir.path() / "b.plivon");
    Status st = save_graph_atomic(dir.path() / "a.plivon", empty_graph());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), std::strerror(ELOOP));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "a.plivon")));
}

TEST(KeepRejected, NamesCarryTheUtcTimeAndNeverCollide) {
    TempDir dir;
    const auto t = std::chrono::system_clock::from_time_t(0);
    const fs::path cfg = dir.path() / "config.json";
    std::vector<fs::path> kept;
    // The same path and time three times over, so the time alone cannot tell the names apart. The
    // first keeps the plain name and counting starts at 2; the contents checked below show that no
    // later call overwrote an earlier file.
    for (std::string bytes : {"one", "two", "three"}) kept.push_back(*keep_rejected(cfg, bytes, t));
    EXPECT_EQ(kept[0].filename(), "config.rejected-19700101T000000Z.json");
    EXPECT_EQ(kept[1].filename(), "config.rejected-19700101T000000Z-2.json");
    EXPECT_EQ(kept[2].filename(), "config.rejected-19700101T000000Z-3.json");
    EXPECT_EQ(slurp(kept[0]), "one");
    EXPECT_EQ(slurp(kept[2]), "three");
}

TEST(Utf8Lossy, ReplacesOnlyWhatIsNotUtf8) {
    // A cut-off sequence becomes one replacement character (e2 82 gives one), while the encoded
    // surrogate gives one for each of its three bytes. Some literals are split in two because a
    // hex escape takes all hex digits after it: the letter b straight after \x82 would become part
    // of the number.
    const std::pair<std::string, std::string> rows[] = {
        {"/home/tech/show.plivon", "/home/tech/show.plivon"},
        {"/shows/Bühne.plivon", "/shows/Bühne.plivon"},
        {"/shows/B\xfc" "hne.plivon", "/shows/B\xEF\xBF\xBDhne.plivon"},   // Latin-1 byte
        {"a\xe2\x82" "b", "a\xEF\xBF\xBD" "b"},                            // cut-off sequence
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // surrogate, refused byte by byte
        {"end\xf0\x9f", "end\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(json::utf8_lossy(in), out) << in;
}

}  // namespace
}  // namespace plivon::testing
