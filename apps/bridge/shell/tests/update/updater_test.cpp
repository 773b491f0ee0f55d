// The update flow as the view drives it, through the dispatcher against a release served on
// 127.0.0.1: check, install with progress, the next start running the new version; and every
// refusal ending in a clear error with the versions folder as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/dispatch.hpp"
#include "update/http.hpp"
#include "update/install.hpp"
#include "update/manifest.hpp"
#include "update_test_support.hpp"

namespace plivon::testing {
namespace {

// Exercises updating from the settings file to the program that finally runs. Rig joins temporary
// folders, a signing key, a local server and a Dispatcher; its tests write settings, publish a
// release, then call check_update and install_update and look at the replies, events, recorded
// requests and folder trees. The Transport tests call the download and address functions directly.
// The Launcher tests plant version folders and start PLIVON_EXE as a child process. What links the
// test to that child is the environment: XdgHomes sets the variables that the child inherits.
const std::string kToken = "tok-9f2c";

// Runs a command line, returns what it printed; bounded so that a launch loop fails the test.
std::string run(const std::string& command) {
    std::string out;
    // Error output is merged into the result, so callers see notices and answers in one string.
    // `timeout` bounds just the first simple command, so `command` must not chain several with
    // `;`.
    FILE* p = ::popen(("timeout 20 " + command + " 2>&1").c_str(), "r");
    if (p == nullptr) return "popen failed";
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    // The exit status is dropped; callers judge a run by its text alone.
    return out;
}

// Temporary folders, a key, a server and a dispatcher with its application state.
struct Rig {
    Rig() {
        app_ = std::make_shared<AppState>(homes_.root() / "config.json", engine_, empty_graph());
        dispatcher_.set_app(app_);
        dispatcher_.set_event_emitter(emitter_);
    }

    // Replaces the whole user file, so a later call in the same test overrides an earlier one. The
    // default token is the one server_ demands; passing another gives a 401.
    void configure(const std::string& endpoint, const std::string& key, const std::string& token = kToken) {
        spit(homes_.user_settings(), nlohmann::json{{"update_endpoint", endpoint},
                                                    {"update_public_key", key},
                                                    {"update_token", token}}
                                         .dump(2));
    }

    // The manifest a publisher holding `key` writes for `bundle`.
    static nlohmann::json signed_manifest(const SigningKey& key, const std::string& version, std::string_view bundle) {
        // The signature covers the version and the bundle's digest, not `notes` or `url`. Tests
        // can therefore change the address after signing and still have a valid release. The
        // address is relative: next to /latest.json, `plivon-0.3.0.tar` becomes /plivon-0.3.0.tar.
        return {{"version", version},
                {"notes", "Faster merges"},
                {"url", "plivon-" + version + ".tar"},
                {"sha256", sha256_hex(bundle)},
                {"signature", key.sign(release_statement(version, bundle))}};
    }

    // `m` at /latest.json, `bundle` at the (relative) address it names.
    void serve_release(const nlohmann::json& m, const std::string& bundle, std::size_t claimed_length = 0) {
        // The second value is the Accept header the server insists on; a request with a different
        // one gets 406, so a successful flow also proves both headers.
        server_.serve("/latest.json", {m.dump(), "application/json"});
        // A claimed_length above the bundle's size makes the server announce more than it sends; 0
        // announces the real size.
        server_.serve("/" + m["url"].get<std::string>(), {bundle, "application/octet-stream", claimed_length});
    }

    void publish(const std::string& version, const std::string& bundle) {
        serve_release(signed_manifest(key_, version, bundle), bundle);
    }

    Reply call(std::string_view name) { return dispatcher_.dispatch(name, "{}"); }

