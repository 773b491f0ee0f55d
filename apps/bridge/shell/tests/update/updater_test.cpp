// The update flow as the view drives it, through the dispatcher against a release served on
// 127.0.0.1: check, install with progress, the next start running the new version; and every
// refusal ending in a clear error with the versions folder as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/dispatch.hpp"
#include "update/install.hpp"
#include "update_test_support.hpp"

namespace plivon::testing {
namespace {

const std::string kToken = "tok-9f2c";

// Runs a command line, returns what it printed; bounded so that a launch loop fails the test.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(("timeout 20 " + command + " 2>&1").c_str(), "r");
    if (p == nullptr) return "popen failed";
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    return out;
}

// Temporary folders, a key, a server and a dispatcher with its application state.
struct Rig {
    Rig() {
        app_ = std::make_shared<AppEngine>(homes_.root() / "config.json", engine_, empty_graph());
        dispatcher_.set_app(app_);
        dispatcher_.set_event_emitter(emitter_);
    }

    void configure(const std::string& endpoint, const std::string& key, const std::string& token = kToken) {
        spit(homes_.user_settings(), nlohmann::json{{"update_endpoint", endpoint},
                                                    {"update_public_key", key},
                                                    {"update_token", token}}
                                         .dump(2));
    }

    // A manifest at /latest.json and its bundle at /plivon-<version>.tar.
    void publish(const std::string& version, const std::string& bundle, std::optional<std::string> signature,
                 std::size_t claimed_length = 0) {
        nlohmann::json m{{"version", version}, {"notes", "Faster merges"}, {"url", "plivon-" + version + ".tar"}};
        if (signature) m["signature"] = *signature;
        server_.serve("/latest.json", {m.dump(), "application/json"});
        server_.serve("/plivon-" + version + ".tar", {bundle, "application/octet-stream", claimed_length});
    }

    Reply call(std::string_view name) { return dispatcher_.dispatch(name, "{}"); }

    XdgHomes homes_;
    SigningKey key_;
    HttpServer server_{kToken};
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    std::shared_ptr<AppEngine> app_;
    FakePlatform platform_;
    std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
    Dispatcher dispatcher_{platform_};
};

class UpdaterTest : public ::testing::Test, public Rig {};

TEST_F(UpdaterTest, InstallsASignedReleaseThatTheNextStartRuns) {
    configure(server_.url("/latest.json"), key_.public_base64());
    // Large enough for several progress events.
    auto tree = release_tree("0.3.0");
    tree.push_back({"share/plivon/ui/assets/big.js", '0', 0644, std::string(700 * 1024, 'x'), ""});
    const std::string bundle = make_tar(tree);
    publish("0.3.0", bundle, key_.sign(bundle));

    EXPECT_EQ(call("check_update"), Reply::value(R"({"version":"0.3.0","notes":"Faster merges"})"));
    EXPECT_EQ(call("install_update"), Reply::value("null"));

    const auto events = emitter_->events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().second, R"({"event":"Started","content_length":)" + std::to_string(bundle.size()) + "}");
    EXPECT_EQ(events.back().second, R"({"event":"Finished"})");
    std::size_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].first, "updater:progress");
        auto p = nlohmann::json::parse(events[i].second);
        EXPECT_EQ(p["event"], "Progress");
        received += p["chunk_length"].get<std::size_t>();
    }
    EXPECT_EQ(received, bundle.size());

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/latest.json");
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[1].path, "/plivon-0.3.0.tar");
    EXPECT_EQ(requests[1].headers.at("accept"), "application/octet-stream");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer " + kToken);

    EXPECT_TRUE(fs::is_regular_file(homes_.versions() / "0.3.0/share/plivon/ui/index.html"));
    EXPECT_FALSE(fs::exists(homes_.versions() / "0.3.0.partial"));
    // The installed launcher, started again with the same folders, hands over to the new version.
    EXPECT_EQ(run(std::string(PLIVON_EXE) + " --version"), "plivon 0.3.0 --version\n");

    EXPECT_EQ(call("restart_app"), Reply::error("the application could not be restarted"));
    EXPECT_EQ(platform_.restarts, 1);
}

