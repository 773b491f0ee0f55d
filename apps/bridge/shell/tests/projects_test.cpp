// Project files and the feature file, through the commands the view calls.
#include <gtest/gtest.h>

#include "core/dispatch.hpp"
#include "core/projects.hpp"
#include "model/validate.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

// State before each ProjectTest call: source 1 feeds Art-Net output 1 through one route. It shares
// no source or output id with project_graph, so comparing the stored graph with either one tells
// which is in force.
RoutingGraph running_graph() {
    RoutingGraph g = empty_graph();
    g.sources.push_back(manet_source(1, "eth0"));
    g.outputs.push_back(output(1, OutputKind::art_net));
    g.routes.push_back(route(1, 1, 3, 3));
    return g;
}

// The graph kept in project files. Its route sends to sACN universe 1, the lowest that validation
// accepts. The view entry makes the equality checks cover that part of the document too.
RoutingGraph project_graph() {
    RoutingGraph g = empty_graph();
    g.sources.push_back(artnet_source(2, "lo"));
    g.outputs.push_back(output(4, OutputKind::sacn, Target::unicast(*Ipv4::parse("127.0.0.1"))));
    g.routes.push_back(route(1, 4, 1, 0, 2));
    g.view["s2"] = {1.0, 2.0};
    return g;
}

// The result carries its own quotes and escapes, so callers splice it into JSON text as it is.
// dump() throws on bytes that are not UTF-8, so a path with such bytes cannot go through here.
std::string json_text(const std::string& s) { return nlohmann::json(s).dump(); }

class ProjectTest : public ::testing::Test {
protected:
    ProjectTest() { dispatcher_.set_app(app_); }

    Reply call(std::string_view name, const std::string& args = "{}") { return dispatcher_.dispatch(name, args); }

    // The running graph, the engine and config.json are exactly as before the call.
    void expect_nothing_changed() {
        EXPECT_EQ(app_->graph(), running_graph());
        EXPECT_TRUE(engine_->commands().empty());
        EXPECT_FALSE(fs::exists(config_));
    }

    // Declaration order matters: config_ is built from dir_, app_ from config_ and engine_, and
    // dispatcher_ from platform_. Destruction runs in reverse, so the directory goes last.
    TempDir dir_;
    fs::path config_ = dir_.path() / "cfg" / "config.json";
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    std::shared_ptr<AppState> app_ = std::make_shared<AppState>(config_, engine_, running_graph());
    FakePlatform platform_;
    Dispatcher dispatcher_{platform_};
};

// The empty graph has to arrive in four places: the reply (compact), the stored state, the engine
// and config.json (pretty). Comparing with a one-element list also proves that exactly one
// SetGraph was sent.
TEST_F(ProjectTest, NewProjectRunsTheEmptyGraph) {
    EXPECT_EQ(call("new_project"), Reply::value(write_graph_compact(empty_graph())));
    EXPECT_EQ(app_->graph(), empty_graph());
    EXPECT_EQ(engine_->graphs_sent(), std::vector<RoutingGraph>{empty_graph()});
    EXPECT_EQ(slurp(config_), write_graph_pretty(empty_graph()));
}

TEST_F(ProjectTest, OpeningByPathReplacesTheRunningGraphAndTheWorkingFile) {
    const fs::path file = dir_.path() / "show.plivon";
    spit(file, write_graph_pretty(project_graph()));

    Reply r = call("open_project_path", R"({"path":)" + json_text(file.string()) + "}");

    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"({"path":)" + json_text(file.string()) + R"(,"graph":)" + write_graph_compact(project_graph()) + "}");
    EXPECT_EQ(app_->graph(), project_graph());
    EXPECT_EQ(engine_->graphs_sent(), std::vector<RoutingGraph>{project_graph()});
    EXPECT_EQ(slurp(config_), write_graph_pretty(project_graph()));
}