    // Must stay the first member: the XDG variables then point at fresh folders before the other
    // members are built, and are restored after those are gone.
    XdgHomes homes_;
    SigningKey key_;
    HttpServer server_{kToken};
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    std::shared_ptr<AppState> app_;
    FakePlatform platform_;
    std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
    Dispatcher dispatcher_{platform_};
};

// Each TEST_F gets a fresh Rig, with its own folders, key and port.
class UpdaterTest : public ::testing::Test, public Rig {};

TEST_F(UpdaterTest, InstallsASignedReleaseThatTheNextStartRuns) {
    configure(server_.url("/latest.json"), key_.public_base64());
    // Large enough for several progress events.
    auto tree = release_tree("0.3.0");
    // 700 * 1024 is 716800 bytes, exactly 1400 tar blocks of 512, so this entry needs no padding.
    tree.push_back({"share/plivon/ui/assets/big.js", '0', 0644, std::string(700 * 1024, 'x'), ""});
    const std::string bundle = make_tar(tree);
    publish("0.3.0", bundle);

    EXPECT_EQ(call("check_update"), Reply::value(R"({"version":"0.3.0","notes":"Faster merges"})"));
    EXPECT_EQ(call("install_update"), Reply::value("null"));

    const auto events = emitter_->events();
    // Stops the test before front() and back() are used on too short a list; three is one event of
    // each kind.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().second, R"({"event":"Started","content_length":)" + std::to_string(bundle.size()) + "}");
    EXPECT_EQ(events.back().second, R"({"event":"Finished"})");
    std::size_t received = 0;
    // Skips the first and last events, Started and Finished. Writing `i + 1 < size` avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].first, "updater:progress");
        auto p = nlohmann::json::parse(events[i].second);
        EXPECT_EQ(p["event"], "Progress");
        received += p["chunk_length"].get<std::size_t>();
    }
    // The chunks must add up to the whole archive, headers and padding included, and so to the
    // announced content_length.
    EXPECT_EQ(received, bundle.size());

    const auto requests = server_.requests();
    // Two requests for two commands: install_update works from the manifest that check_update
    // fetched and does not ask for it again.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/latest.json");
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[1].path, "/plivon-0.3.0.tar");
    EXPECT_EQ(requests[1].headers.at("accept"), "application/octet-stream");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer " + kToken);

    EXPECT_TRUE(fs::is_regular_file(homes_.versions() / "0.3.0/share/plivon/ui/index.html"));
    EXPECT_FALSE(fs::exists(homes_.versions() / "0.3.0.partial"));
    // The installed launcher, started again with the same folders, hands over to the new version.
    EXPECT_EQ(run(std::string(PLIVON_EXE) + " --version"), "plivon 0.3.0\n");
    // The planted script echoes its arguments when the first is not --version, so this shows that
    // the launcher passes the command line on unchanged.
    EXPECT_EQ(run(std::string(PLIVON_EXE) + " check show.plivon"), "plivon 0.3.0 check show.plivon\n");

    // With the fake platform the call comes back as an error; the counter below shows that the
    // request did reach the platform, once.
    EXPECT_EQ(call("restart_app"), Reply::error("the application could not be restarted"));
    EXPECT_EQ(platform_.restarts, 1);
}

TEST_F(UpdaterTest, UnknownLengthStartsAtZero) {
    configure(server_.url("/latest.json"), key_.public_base64());
    const std::string bundle = make_tar(release_tree("0.3.0"));
    publish("0.3.0", bundle);
    // Replaces the route set by publish with one that sends no Content-Length, so the end of the
    // connection marks the end of the body.
    server_.serve("/plivon-0.3.0.tar", {bundle, "application/octet-stream", 0, /*unknown_length=*/true});
    ASSERT_TRUE(call("check_update").ok);
    EXPECT_EQ(call("install_update"), Reply::value("null"));
    const auto events = emitter_->events();
    // The bundle is small: six headers, three padded files and two closing blocks make 11 blocks,
    // or 5632 bytes. The test counts on it being reported as a single chunk.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].second, R"({"event":"Started","content_length":0})");
    EXPECT_EQ(events[1].second, R"({"event":"Progress","chunk_length":)" + std::to_string(bundle.size()) + "}");
    EXPECT_EQ(events[2].second, R"({"event":"Finished"})");
}

TEST_F(UpdaterTest, NothingNewerIsNullAndInstallHasNothingToDo) {
    configure(server_.url("/latest.json"), key_.public_base64());
    // Versions compare number by number: 0.1.99 is older than 0.2.1 because 1 < 2 decides before
    // 99 is looked at.
    for (const char* version : {"0.2.2", "0.2.1", "0.1.99"}) {
        publish(version, make_tar(release_tree(version)));
        EXPECT_EQ(call("check_update"), Reply::value("null")) << version;
        // Installing after a check that found nothing must give an error, not a silent success.
        EXPECT_EQ(call("install_update"), Reply::error("no update available")) << version;
    }
    // tree_of gives an empty list for a missing folder too, so this holds whether or not the
    // versions folder was created.
    EXPECT_EQ(tree_of(homes_.versions()), std::vector<std::string>{});
}