TEST_F(UpdaterTest, UnknownLengthStartsAtZero) {
    configure(server_.url("/latest.json"), key_.public_base64());
    const std::string bundle = make_tar(release_tree("0.3.0"));
    publish("0.3.0", bundle, key_.sign(bundle));
    server_.serve("/plivon-0.3.0.tar", {bundle, "application/octet-stream", 0, /*unknown_length=*/true});
    ASSERT_TRUE(call("check_update").ok);
    EXPECT_EQ(call("install_update"), Reply::value("null"));
    const auto events = emitter_->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].second, R"({"event":"Started","content_length":0})");
    EXPECT_EQ(events[1].second, R"({"event":"Progress","chunk_length":)" + std::to_string(bundle.size()) + "}");
    EXPECT_EQ(events[2].second, R"({"event":"Finished"})");
}

TEST_F(UpdaterTest, NothingNewerIsNullAndInstallHasNothingToDo) {
    configure(server_.url("/latest.json"), key_.public_base64());
    for (const char* version : {"0.2.2", "0.2.1", "0.1.99"}) {
        const std::string bundle = make_tar(release_tree(version));
        publish(version, bundle, key_.sign(bundle));
        EXPECT_EQ(call("check_update"), Reply::value("null")) << version;
        EXPECT_EQ(call("install_update"), Reply::error("no update available")) << version;
    }
    EXPECT_EQ(tree_of(homes_.versions()), std::vector<std::string>{});
}

TEST_F(UpdaterTest, RefusalsAreClearAndChangeNothing) {
    const std::string good = make_tar(release_tree("0.3.0"));
    std::string tampered = good;
    tampered[tampered.find("echo")] = 'E';  // same length, valid archive, different program
    auto escaping_tree = release_tree("0.3.0");
    escaping_tree.push_back({"../../../escaped", '0', 0644, "x", ""});
    const std::string escaping = make_tar(escaping_tree);
    const SigningKey other;
    const std::string closed_port = [] {
        HttpServer gone(kToken);
        return gone.url("/latest.json");
    }();

    struct Row {
        const char* what;
        std::function<void(Rig&)> setup;
        const char* message;
    };
    const Row rows[] = {
        {"tampered bundle",
         [&](Rig& t) { t.publish("0.3.0", tampered, t.key_.sign(good)); },
         "the update's signature does not match"},
        {"unsigned release", [&](Rig& t) { t.publish("0.3.0", good, std::nullopt); },
         "bad update manifest: the release is not signed"},
        {"signed by another key", [&](Rig& t) { t.publish("0.3.0", good, other.sign(good)); },
         "the update's signature does not match"},
        {"signature not base64", [&](Rig& t) { t.publish("0.3.0", good, std::string("%%%")); },
         "not a base64 Ed25519 signature"},
        {"truncated download",
         [&](Rig& t) { t.publish("0.3.0", good, t.key_.sign(good), good.size() + 4096); },
         "the download was cut short"},
        {"unreachable server",
         [&](Rig& t) { t.configure(closed_port, t.key_.public_base64()); },
         "could not reach the update server"},
        {"manifest not JSON",
         [&](Rig& t) { t.server_.serve("/latest.json", {"{\"version\": ", "application/json"}); },
         "bad update manifest: not valid JSON"},
        {"manifest version not a version",
         [&](Rig& t) {
             t.server_.serve("/latest.json",
                             {R"({"version":"../0.3","url":"x.tar","signature":"AA=="})", "application/json"});
         },
         "bad update manifest: `version` must be numbers separated by dots"},
        {"manifest too large",
         [&](Rig& t) {
             t.server_.serve("/latest.json", {"{\"notes\":\"" + std::string(70 * 1024, 'n') + "\"}", "application/json"});
         },
         "the download is larger than 65536 bytes"},
        {"manifest missing", [&](Rig& t) { t.server_.serve("/other", {}); },
         "the update server answered HTTP 404"},
        {"entries escaping the folder",
         [&](Rig& t) { t.publish("0.3.0", escaping, t.key_.sign(escaping)); },
         "entry `../../../escaped` points outside"},
        {"wrong token",
         [&](Rig& t) {
             t.publish("0.3.0", good, t.key_.sign(good));
             t.configure(t.server_.url("/latest.json"), t.key_.public_base64(), "guess");
         },
         "the update server answered HTTP 401"},
        {"no settings", [&](Rig& t) { fs::remove(t.homes_.user_settings()); },
         "updates are not configured: settings.json has no `update_endpoint`"},
    };
    for (const Row& r : rows) {
        Rig t;
        t.configure(t.server_.url("/latest.json"), t.key_.public_base64());
        // An earlier update stays exactly as it was.
        ASSERT_TRUE(update::install_bundle(make_tar(release_tree("0.2.5")), *update::parse_version("0.2.5"),
                                           t.homes_.versions()));
        const auto versions_before = tree_of(t.homes_.versions());
        r.setup(t);
        const auto everything_before = tree_of(t.homes_.root());

        const Reply checked = t.call("check_update");
        const Reply result = checked.ok ? t.call("install_update") : checked;
        EXPECT_FALSE(result.ok) << r.what;
        EXPECT_NE(result.text.find(r.message), std::string::npos) << r.what << ": " << result.text;
        EXPECT_EQ(result.text.find(kToken), std::string::npos) << r.what;
        EXPECT_EQ(tree_of(t.homes_.root()), everything_before) << r.what;
        EXPECT_EQ(tree_of(t.homes_.versions()), versions_before) << r.what;
        for (const auto& e : t.emitter_->events()) EXPECT_EQ(e.second.find(kToken), std::string::npos);
    }
}