TEST_F(ProjectTest, OlderConfigurationOpensMigratedAndSavesAsAGraph) {
    const fs::path file = dir_.path() / "old-bridge.json";
    spit(file, R"({"input_iface":"eth0","artnet":{"enabled":true,"disabled":[4]}})");
    ASSERT_TRUE(call("open_project_path", R"({"path":)" + json_text(file.string()) + "}").ok);
    // Art-Net covers 32 local universes and the file disables one of them, which leaves 32 - 1 =
    // 31 routes.
    EXPECT_EQ(app_->graph().routes.size(), 31u);

    const fs::path saved = dir_.path() / "saved.plivon";
    EXPECT_EQ(call("save_project", R"({"path":)" + json_text(saved.string()) + "}"), Reply::value("null"));
    EXPECT_EQ(slurp(saved), write_graph_pretty(app_->graph()));
    EXPECT_NE(slurp(saved).find("\"version\": 2"), std::string::npos);
}

// One file that open_project_path must refuse. A row sets at most one of contents and make; with
// neither, the path does not exist. The message is checked by a predicate because some rows fix
// the whole text and others only a part of it.
struct OpenFailure {
    std::string name;
    std::optional<std::string> contents;  // nullopt: no file at all
    std::function<bool(const std::string&)> message_ok;
    std::function<void(const fs::path&)> make = {};  // makes the file instead of `contents`
};

class OpenFailureTest : public ProjectTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, RefusedProjectChangesNothing) {
    const fs::path file = dir_.path() / "bad.plivon";
    if (GetParam().contents) spit(file, *GetParam().contents);
    if (GetParam().make) GetParam().make(file);
    Reply r = call("open_project_path", R"({"path":)" + json_text(file.string()) + "}");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(GetParam().message_ok(r.text)) << r.text;
    expect_nothing_changed();
}

// Well-formed JSON with a dangling reference: the only source has id 2 while the route reads 9.
// Parsing succeeds, so the refusal has to come from validation.
RoutingGraph missing_source_graph() {
    RoutingGraph g = project_graph();
    g.routes[0].inputs[0].source = 9;
    return g;
}