TEST_F(UpdaterTest, RefusalsAreClearAndChangeNothing) {
    const std::string good = make_tar(release_tree("0.3.0"));
    std::string tampered = good;
    // The first `echo` lies in the program's text. A tar checksum covers the header alone, so the
    // archive still unpacks and just the digest can reveal the change.
    tampered[tampered.find("echo")] = 'E';  // same length, valid archive, different program
    auto escaping_tree = release_tree("0.3.0");
    // From a folder directly under versions/, three steps up end in data/. That is still inside
    // the Rig's root, so a file written there would show in the tree comparison below.
    escaping_tree.push_back({"../../../escaped", '0', 0644, "x", ""});
    const std::string escaping = make_tar(escaping_tree);
    // The tree of a build whose program needs a library this machine lacks.
    const std::string unrunnable = make_tar(release_tree(
        "0.3.0", "#!/bin/sh\necho 'plivon: error while loading shared libraries: libwebkit2gtk-4.1.so.0' >&2\nexit 127\n"));
    // The manifest will be correctly signed as 0.3.0, so the mismatch can come to light only by
    // running the program.
    const std::string mislabelled = make_tar(release_tree("0.3.0", version_program("0.2.9")));
    // This test program sits beside the build's window module: like the window, it has a window to
    // lose, so a release must bring the window's module and view, and the module must load.
    auto without = [](const std::string& part) {
        auto tree = release_tree("0.3.0");
        // Names in release_tree start with `./`, which callers leave out of `part`.
        std::erase_if(tree, [&](const TarItem& i) { return i.name == "./" + part; });
        return make_tar(tree);
    };
    const std::string windowless = without("lib/plivon/plivon-desktop.so");
    const std::string viewless = without("share/plivon/ui/index.html");
    const std::string window_unloadable = make_tar(release_tree("0.3.0", window_unloadable_program("0.3.0")));
    const SigningKey other;
    const std::string closed_port = [] {
        // The address is built before the server is destroyed on return, so it names a port that
        // was real but no longer has this server listening.
        HttpServer gone(kToken);
        return gone.url("/latest.json");
    }();
    // Signs for `bundle` with the row's own key; a row may then serve different bytes from those
    // signed.
    auto manifest = [&](Rig& t, const std::string& bundle) { return Rig::signed_manifest(t.key_, "0.3.0", bundle); };

    // `setup` runs on a Rig that is already configured and has 0.2.5 installed, so a row states
    // just what differs. `message` is a fragment that the final error must contain.
    struct Row {
        const char* what;
        std::function<void(Rig&)> setup;
        const char* message;
    };
    const Row rows[] = {
        {"tampered bundle", [&](Rig& t) { t.serve_release(manifest(t, good), tampered); }, "its SHA-256 differs"},
        {"unsigned release",
         [&](Rig& t) {
             auto m = manifest(t, good);
             m.erase("signature");
             t.serve_release(m, good);
         },
         "bad update manifest: the release is not signed"},
        {"signed by another key", [&](Rig& t) { t.serve_release(Rig::signed_manifest(other, "0.3.0", good), good); },
         "the update's signature does not match"},
        {"signature not base64",
         [&](Rig& t) {
             auto m = manifest(t, good);
             m["signature"] = "%%%";
             t.serve_release(m, good);
         },
         "not a base64 Ed25519 signature"},
        // An old signed release served again under a number above every genuine one.
        {"version relabelled",
         [&](Rig& t) {
             auto m = manifest(t, good);
             // The signed statement still says 0.3.0, so raising the number in the manifest breaks
             // the signature even though digest and bundle agree.
             m["version"] = "99.0.0";
             t.serve_release(m, good);
         },
         "the update's signature does not match"},
        {"digest of another bundle",
         [&](Rig& t) {
             auto m = manifest(t, good);
             // Digest and served bundle match each other here, so a digest check alone would pass.
             // The signature was made over the digest of `good` and is what refuses it.
             m["sha256"] = sha256_hex(tampered);
             t.serve_release(m, tampered);
         },
         "the update's signature does not match"},
        {"only the bundle signed",
         [&](Rig& t) {
             // The signature is made over the archive's bytes instead of the release statement,
             // and the manifest has no `sha256`.
             t.serve_release({{"version", "0.3.0"}, {"url", "plivon-0.3.0.tar"}, {"signature", t.key_.sign(good)}},
                             good);
         },
         "bad update manifest: the release is signed the old way"},
        {"digest not hex",
         [&](Rig& t) {
             auto m = manifest(t, good);
             // The right length but not hexadecimal, so the character check is tested rather than
             // the length check.
             m["sha256"] = std::string(64, 'G');
             t.serve_release(m, good);
         },
         "`sha256` must be 64 lower-case hexadecimal characters"},
        {"not newer than an installed version", [&](Rig& t) { t.publish("0.2.4", make_tar(release_tree("0.2.4"))); },
         "no update available"},
        {"bundle that does not start", [&](Rig& t) { t.publish("0.3.0", unrunnable); },
         "the update 0.3.0 does not start, so it was not installed"},
        {"bundle that is another version", [&](Rig& t) { t.publish("0.3.0", mislabelled); },
         "answers `plivon 0.2.9` to --version, not `plivon 0.3.0`"},
        {"bundle without the window's module", [&](Rig& t) { t.publish("0.3.0", windowless); },
         "the update 0.3.0 is not a whole application, so it was not installed (it has no window: "
         "lib/plivon/plivon-desktop.so is missing)"},
        {"bundle without the view", [&](Rig& t) { t.publish("0.3.0", viewless); },
         "(it has no window: share/plivon/ui/index.html is missing)"},
        {"bundle whose window does not load", [&](Rig& t) { t.publish("0.3.0", window_unloadable); },
         "the update 0.3.0 does not start, so it was not installed"},
        {"truncated download", [&](Rig& t) { t.serve_release(manifest(t, good), good, good.size() + 4096); },
         "the download was cut short"},
        {"unreachable server",
         [&](Rig& t) { t.configure(closed_port, t.key_.public_base64()); },
         "could not reach the update server"},
        {"manifest not JSON",
         [&](Rig& t) { t.server_.serve("/latest.json", {"{\"version\": ", "application/json"}); },
         "bad update manifest: not valid JSON"},
        {"manifest version not a version",
         [&](Rig& t) {
             // The version becomes a folder name under versions/, so one holding `../` must be
             // refused while the manifest is parsed.
             t.server_.serve("/latest.json",
                             {R"({"version":"../0.3","url":"x.tar","signature":"AA=="})", "application/json"});
         },
         "bad update manifest: `version` must be numbers separated by dots"},
        {"manifest too large",
         [&](Rig& t) {
             // 70 * 1024 is 71680 characters, above the 65536 bytes allowed for a manifest.
             t.server_.serve("/latest.json", {"{\"notes\":\"" + std::string(70 * 1024, 'n') + "\"}", "application/json"});
         },
         "the download is larger than 65536 bytes"},
        {"manifest missing", [&](Rig& t) { t.server_.serve("/other", {}); },
         "the update server answered HTTP 404"},
        {"entries escaping the folder", [&](Rig& t) { t.publish("0.3.0", escaping); },
         "entry `../../../escaped` points outside"},
        {"wrong token",
         [&](Rig& t) {
             t.publish("0.3.0", good);
             // The server still expects kToken, so the rewritten settings make the request fail
             // with 401.
             t.configure(t.server_.url("/latest.json"), t.key_.public_base64(), "guess");
         },
         "the update server answered HTTP 401"},
        {"no settings", [&](Rig& t) { fs::remove(t.homes_.user_settings()); },
         "updates are not configured: settings.json has no `update_endpoint`"},
    };
    for (const Row& r : rows) {
        // A new Rig for each row keeps rows independent. It nests inside the fixture's own: its
        // XdgHomes saves the outer folders' variables and puts them back at the end of the loop
        // body.
        Rig t;
        // Comes before `setup`, which may overwrite or remove these settings.
        t.configure(t.server_.url("/latest.json"), t.key_.public_base64());
        // An earlier update stays exactly as it was.
        ASSERT_TRUE(update::install_bundle(make_tar(release_tree("0.2.5")), *update::parse_version("0.2.5"),
                                           t.homes_.versions()));
        // Taken before `setup`, while the tree below is taken after it, because a row may change
        // the settings file and that must not count as a change made by the updater.
        const auto versions_before = tree_of(t.homes_.versions());
        r.setup(t);
        const auto everything_before = tree_of(t.homes_.root());

        const Reply checked = t.call("check_update");
        // A refusal may come from either command. A check that answers null still counts as ok, so
        // the 0.2.4 row goes on to install_update and gets its error there.
        const Reply result = checked.ok ? t.call("install_update") : checked;
        EXPECT_FALSE(result.ok) << r.what;
        EXPECT_NE(result.text.find(r.message), std::string::npos) << r.what << ": " << result.text;
        EXPECT_EQ(result.text.find(kToken), std::string::npos) << r.what;
        // tree_of lists names and link targets, not contents: this catches added, removed or
        // renamed entries, but not a rewritten file.
        EXPECT_EQ(tree_of(t.homes_.root()), everything_before) << r.what;
        EXPECT_EQ(tree_of(t.homes_.versions()), versions_before) << r.what;
        for (const auto& e : t.emitter_->events()) EXPECT_EQ(e.second.find(kToken), std::string::npos);
    }
}