TEST_F(UpdaterTest, PanelDigestComesFromTheSettings) {
    EXPECT_EQ(call("get_panel_digest"), Reply::value("null"));
    const std::string digest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
    spit(homes_.system_settings(), R"({"panel_digest":")" + digest + "\"}");
    EXPECT_EQ(call("get_panel_digest"), Reply::value("\"" + digest + "\""));
    spit(homes_.user_settings(), "{");
    const Reply broken = call("get_panel_digest");
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.text.find("settings.json: not valid JSON"), std::string::npos) << broken.text;
}

TEST_F(UpdaterTest, UpdateCommandsWaitOffTheMainThread) {
    for (const char* c : {"check_update", "install_update"}) EXPECT_TRUE(Dispatcher::is_async(c)) << c;
    for (const char* c : {"restart_app", "get_panel_digest"}) EXPECT_FALSE(Dispatcher::is_async(c)) << c;
}

TEST(Launcher, NeverLoopsThroughAnInstalledVersion) {
    XdgHomes homes;
    const std::string exe = PLIVON_EXE;
    // A folder claiming 0.3.0 that holds a program which starts the original launcher again.
    const fs::path liar = homes.versions() / "0.3.0/bin/plivon";
    spit(liar, "#!/bin/sh\nexec " + exe + " \"$@\"\n");
    fs::permissions(liar, fs::perms::owner_all);
    EXPECT_EQ(run(exe + " --version"), "plivon " PLIVON_VERSION "\n");

    // This very program copied into a newer folder: it reports 0.2.2 and finds itself newest.
    fs::remove(liar);
    fs::copy_file(exe, liar);
    EXPECT_EQ(run(exe + " --version"), "plivon " PLIVON_VERSION "\n");
}

}  // namespace
}  // namespace plivon::testing
