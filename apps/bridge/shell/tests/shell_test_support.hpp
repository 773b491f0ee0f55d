#pragma once
// Shared helpers for the shell's tests: a temporary configuration home per test, an engine that
// records what the shell sends it, and a scripted desktop.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/config_dir.hpp"
#include "core/project.hpp"
#include "core/engine_port.hpp"
#include "core/files.hpp"
#include "core/platform.hpp"
#include "core/startup.hpp"
#include "engine/events.hpp"
#include "model/graph_json.hpp"

namespace plivon::testing {

namespace fs = std::filesystem;

// What a shell command printed on its standard output, and its exit code (-1: it did not exit).
struct Outcome {
    int status = -1;
    std::string out;
};

inline Outcome run_command(const std::string& cmd) {
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int ws = ::pclose(p);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

// A fresh directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "plivon-shell-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string slurp(const fs::path& p) {
    auto r = read_file(p);
    if (!r) throw std::runtime_error(p.string() + ": " + r.error());
    return *r;
}

// The first bytes of a file, however large it is.
inline std::string slurp_head(const fs::path& p, std::size_t n = 64) {
    std::string out(n, '\0');
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error(p.string() + ": cannot open");
    out.resize(std::fread(out.data(), 1, n, f));
    std::fclose(f);
    return out;
}

inline void spit(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    auto st = write_file(p, bytes);
    if (!st) throw std::runtime_error(p.string() + ": " + st.error());
}

// Files the application must refuse to read: a FIFO (opening it would wait for a writer) and a
// sparse file of `size` bytes starting with `head` (large without using the disk).
inline void make_fifo(const fs::path& p) {
    fs::create_directories(p.parent_path());
    if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error(p.string() + ": mkfifo failed");
}

inline void make_sparse(const fs::path& p, std::uintmax_t size, std::string_view head) {
    spit(p, head);
    fs::resize_file(p, size);
}

// While alive, this thread's file accesses are checked as those of the user `nobody`, even in a
// root process: the kernel drops the permission overrides with the file-system uid. Lets a test
// meet a file it may not read.
class AsNobody {
public:
    static bool possible() { return ::geteuid() == 0; }
    AsNobody() { ::setfsuid(kNobody); }
    ~AsNobody() { ::setfsuid(0); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
};

// Records every command; the test plays the engine's event side through `events`.
class FakeEngine final : public EnginePort {
public:
    FakeEngine() {
        auto [tx, rx] = make_channel<EngineEvent>();
        events = std::move(tx);
        receiver = std::move(rx);
    }

    void send(Command command) override {
        std::lock_guard lock(mutex_);
        if (shut_down_) return;  // like the real engine: dropped once it has ended
        if (std::holds_alternative<command::Start>(command)) running_flag = true;
        if (std::holds_alternative<command::Stop>(command)) running_flag = false;
        commands_.push_back(std::move(command));
    }
    bool running() const override { return running_flag.load(); }
    void shutdown() override {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        running_flag = false;
        events = Sender<EngineEvent>();  // the worker's end goes away: the event channel closes
    }

    std::vector<Command> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        commands_.clear();
    }
    bool was_shut_down() const {
        std::lock_guard lock(mutex_);
        return shut_down_;
    }
    // The graphs of every SetGraph, in order.
    std::vector<RoutingGraph> graphs_sent() const {
        std::vector<RoutingGraph> out;
        for (const Command& c : commands()) {
            if (auto* sg = std::get_if<command::SetGraph>(&c)) out.push_back(*sg->graph);
        }
        return out;
    }
    std::size_t count_starts() const {
        std::size_t n = 0;
        for (const Command& c : commands()) n += std::holds_alternative<command::Start>(c);
        return n;
    }