// The check found 0.3.0; by the time it is installed a newer version is there. Nothing is
// downloaded into place that would sit below it.
TEST_F(UpdaterTest, InstallRefusesAVersionNotNewerThanAnInstalledOne) {
    configure(server_.url("/latest.json"), key_.public_base64());
    publish("0.3.0", make_tar(release_tree("0.3.0")));
    ASSERT_EQ(call("check_update"), Reply::value(R"({"version":"0.3.0","notes":"Faster merges"})"));
    // Installs behind the dispatcher's back, so it still holds 0.3.0 from the check while 0.4.0 is
    // already in the folder.
    ASSERT_TRUE(update::install_bundle(make_tar(release_tree("0.4.0")), *update::parse_version("0.4.0"),
                                       homes_.versions()));
    const auto before = tree_of(homes_.root());
    // The comparison with installed versions has to be made again at install time; the result of
    // the check may be out of date.
    EXPECT_EQ(call("install_update"), Reply::error("the update 0.3.0 is not newer than the installed 0.4.0"));
    EXPECT_EQ(tree_of(homes_.root()), before);
}

// The token goes to the endpoint's scheme, host and port only; a bundle elsewhere, or a redirect
// there, is fetched without it.
TEST_F(UpdaterTest, TheTokenStaysWithTheEndpoint) {
    configure(server_.url("/latest.json"), key_.public_base64());
    const std::string bundle = make_tar(release_tree("0.3.0"));
    struct Row {
        const char* what;
        bool absolute_url;  // the manifest names the other server; else the endpoint's server redirects there
    };
    for (const Row r : {Row{"bundle on another port", true}, Row{"redirect to another port", false}}) {
        // An empty token makes this server accept any request, so a missing Authorization header
        // shows up in its record rather than as a 401.
        HttpServer elsewhere("");  // asks for no token, records what it gets
        elsewhere.serve("/plivon-0.3.0.tar", {bundle, "application/octet-stream"});
        auto m = signed_manifest(key_, "0.3.0", bundle);
        // Changing the address after signing is fine, since the signed statement holds just the
        // version and the digest.
        if (r.absolute_url) m["url"] = elsewhere.url("/plivon-0.3.0.tar");
        server_.serve("/latest.json", {m.dump(), "application/json"});
        // Used by the redirect row; in the other row the manifest leads straight to `elsewhere`.
        // The server checks the token before it redirects, so a 302 also means that the endpoint
        // received it.
        server_.serve("/plivon-0.3.0.tar", {"", "", 0, false, elsewhere.url("/plivon-0.3.0.tar")});
        // Removes what the previous row installed; otherwise 0.3.0 would no longer be newer and
        // the check would answer null.
        fs::remove_all(homes_.versions());

        ASSERT_EQ(call("check_update"), Reply::value(R"({"version":"0.3.0","notes":"Faster merges"})")) << r.what;
        EXPECT_EQ(call("install_update"), Reply::value("null")) << r.what;
        const auto got = elsewhere.requests();
        ASSERT_EQ(got.size(), 1u) << r.what;
        EXPECT_EQ(got[0].headers.count("authorization"), 0u) << r.what;
        EXPECT_EQ(got[0].headers.at("accept"), "application/octet-stream") << r.what;
        // The last request here is the manifest in the first row and the redirected bundle in the
        // second; both go to the endpoint, so both carry the token.
        EXPECT_EQ(server_.requests().back().headers.at("authorization"), "Bearer " + kToken) << r.what;
    }
}

