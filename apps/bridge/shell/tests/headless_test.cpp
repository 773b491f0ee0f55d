// plivon --headless as a user runs it: a project that takes sACN on loopback and sends Art-Net and
// sACN to loopback receivers, stopped by a signal like a service manager stops it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "listen_socket.hpp"
#include "proto/artnet.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"
#include "shell_test_support.hpp"

extern char** environ;

namespace plivon::testing {
namespace {

using namespace std::chrono_literals;

const Ipv4 kLoopback = *Ipv4::parse("127.0.0.1");

std::uint16_t port_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A port free right now, for the engine's capture to take.
std::uint16_t free_port() {
    auto probe = make_listen_socket("lo", 0, {}, false);
    return probe ? port_of(probe->fd()) : 0;
}

// A loopback socket that keeps every datagram it is sent.
struct UdpReceiver {
    ListenSocket socket = *make_listen_socket("lo", 0, {}, false);
    std::uint16_t port = port_of(socket.fd());
    std::vector<std::vector<std::uint8_t>> got;

    // Reads until the socket stays quiet for one receive time-out or `for_at_most` has passed.
    void drain(std::chrono::milliseconds for_at_most) {
        const auto until = std::chrono::steady_clock::now() + for_at_most;
        std::array<std::uint8_t, 2048> buf{};
        while (std::chrono::steady_clock::now() < until) {
            auto n = socket.receive(buf);
            if (!n) break;
            got.emplace_back(buf.begin(), buf.begin() + *n);
        }
    }
};

class Plivon {
public:
    // `terminal`: a terminal's device to use as standard output instead of a pipe; `env`: more
    // NAME=value entries for its environment; `wrapper`: a program that runs plivon in its own
    // process (nohup).
    Plivon(const std::vector<std::string>& args, const fs::path& config_home, int terminal = -1,
           const std::vector<std::string>& env = {}, const std::string& wrapper = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env_text.emplace_back(*e);
        }
        env_text.push_back("XDG_CONFIG_HOME=" + config_home.string());
        env_text.insert(env_text.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> argv_text;
        if (!wrapper.empty()) argv_text.push_back(wrapper);
        argv_text.push_back(PLIVON_EXE);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argv_text) argv.push_back(s.data());
        argv.push_back(nullptr);

        // The test process keeps SIGTERM and SIGINT at their defaults; so does the child.
        const int rc = posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
    }
    Plivon(const Plivon&) = delete;
    Plivon& operator=(const Plivon&) = delete;
    ~Plivon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        ::close(err_);
    }

    void signal(int sig) { ::kill(pid_, sig); }
    pid_t pid() const { return pid_; }

    // Still running (not ended, and not a zombie waiting to be reaped).
    bool alive() {
        int status = 0;
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }

    // Whoever read standard output has gone, as `plivon --headless | head -1` leaves it.
    void close_stdout() {
        ::close(out_);
        out_ = -1;
    }