    std::atomic<bool> running_flag{false};
    Sender<EngineEvent> events;
    Receiver<EngineEvent> receiver;  // handed to the forwarder by spawn()

private:
    mutable std::mutex mutex_;
    std::vector<Command> commands_;
    bool shut_down_ = false;
};

// Collects emitted events, thread-safe.
class RecordingEmitter final : public EventEmitter {
public:
    void emit(std::string_view name, std::string payload) override {
        {
            std::lock_guard lock(mutex_);
            events_.emplace_back(std::string(name), std::move(payload));
        }
        changed_.notify_all();
    }
    // Waits until `n` events have arrived (or a generous limit passes, so a fault fails the test
    // instead of hanging it).
    std::vector<std::pair<std::string, std::string>> wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, std::string>> events_;
};

// A desktop whose dialogs answer from a script.
class FakePlatform final : public Platform {
public:
    FilePick pick_open_file(const FileFilter& filter) override {
        last_filter = filter;
        return next(open_answers);
    }
    FilePick pick_save_file(const FileFilter& filter, const std::string& suggested) override {
        last_filter = filter;
        last_suggested = suggested;
        return next(save_answers);
    }
    bool confirm_discard() override { return discard_answer; }
    Status open_debugger() override {
        ++debugger_opened;
        return debugger_error.empty() ? Status(Ok{}) : Status(Error{debugger_error});
    }
    Status restart() override {
        ++restarts;
        return restart_error.empty() ? Status(Ok{}) : Status(Error{restart_error});
    }

    std::deque<FilePick> open_answers;
    std::deque<FilePick> save_answers;
    bool discard_answer = false;
    std::string debugger_error;
    int debugger_opened = 0;
    int restarts = 0;
    std::string restart_error;  // a restart that comes back with this reason
    FileFilter last_filter;
    std::string last_suggested;

private:
    static FilePick next(std::deque<FilePick>& q) {
        if (q.empty()) return std::nullopt;
        FilePick p = std::move(q.front());
        q.pop_front();
        return p;
    }
};

// Every test gets its own configuration home, so start-up reads and writes only there.
class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr) saved_ = old;
        had_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_) ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }

    fs::path app_dir() const { return home_.path() / "org.plivon.Plivon"; }
    fs::path config_json() const { return app_dir() / "config.json"; }

    // Runs start-up against the fake engine; remembers the spawned graph.
    StartedApp start() {
        StartupOptions opt;
        opt.config_dir = config_dir();
        opt.emitter = emitter;
        opt.now = now;
        opt.spawn = [this](RoutingGraph g) {
            spawned_graph = g;
            return SpawnedEngine{engine, std::move(engine->receiver)};
        };
        return start_app(opt);
    }

    TempDir home_;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<RecordingEmitter> emitter = std::make_shared<RecordingEmitter>();
    std::optional<RoutingGraph> spawned_graph;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1765700000);  // 2025-12-14

private:
    std::string saved_;
    bool had_ = false;
};

// Graph text helpers: a current-format graph from its parts, compact.
inline RoutingGraph parse_graph(std::string_view text) {
    auto g = read_graph(text);
    if (!g) throw std::runtime_error("test graph does not read: " + g.error());
    return std::move(g).value();
}

// Small records for building graphs in tests.
inline Source manet_source(std::uint32_t id, std::string iface) {
    Source s;
    s.id = id;
    s.label = "MA-Net3";
    s.kind = Manet3Kind{{*Ipv4::parse("236.4.1.0")}, 30020};
    s.iface = std::move(iface);
    s.enabled = true;
    return s;
}

inline Source artnet_source(std::uint32_t id, std::string iface) {
    Source s;
    s.id = id;
    s.label = "Art-Net in";
    s.kind = ArtNetKind{6454};
    s.iface = std::move(iface);
    return s;
}

inline Output output(std::uint32_t id, OutputKind kind, Target target = Target::broadcast()) {
    Output o;
    o.id = id;
    o.label = kind == OutputKind::sacn ? "sACN" : "Art-Net";
    o.kind = kind;
    o.target = kind == OutputKind::sacn && target.kind == Target::Kind::broadcast ? Target::multicast() : target;
    o.port = kind == OutputKind::sacn ? 5568 : 6454;
    return o;
}

inline Route route(std::uint32_t id, std::uint32_t out, std::uint16_t out_universe, std::uint8_t local,
                   std::uint32_t source = 1) {
    return project::default_route(id, out, out_universe, local, source);
}

}  // namespace plivon::testing