// With an https:// endpoint nothing goes over http: not the bundle, not a redirect (the same
// protocol list limits both in libcurl).
TEST(Transport, AnHttpsEndpointAllowsOnlyHttps) {
    // The second argument is the address the manifest came from; its scheme decides which scheme
    // `url` may use.
    const auto bundle_over_http = update::parse_manifest(
        R"({"version":"0.3.0","url":"http://updates.example.org/plivon.tar","sha256":")" + std::string(64, 'a') +
            R"(","signature":"AA=="})",
        "https://updates.example.org/latest.json");
    ASSERT_FALSE(bundle_over_http);
    EXPECT_NE(bundle_over_http.error().find("`url` must be an https:// address like the endpoint's"), std::string::npos);

    HttpServer plain("");
    plain.serve("/latest.json", {"{}", ""});
    update::HttpGet get;
    get.url = plain.url("/latest.json");
    get.max_bytes = 1024;
    get.https_only = true;
    const auto refused = update::http_get(get);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("the download was refused"), std::string::npos) << refused.error();
    // The server recorded nothing, so the refusal came before any request, and its headers, went
    // out.
    EXPECT_TRUE(plain.requests().empty());
}

TEST(Transport, OriginsCompareSchemeHostAndPort) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    // Equal pairs differ in letter case of the host, in a default port written out (443 for https,
    // 80 for http) or in path and query. In the row with `@`, the text before it is user
    // information, so the host is evil.example.net and the origins differ.
    for (const Row& r : {
             Row{"https://u.example.org/plivon/latest.json", "https://U.example.org:443/plivon-0.3.0.tar", true},
             Row{"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?x", true},
             Row{"https://u.example.org/a", "http://u.example.org/a", false},
             Row{"https://u.example.org/a", "https://u.example.org:8443/a", false},
             Row{"https://u.example.org/a", "https://cdn.example.org/a", false},
             Row{"https://u.example.org/a", "https://u.example.org@evil.example.net/a", false},
             Row{"http://[::1]:80/a", "http://[::1]/b", true},
         }) {
        EXPECT_EQ(update::origin_of(r.a) == update::origin_of(r.b), r.same) << r.a << " / " << r.b;
    }
}