    // The exit code, or -1 when it had to be killed (a hang is a failure, not a stuck test run).
    int wait_exit(std::chrono::seconds limit = 20s) {
        if (pid_ <= 0) return exit_;
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // One line of standard output, waiting for it at most `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = out_buf_.find('\n'); nl != std::string::npos) {
                std::string line = out_buf_.substr(0, nl);
                out_buf_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            out_buf_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Everything still to come on stdout or stderr, once the process has ended.
    std::string rest_of_stdout() { return out_buf_ + (out_ >= 0 ? read_all(out_) : std::string()); }
    std::string stderr_text() { return read_all(err_); }

private:
    static std::string read_all(int fd) {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    pid_t pid_ = -1;
    int exit_ = -1;  // once alive() has seen the end
    int out_ = -1;
    int err_ = -1;
    std::string out_buf_;
};

Frame frame_of(std::initializer_list<std::pair<int, std::uint8_t>> channels) {
    Frame f{};
    for (auto [ch, v] : channels) f[static_cast<std::size_t>(ch - 1)] = v;
    return f;
}

class HeadlessTest : public ::testing::Test {
protected:
    fs::path app_dir() const { return home_.path() / "org.plivon.Plivon"; }

    // A project that takes sACN universe 7 on a loopback port and sends it as Art-Net universe 4
    // and sACN universe 9 to this fixture's receivers.
    fs::path loopback_project() {
        RoutingGraph g = empty_graph();
        Source src;
        src.id = 1;
        src.label = "Desk";
        src.kind = SacnKind{sacn_in_, {7}};
        src.iface = "lo";
        src.universe_map = {UniverseTap{7, 0, true}};
        g.sources.push_back(src);
        Output art = output(1, OutputKind::art_net, Target::unicast(kLoopback));
        art.iface = "lo";
        art.port = artnet_rx_.port;
        Output sacn = output(2, OutputKind::sacn, Target::unicast(kLoopback));
        sacn.iface = "lo";
        sacn.port = sacn_rx_.port;
        g.outputs = {art, sacn};
        g.routes = {route(1, 1, 4, 0), route(2, 2, 9, 0)};
        graph_ = g;
        const fs::path project = work_.path() / "loopback.plivon";
        if (!save_graph_atomic(project, g)) throw std::runtime_error("cannot write the project");
        return project;
    }

    // Feeds sACN until the Art-Net side shows the level: the engine needs a moment to start.
    bool feed_until_bridged(std::chrono::seconds limit = 15s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!bridged_since(0) && std::chrono::steady_clock::now() < until) feed(50ms);
        return bridged_since(0);
    }

    // One sACN packet, then the receivers drained for `wait`.
    void feed(std::chrono::milliseconds wait) {
        sender_.send_to(kLoopback, sacn_in_, build_e131(7, kFrame, seq_++, make_cid(1), 100));
        artnet_rx_.drain(wait);
        sacn_rx_.drain(10ms);
    }

    // Whether an Art-Net datagram from index `from` on carries the fed level.
    bool bridged_since(std::size_t from) const {
        for (std::size_t i = from; i < artnet_rx_.got.size(); ++i)
            if (auto p = parse_art_dmx(artnet_rx_.got[i]); p && p->universe == 4 && p->data == kFrame) return true;
        return false;
    }

    // The last three sACN datagrams are the stream's termination.
    void expect_terminated() {
        sacn_rx_.drain(2s);
        ASSERT_GE(sacn_rx_.got.size(), 3u);
        for (std::size_t i = sacn_rx_.got.size() - 3; i < sacn_rx_.got.size(); ++i) {
            auto p = parse_e131(sacn_rx_.got[i]);
            ASSERT_TRUE(p);
            EXPECT_TRUE(p->terminated) << "packet " << i;
            EXPECT_EQ(p->universe, 9);
        }
    }

    TempDir home_;
    TempDir work_;
    UdpReceiver artnet_rx_, sacn_rx_;
    const std::uint16_t sacn_in_ = free_port();
    const Frame kFrame = frame_of({{1, 200}, {512, 7}});
    RoutingGraph graph_;

private:
    SendSocket sender_ = *make_send_socket("lo");
    std::uint8_t seq_ = 1;
};

// SIGTERM is a service manager's stop, SIGHUP a closed terminal or SSH session: both end output
// with the termination packets receivers need to let go at once, and exit 0.
// Sends universe 7 to the project's sACN input.
struct SacnFeed {
    std::uint16_t port;
    SendSocket socket = *make_send_socket("lo");
    std::uint8_t seq = 1;
    void send(const Frame& frame) {
        auto d = build_e131(7, frame, seq++, make_cid(1), 100);
        socket.send_to(kLoopback, port, d);
    }
};

// A log gets a line when the status changes, not one a second: the journal of a service that runs
// for months stays readable. Packet rates move all the time and are no change.
TEST_F(HeadlessTest, NotOnATerminalOnlyChangesAreWritten) {
    ASSERT_NE(sacn_in_, 0);
    const fs::path project = loopback_project();
    Plivon plivon({"--headless", project.string()}, home_.path());

    auto line_with = [&](std::string_view text, std::chrono::seconds limit, SacnFeed* feed) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (feed != nullptr) feed->send(frame_of({{1, 255}}));
            auto line = plivon.read_line(100ms);
            if (line && line->find(text) != std::string::npos) return true;
        }
        return false;
    };

    // Nothing arrives: output runs without signal, said once.
    ASSERT_TRUE(line_with("running | no signal", 15s, nullptr)) << plivon.stderr_text();
    EXPECT_EQ(plivon.read_line(3500ms), std::nullopt) << "the same status written again";

    // DMX arrives at a rate that varies: one line for the signal, none for the rates.
    SacnFeed feed{sacn_in_};
    ASSERT_TRUE(line_with("running | signal", 10s, &feed));
    std::optional<std::string> repeated;
    const auto until = std::chrono::steady_clock::now() + 3500ms;
    while (!repeated && std::chrono::steady_clock::now() < until) {
        feed.send(frame_of({{1, 255}}));
        repeated = plivon.read_line(std::chrono::milliseconds(20 + 60 * (feed.seq % 3)));
    }
    EXPECT_EQ(repeated, std::nullopt);

    // The desk falls silent: the loss of signal is a change.
    EXPECT_TRUE(line_with("running | no signal", 10s, nullptr));
    plivon.signal(SIGTERM);
    EXPECT_EQ(plivon.wait_exit(), 0);
    EXPECT_EQ(plivon.rest_of_stdout(), "stopped\n");
}