// The oversized file is one byte above kMaxFileBytes, the smallest size that must fail. The
// zero-byte row starts with a complete valid graph, so a reader that stopped at the zero would
// accept it. The legacy row enables sACN without targets, so its first route would use universe 0,
// below the minimum of 1. GoogleTest builds test names from the row names, so these must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"missing_file", std::nullopt, [](const std::string& m) { return m == "No such file or directory"; }},
        OpenFailure{"fifo", std::nullopt, [](const std::string& m) { return m == "not a regular file"; }, make_fifo},
        OpenFailure{"larger_than_the_limit", std::nullopt, [](const std::string& m) { return m == "larger than 64 MiB"; },
                    [](const fs::path& p) { make_sparse(p, kMaxFileBytes + 1, "{"); }},
        OpenFailure{"valid_graph_then_a_zero_byte", write_graph_pretty(project_graph()) + std::string(1, '\0') + "x",
                    [](const std::string& m) { return m.find("zero byte") != std::string::npos; }},
        OpenFailure{"not_json", "{\"version\":", [](const std::string& m) { return m.rfind("invalid JSON: ", 0) == 0; }},
        OpenFailure{"unknown_shape", "{}",
                    [](const std::string& m) { return m == "unrecognized config shape (no version / input_iface / interface)"; }},
        // The validation message arrives bare, without a prefix.
        OpenFailure{"route_to_missing_source", write_graph_pretty(missing_source_graph()),
                    [](const std::string& m) { return m == "route 1 input references missing source 9"; }},
        // Older shapes are validated when applied.
        OpenFailure{"legacy_migrating_to_invalid_graph", R"({"input_iface":"","sacn":{"enabled":true}})",
                    [](const std::string& m) { return m == "route 1: sACN out_universe 0 invalid (1..=63999)"; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(ProjectTest, OpenDialogOffersProjectFilesAndReturnsTheDocument) {
    const fs::path file = dir_.path() / "show.json";
    spit(file, write_graph_pretty(project_graph()));
    platform_.open_answers.push_back(Result<fs::path>(file));

    Reply r = call("open_project");

    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"({"path":)" + json_text(file.string()) + R"(,"graph":)" + write_graph_compact(project_graph()) + "}");
    EXPECT_EQ(platform_.last_filter.name, "Plivon project");
    EXPECT_EQ(platform_.last_filter.extensions, (std::vector<std::string>{"plivon", "json"}));
}

// Cancelling is a success with null, while a failing dialog is an error carrying the dialog's own
// message.
TEST_F(ProjectTest, OpenDialogCancelledOrFailing) {
    EXPECT_EQ(call("open_project"), Reply::value("null"));  // no answer scripted: cancelled
    platform_.open_answers.push_back(Result<fs::path>(Error{"not a local file"}));
    EXPECT_EQ(call("open_project"), Reply::error("not a local file"));
    expect_nothing_changed();
}

TEST_F(ProjectTest, PathThatIsNotUtf8IsShownWithReplacementCharacters) {
    // The byte 0xFC never occurs in valid UTF-8, so this path cannot be put in JSON as it stands.
    // The escape ends before h because h is not a hex digit.
    const fs::path file = dir_.path() / "B\xfchne.plivon";
    spit(file, write_graph_pretty(project_graph()));
    platform_.open_answers.push_back(Result<fs::path>(file));
    Reply r = call("open_project");
    ASSERT_TRUE(r.ok) << r.text;
    // EF BF BD is U+FFFD, the replacement character, here for the single bad byte. Only the reply
    // text is altered: the graph check below shows that the file was opened under its real name.
    EXPECT_NE(r.text.find("B\xEF\xBF\xBDhne.plivon"), std::string::npos);
    EXPECT_EQ(app_->graph(), project_graph());
}

// Unlike save_project_as, this command adds no extension, so the file is called just show. Neither
// new nor dir exists beforehand.
TEST_F(ProjectTest, SaveWritesExactlyThePathGivenCreatingDirectories) {
    const fs::path target = dir_.path() / "new" / "dir" / "show";
    EXPECT_EQ(call("save_project", R"({"path":)" + json_text(target.string()) + "}"), Reply::value("null"));
    EXPECT_EQ(slurp(target), write_graph_pretty(running_graph()));
    EXPECT_FALSE(fs::exists(target.string() + ".plivon"));
}

// A regular file sits where a parent directory is needed, so the save fails even for root. The
// wording comes from the system, so the test asks only that there is some.
TEST_F(ProjectTest, SaveFailureReturnsTheSystemMessage) {
    spit(dir_.path() / "file", "x");
    Reply r = call("save_project", R"({"path":)" + json_text((dir_.path() / "file" / "show.plivon").string()) + "}");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.text.empty());
}

// A typed name without an extension gains one, so untitled becomes untitled.plivon, while
// notes.txt stays. The reply names the path really written, not the one typed, so the caller
// learns about the added extension.
TEST_F(ProjectTest, SaveAsAddsTheProjectExtensionOnlyWhenThereIsNone) {
    const std::pair<std::string, std::string> rows[] = {
        {"untitled", "untitled.plivon"},
        {"show.json", "show.json"},
        {"notes.txt", "notes.txt"},
        {"show.plivon", "show.plivon"},
    };
    for (const auto& [typed, saved] : rows) {
        platform_.save_answers.push_back(Result<fs::path>(dir_.path() / typed));
        Reply r = call("save_project_as", R"({"defaultName":"My Show"})");
        const fs::path expected = dir_.path() / saved;
        EXPECT_EQ(r, Reply::value(json_text(expected.string()))) << typed;
        EXPECT_EQ(slurp(expected), write_graph_pretty(running_graph())) << typed;
        EXPECT_EQ(platform_.last_suggested, "My Show");
    }
}