// A release made with the documented tool (an OpenSSL Ed25519 key) installs.
TEST_F(UpdaterTest, TheSigningScriptMakesReleasesThatInstall) {
    // Five steps up from tests/update reach the repository's root: tests, shell, bridge, apps,
    // root. Moving this file means changing the count, and the source tree must be present when
    // the test runs.
    const std::string script = fs::path(__FILE__).parent_path().string() + "/../../../../../scripts/sign-release.sh";
    const fs::path dir = homes_.root() / "publisher";
    fs::create_directories(dir);
    const std::string key = (dir / "release-key.pem").string();
    const std::string bundle = make_tar(release_tree("0.3.0"));
    spit(dir / "plivon-0.3.0.tar", bundle);
    // run also captures error output, so an empty string means that the script printed nothing at
    // all.
    ASSERT_EQ(run(script + " --new-key " + key), "");
    std::string public_key = run(script + " --public-key " + key);
    // A 32-byte key takes 44 base64 characters, and the newline makes 45. Checking first keeps an
    // error text from being used as a key, and pop_back then drops the newline.
    ASSERT_EQ(public_key.size(), 45u) << public_key;
    public_key.pop_back();
    // The script's output is served exactly as printed. Its `url` has to lead to
    // /plivon-0.3.0.tar, the one route set up for the bundle.
    const std::string manifest = run(script + " " + key + " " + (dir / "plivon-0.3.0.tar").string() + " 0.3.0 'Faster merges'");
    server_.serve("/latest.json", {manifest, "application/json"});
    server_.serve("/plivon-0.3.0.tar", {bundle, "application/octet-stream"});
    configure(server_.url("/latest.json"), public_key);
    EXPECT_EQ(call("check_update"), Reply::value(R"({"version":"0.3.0","notes":"Faster merges"})"));
    EXPECT_EQ(call("install_update"), Reply::value("null"));
    EXPECT_TRUE(fs::is_regular_file(homes_.versions() / "0.3.0/bin/plivon"));
}