// A unix datagram socket standing in for the service manager's notification socket.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path.string()) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path_.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
        path_.copy(addr.sun_path, path_.size());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("notify socket");
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    ~NotifySocket() { ::close(fd_); }
    const std::string& path() const { return path_; }

    // The fields of the next message ("READY=1", "STATUS=..."), waiting for it at most `limit`.
    std::optional<std::vector<std::string>> receive(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        std::vector<std::string> fields;
        std::string_view rest(buf, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            fields.emplace_back(rest.substr(0, nl));
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        }
        return fields;
    }

private:
    std::string path_;
    int fd_ = -1;
};

bool has(const std::vector<std::string>& fields, std::string_view field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Under systemd (Type=notify): ready once output runs, watchdog pings while the engine reports,
// stopping before the termination packets go out.
TEST_F(HeadlessTest, TellsTheServiceManagerItIsReadyAliveAndStopping) {
    ASSERT_NE(sacn_in_, 0);
    const fs::path project = loopback_project();
    NotifySocket notify(work_.path() / "notify");
    Plivon plivon({"--headless", project.string()}, home_.path(), -1, {"NOTIFY_SOCKET=" + notify.path()});

    std::vector<std::vector<std::string>> before_stop;
    int pings_after_ready = 0;
    bool ready = false;
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (pings_after_ready < 2 && std::chrono::steady_clock::now() < until) {
        auto fields = notify.receive(1s);
        // Keeps the receiver's queue short, so the termination packets find room in it.
        sacn_rx_.drain(20ms);
        sacn_rx_.got.clear();
        if (!fields) continue;
        if (ready && has(*fields, "WATCHDOG=1")) ++pings_after_ready;
        if (has(*fields, "READY=1")) {
            EXPECT_FALSE(ready) << "READY=1 twice";
            ready = true;
            EXPECT_TRUE(std::any_of(fields->begin(), fields->end(),
                                    [](const std::string& f) { return f.rfind("STATUS=running | ", 0) == 0; }));
        }
        before_stop.push_back(std::move(*fields));
    }
    ASSERT_TRUE(ready) << plivon.stderr_text();
    ASSERT_EQ(pings_after_ready, 2);

    sacn_rx_.got.clear();
    plivon.signal(SIGTERM);
    std::vector<std::vector<std::string>> after_stop;
    while (auto fields = notify.receive(3s)) after_stop.push_back(std::move(*fields));
    EXPECT_EQ(plivon.wait_exit(), 0);
    // The last word is STOPPING=1, and nothing claims readiness or liveness after it.
    ASSERT_FALSE(after_stop.empty());
    const auto stopping = std::find_if(after_stop.begin(), after_stop.end(),
                                       [](const auto& f) { return has(f, "STOPPING=1"); });
    ASSERT_NE(stopping, after_stop.end());
    for (auto it = stopping; it != after_stop.end(); ++it) {
        EXPECT_FALSE(has(*it, "WATCHDOG=1"));
        EXPECT_FALSE(has(*it, "READY=1"));
    }
    // The stop it announced is the clean one: the sACN stream is terminated.
    sacn_rx_.drain(2s);
    ASSERT_FALSE(sacn_rx_.got.empty());
    auto last = parse_e131(sacn_rx_.got.back());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->terminated);
}