TEST_F(ProjectTest, SaveAsCancelledOrFailing) {
    EXPECT_EQ(call("save_project_as", R"({"defaultName":"x"})"), Reply::value("null"));
    platform_.save_answers.push_back(Result<fs::path>(Error{"portal gone"}));
    EXPECT_EQ(call("save_project_as", R"({"defaultName":"x"})"), Reply::error("portal gone"));
}

// With no file the flag reads false. Each row then replaces features.json and asks again, so the
// value has to be read anew on each call. Text that is not accepted as a whole, such as a
// duplicate key, trailing characters or an empty file, counts as false without an error. A
// one-element array is read by position, so [true] turns the flag on, while [true, false] has one
// element too many.
TEST_F(ProjectTest, FeatureFlagReadsAsFalseUnlessClearlyTrue) {
    EXPECT_EQ(call("get_features"), Reply::value(R"({"manet":false})"));
    const std::pair<std::string, bool> rows[] = {
        {R"({"manet": true})", true},
        {R"({"manet": true, "theme": "dark"})", true},
        {R"([true])", true},
        {R"({"manet": false})", false},
        {R"({})", false},
        {R"([])", false},
        {R"({"manet": "yes"})", false},
        {R"({"manet": true, "manet": true})", false},
        {R"({"manet": true} trailing)", false},
        {R"([true, false])", false},
        {"", false},
    };
    for (const auto& [text, flag] : rows) {
        spit(config_.parent_path() / "features.json", text);
        EXPECT_EQ(call("get_features"), Reply::value(flag ? R"({"manet":true})" : R"({"manet":false})")) << text;
    }
}

// The fake restart returns instead of replacing the process, which lets the test go on and read
// the flag back from the file just written.
TEST_F(ProjectTest, SwitchingTheFeatureWritesTheFileAndRestarts) {
    EXPECT_EQ(call("set_manet_enabled", R"({"enabled":true})"), Reply::value("null"));
    EXPECT_EQ(slurp(config_.parent_path() / "features.json"), "{\n  \"manet\": true\n}");
    EXPECT_EQ(platform_.restarts, 1);
    EXPECT_EQ(call("get_features"), Reply::value(R"({"manet":true})"));
}

// The process could not be replaced: the view hears why, and the application and the file it
// starts from next keep the mode it runs in.
TEST_F(ProjectTest, ARefusedRestartReportsWhyAndKeepsTheRunningMode) {
    platform_.restart_error = "cannot restart /proc/self/exe: Permission denied";
    for (const char* command : {"set_manet_enabled", "restart_app"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(call(command, R"({"enabled":true})"), Reply::error(platform_.restart_error));
        // After set_manet_enabled this shows that the refused restart left no true flag behind in
        // features.json, which the next start would otherwise follow.
        EXPECT_EQ(call("get_features"), Reply::value(R"({"manet":false})"));
    }
    EXPECT_EQ(platform_.restarts, 2);
    EXPECT_FALSE(engine_->was_shut_down());
}

// The directory that should hold features.json is itself a regular file named blocker, so the
// write fails. The restart depends on that write: zero restarts shows that the command stopped
// before it, with the engine still running.
TEST(FeatureSwitchFailure, UnwritableDirectoryReportsAndKeepsRunning) {
    TempDir dir;
    spit(dir.path() / "blocker", "");
    auto engine = std::make_shared<FakeEngine>();
    auto app = std::make_shared<AppState>(dir.path() / "blocker" / "config.json", engine, empty_graph());
    FakePlatform platform;
    Dispatcher d(platform);
    d.set_app(app);
    Reply r = d.dispatch("set_manet_enabled", R"({"enabled":true})");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.text.empty());
    EXPECT_FALSE(engine->was_shut_down());
    EXPECT_EQ(platform.restarts, 0);
}

}  // namespace
}  // namespace plivon::testing