TEST_F(UpdaterTest, PanelDigestComesFromTheSettings) {
    EXPECT_EQ(call("get_panel_digest"), Reply::value("null"));
    const std::string digest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
    spit(homes_.system_settings(), R"({"panel_digest":")" + digest + "\"}");
    EXPECT_EQ(call("get_panel_digest"), Reply::value("\"" + digest + "\""));
    // The installation-wide file is still valid, yet a broken user file must give an error instead
    // of falling back to it.
    spit(homes_.user_settings(), "{");
    const Reply broken = call("get_panel_digest");
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.text.find("settings.json: not valid JSON"), std::string::npos) << broken.text;
}

TEST_F(UpdaterTest, UpdateCommandsWaitOffTheMainThread) {
    // The two commands that use the network have to be async; the other two are expected to be
    // answered directly.
    for (const char* c : {"check_update", "install_update"}) EXPECT_TRUE(Dispatcher::is_async(c)) << c;
    for (const char* c : {"restart_app", "get_panel_digest"}) EXPECT_FALSE(Dispatcher::is_async(c)) << c;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test must come first: with a longer tail the unsigned subtraction would wrap round.
    // Callers compare endings because the launcher may print notices before the answer.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Puts a program into <versions>/<version>/bin/plivon as if an update had been installed there,
// with the window's module and view beside it unless `whole` is false.
void plant(const XdgHomes& homes, const std::string& version, const std::string& program, bool whole = true) {
    const fs::path root = homes.versions() / version;
    spit(root / "bin/plivon", program);
    // The launcher has to execute this file, so it needs the execute bit.
    fs::permissions(root / "bin/plivon", fs::perms::owner_all);
    if (!whole) return;
    spit(root / "lib/plivon/plivon-desktop.so", kModuleStandIn);
    spit(root / "share/plivon/ui/index.html", "<!doctype html>\n");
}

TEST(Launcher, NeverLoopsThroughAnInstalledVersion) {
    XdgHomes homes;
    const std::string exe = PLIVON_EXE;
    // A folder claiming 0.3.0 that holds a program which starts the original launcher again.
    plant(homes, "0.3.0", "#!/bin/sh\nexec " + exe + " \"$@\"\n");
    // A launcher that handed over every time would start the script, which starts the launcher,
    // without end; the time limit in run would then cut it off and the version line would be
    // missing.
    EXPECT_TRUE(ends_with(run(exe + " --version"), "plivon " PLIVON_VERSION "\n"));

    // This very program copied into a newer folder: it reports 0.2.2 and finds itself newest.
    const fs::path liar = homes.versions() / "0.3.0/bin/plivon";
    // copy_file without options fails when the target exists, so the planted script has to go
    // first.
    fs::remove(liar);
    fs::copy_file(exe, liar);
    EXPECT_TRUE(ends_with(run(exe + " --version"), "plivon " PLIVON_VERSION "\n"));
}

// An installed version that no longer starts (a library it needs was removed) is passed over,
// with its folder named, for the next older one or the packaged program.
TEST(Launcher, FallsBackWhenAnInstalledVersionDoesNotStart) {
    // Imitates the dynamic loader, which prints such a line and exits with 127 when a library is
    // missing.
    const std::string broken = "#!/bin/sh\necho 'error while loading shared libraries: libsodium.so.23' >&2\nexit 127\n";
    const std::string exe = PLIVON_EXE;
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> installed;  // version, program
        const char* answer;
    };
    // The hanging program sleeps for 60 seconds but run allows 20, so the launcher must give up on
    // it well before that and still print an answer.
    const Row rows[] = {
        {"only a broken version", {{"0.4.0", broken}}, "plivon " PLIVON_VERSION "\n"},
        {"a broken version above a working one", {{"0.4.0", broken}, {"0.3.0", version_program("0.3.0")}},
         "plivon 0.3.0\n"},
        {"a program that hangs", {{"0.4.0", "#!/bin/sh\nexec sleep 60\n"}}, "plivon " PLIVON_VERSION "\n"},
    };
    for (const Row& r : rows) {
        XdgHomes homes;
        for (const auto& [version, program] : r.installed) plant(homes, version, program);
        const std::string out = run(exe + " --version");
        EXPECT_TRUE(ends_with(out, r.answer)) << r.what << ": " << out;
        // Each row plants its failing program as 0.4.0, so that is the folder the notice must
        // name, whichever version answers in the end.
        EXPECT_NE(out.find("the installed update in " + (homes.versions() / "0.4.0").string() + " does not start"),
                  std::string::npos)
            << r.what << ": " << out;
    }
}