class HeadlessStopTest : public HeadlessTest, public ::testing::WithParamInterface<int> {};

TEST_P(HeadlessStopTest, BridgesAProjectAndTerminatesItsSacnStreamOnTheSignal) {
    ASSERT_NE(sacn_in_, 0);
    Plivon plivon({"--headless", loopback_project().string()}, home_.path());
    ASSERT_TRUE(feed_until_bridged()) << "Art-Net datagrams: " << artnet_rx_.got.size()
                                      << "\nstderr: " << plivon.stderr_text();

    // Not a terminal: one status line per second, each on its own line.
    auto line = plivon.read_line(5s);
    ASSERT_TRUE(line);
    while (line && line->find("running |") == std::string::npos) line = plivon.read_line(3s);
    ASSERT_TRUE(line) << "no running status line";
    EXPECT_EQ(line->find('\r'), std::string::npos);

    // The project became the working graph, as opening it in the window does.
    EXPECT_EQ(slurp(app_dir() / "config.json"), write_graph_pretty(graph_));

    sacn_rx_.got.clear();
    plivon.signal(GetParam());
    EXPECT_EQ(plivon.wait_exit(), 0) << plivon.stderr_text();
    EXPECT_NE(plivon.rest_of_stdout().find("stopped\n"), std::string::npos);
    expect_terminated();
}

INSTANTIATE_TEST_SUITE_P(StopSignals, HeadlessStopTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string("SIG") + ::sigabbrev_np(info.param); });

// `plivon --headless | head -1`: the reader goes away after one line; the engine goes on sending
// until it is told to stop, and then stops cleanly.
TEST_F(HeadlessTest, OutputRunsOnWhenNobodyReadsTheStatusAnyMore) {
    ASSERT_NE(sacn_in_, 0);
    Plivon plivon({"--headless", loopback_project().string()}, home_.path());
    ASSERT_TRUE(feed_until_bridged()) << plivon.stderr_text();
    ASSERT_TRUE(plivon.read_line(5s));
    plivon.close_stdout();

    // Two more status lines would have been written meanwhile.
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) feed(50ms);
    ASSERT_TRUE(plivon.alive()) << "ended with " << plivon.wait_exit();
    const std::size_t before = artnet_rx_.got.size();
    for (int i = 0; i < 10; ++i) feed(50ms);
    EXPECT_TRUE(bridged_since(before)) << "no output after the status reader went away";

    sacn_rx_.got.clear();
    plivon.signal(SIGTERM);
    EXPECT_EQ(plivon.wait_exit(), 0) << plivon.stderr_text();
    expect_terminated();
}

// Under nohup the starter asked the engine to outlive the terminal: SIGHUP is left ignored.
TEST_F(HeadlessTest, UnderNohupAHangUpIsIgnored) {
    Plivon plivon({"--headless"}, home_.path(), -1, {}, "/usr/bin/nohup");
    ASSERT_TRUE(plivon.read_line(10s)) << plivon.stderr_text();
    plivon.signal(SIGHUP);
    // Not on a terminal a status line is written only on a change, so liveness is asked directly.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(plivon.alive()) << "SIGHUP ended it under nohup";
    plivon.signal(SIGTERM);
    EXPECT_EQ(plivon.wait_exit(), 0);
}

// The engine and the command line carry no desktop library: GTK, WebKit and JavaScriptCore are
// tens of MB and start threads as soon as they are loaded.
TEST_F(HeadlessTest, NeitherTheProgramNorTheRunningEngineHasADesktopLibrary) {
    const std::vector<std::string> desktop = {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"};
    auto names_one = [&](const std::string& text) {
        for (const auto& lib : desktop)
            if (text.find(lib) != std::string::npos) return lib;
        return std::string();
    };

    // The libraries the program needs to start, with theirs.
    FILE* ldd = ::popen((std::string("ldd '") + PLIVON_EXE + "' 2>&1").c_str(), "r");
    ASSERT_NE(ldd, nullptr);
    std::string needed;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, ldd)) needed.append(buf, n);
    EXPECT_EQ(::pclose(ldd), 0) << needed;
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << needed;
    EXPECT_EQ(names_one(needed), "") << needed;

    // What the running engine has mapped.
    Plivon plivon({"--headless"}, home_.path());
    ASSERT_TRUE(plivon.read_line(10s)) << plivon.stderr_text();
    const std::string maps = slurp("/proc/" + std::to_string(plivon.pid()) + "/maps");
    EXPECT_NE(maps.find("libc.so"), std::string::npos);
    EXPECT_EQ(names_one(maps), "") << maps;
    plivon.signal(SIGTERM);
    EXPECT_EQ(plivon.wait_exit(), 0);
}

TEST_F(HeadlessTest, WithoutProjectRunsTheWorkingGraphAndStopsOnSigint) {
    Plivon plivon({"--headless"}, home_.path());
    auto line = plivon.read_line(10s);
    ASSERT_TRUE(line) << plivon.stderr_text();
    plivon.signal(SIGINT);
    EXPECT_EQ(plivon.wait_exit(), 0);
    EXPECT_NE(plivon.rest_of_stdout().find("stopped\n"), std::string::npos);
    // First run: the default graph became the working file.
    EXPECT_NE(slurp(app_dir() / "config.json").find("\"kind\": \"manet3\""), std::string::npos);
}

// On a terminal the status is one line that updates in place.
TEST_F(HeadlessTest, OnATerminalTheStatusLineIsRewrittenInPlace) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);

    std::string shown;
    {
        Plivon plivon({"--headless"}, home_.path(), terminal);
        ::close(terminal);
        const auto until = std::chrono::steady_clock::now() + 15s;
        // Two status updates: the second one proves the line is rewritten, not continued.
        auto enough = [&] {
            return std::count(shown.begin(), shown.end(), '\r') >= 2 && shown.find("running |") != std::string::npos;
        };
        while (!enough() && std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 500) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
        }
        plivon.signal(SIGINT);
        EXPECT_EQ(plivon.wait_exit(), 0);
    }
    ::close(master);

    ASSERT_GE(std::count(shown.begin(), shown.end(), '\r'), 2) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "no new line while running: " << shown;
    EXPECT_NE(shown.find("\x1b[K"), std::string::npos);
    EXPECT_NE(shown.find("running |"), std::string::npos) << shown;
}

TEST_F(HeadlessTest, RefusedProjectPrintsTheReasonAndTouchesNothing) {
    RoutingGraph g = empty_graph();
    g.outputs.push_back(output(1, OutputKind::art_net));
    g.routes.push_back(route(1, 1, 0, 0, 5));
    const fs::path project = work_.path() / "broken.plivon";
    ASSERT_TRUE(save_graph_atomic(project, g));

    Plivon plivon({"--headless", project.string()}, home_.path());
    EXPECT_EQ(plivon.wait_exit(), 1);
    EXPECT_EQ(plivon.stderr_text(), "route 1 input references missing source 5\n");
    EXPECT_FALSE(fs::exists(app_dir() / "config.json"));
}

TEST_F(HeadlessTest, MissingProjectFileIsRefused) {
    Plivon plivon({"--headless", (work_.path() / "nowhere.plivon").string()}, home_.path());
    EXPECT_EQ(plivon.wait_exit(), 1);
    EXPECT_NE(plivon.stderr_text().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace plivon::testing