// A program with a window hands over only to a version whose window is there and loads; one
// without a window (the engine package alone) needs none.
TEST(Launcher, AProgramWithAWindowHandsOverOnlyToAWholeApplication) {
    // Holds a copy of the program and nothing else. Without lib/plivon/plivon-desktop.so beside
    // it, the copy counts as a program without a window.
    TempDir windowless_install;
    const fs::path windowless_exe = windowless_install.path() / "bin/plivon";
    fs::create_directories(windowless_exe.parent_path());
    fs::copy_file(PLIVON_EXE, windowless_exe);
    struct Row {
        const char* what;
        std::string exe;
        std::string program;
        bool whole;
        const char* answer;
        const char* message;  // on stderr, naming the folder passed over; empty: none
    };
    // The first and last rows plant the same incomplete version; only the program that starts it
    // differs, and with it the answer.
    const Row rows[] = {
        {"no window's module", PLIVON_EXE, version_program("0.3.0"), false, "plivon " PLIVON_VERSION "\n",
         "is not a whole application (it has no window: lib/plivon/plivon-desktop.so is missing)"},
        {"a window that does not load", PLIVON_EXE, window_unloadable_program("0.3.0"), true,
         "plivon " PLIVON_VERSION "\n", "does not start"},
        {"a whole application", PLIVON_EXE, version_program("0.3.0"), true, "plivon 0.3.0\n", ""},
        {"no window's module, run without a window", windowless_exe.string(), version_program("0.3.0"), false,
         "plivon 0.3.0\n", ""},
    };
    for (const Row& r : rows) {
        XdgHomes homes;
        plant(homes, "0.3.0", r.program, r.whole);
        const std::string out = run(r.exe + " --version");
        EXPECT_TRUE(ends_with(out, r.answer)) << r.what << ": " << out;
        if (*r.message != '\0') {
            EXPECT_NE(out.find("the installed update in " + (homes.versions() / "0.3.0").string() + " " + r.message),
                      std::string::npos)
                << r.what << ": " << out;
        } else {
            // With no message expected the whole output must equal the answer, so a stray notice
            // fails the row too.
            EXPECT_EQ(out, r.answer) << r.what;
        }
    }
}

// The headless service has no updater: a folder of versions in its state directory changes
// nothing, while a one-shot command of the same user hands over.
TEST(Launcher, HeadlessNeverRunsAnInstalledVersion) {
    XdgHomes homes;
    plant(homes, "0.3.0", version_program("0.3.0"));
    const std::string exe = PLIVON_EXE;
    // A file that does not exist makes the headless run end with an error naming it, instead of
    // staying up as a service.
    const std::string missing = (homes.root() / "missing.plivon").string();
    const std::string out = run(exe + " --headless " + missing);
    EXPECT_EQ(out.find("plivon 0.3.0"), std::string::npos) << out;
    // Needed beside the check above, which empty output would also pass. The planted script would
    // echo this path as well, but then together with `plivon 0.3.0`.
    EXPECT_NE(out.find(missing), std::string::npos) << out;
    // Shows that the planted version is one the launcher accepts, so the headless run did not pass
    // it over because of a faulty folder.
    EXPECT_EQ(run(exe + " --version"), "plivon 0.3.0\n");
}

}  // namespace
}  // namespace plivon::testing
