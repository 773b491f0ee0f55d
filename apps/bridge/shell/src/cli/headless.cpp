// plivon --headless [PROJECT]: the engine without a window, for machines without a display.
// Start-up is the application's own (working graph, migration, autostart); a project given on the
// command line is opened as the desktop's "open project" does, so it also becomes the working graph.
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/commands.hpp"
#include "core/config_dir.hpp"
#include "core/files.hpp"
#include "core/projects.hpp"
#include "core/startup.hpp"
#include "core/status_line.hpp"
#include "migrate/load_graph.hpp"
#include "model/validate.hpp"

namespace plivon::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The engine reports statistics once a second from its tick. No report for this long means the
// worker (or the path its events take) has stopped: the service manager's watchdog then gets no
// more pings and restarts the service.
constexpr auto kLivenessWindow = std::chrono::seconds(3);

struct StatusReport {
    std::optional<EngineStatus> status;
    bool live = false;  // the latest report is recent
};

// Keeps the latest statistics for the status line; runs on the forwarder's thread.
class StatusEmitter final : public EventEmitter {
public:
    void emit(std::string_view name, std::string payload) override {
        if (name != "bridge:stats") return;
        auto s = status_from_stats(payload);
        if (!s) return;
        std::lock_guard lock(mutex_);
        latest_ = std::move(s);
        received_ = Clock::now();
    }
    StatusReport latest() const {
        std::lock_guard lock(mutex_);
        return {latest_, latest_.has_value() && Clock::now() - received_ < kLivenessWindow};
    }

private:
    mutable std::mutex mutex_;
    std::optional<EngineStatus> latest_;
    Clock::time_point received_;
};

// Under systemd (Type=notify; without NOTIFY_SOCKET sd_notify does nothing): ready once output
// runs, a watchdog ping only while the engine's reports keep coming, and the status line for
// `systemctl status`. A new line would start another field of the message, so none goes in.
void notify_service(const StatusReport& report, const std::string& line, bool& ready) {
    std::string message = "STATUS=" + line;
    std::replace(message.begin(), message.end(), '\n', ' ');
    if (!ready && report.status && report.status->running) {
        message += "\nREADY=1";
        ready = true;
    }
    if (report.live) message += "\nWATCHDOG=1";
    (void)::sd_notify(0, message.c_str());
}

// Loads and validates without touching anything, so a refused project leaves the working graph,
// its file and the network alone.
std::optional<std::string> check_project(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return path + ": " + bytes.error();
    auto graph = load_graph(*bytes);
    if (!graph) return graph.error();
    if (auto st = validate(*graph); !st) return st.error();
    return std::nullopt;
}

pthread_t main_thread;

// A thread that existed before the stop signals were blocked (a library is free to start one) does
// not block them: a signal landing there would take the default action and end the process without
// termination packets. This handler, the only code run in one, hands the signal on to the main
// thread, where sigtimedwait collects it.
void forward_to_main_thread(int sig) { ::pthread_kill(main_thread, sig); }

// Started under nohup, whoever started the engine asked it to outlive the terminal.
bool ignored(int sig) {
    struct sigaction current {};
    return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void report_startup(const StartupNotes& notes) {
    if (notes.migrated) std::cerr << "plivon: config.json had an older shape; its old bytes are in config.bak\n";
    if (notes.rejected) {
        std::cerr << "plivon: config.json was not usable (" << *notes.rejected << ")";
        if (notes.kept_as) std::cerr << "; kept as " << notes.kept_as->string();
        std::cerr << "; running the default graph\n";
    }
}

}  // namespace

int run_headless(const Args& args) {
    if (args.size() > 1) {
        std::cerr << "Usage: plivon --headless [PROJECT]\n";
        return 2;
    }

    // The stop signals are blocked before any of our threads exists, so they inherit the mask and
    // the signals wait for sigtimedwait below. SIGHUP is a closed terminal or SSH session: a stop
    // like any other, with termination packets.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (sig == SIGHUP && ignored(SIGHUP)) continue;
        sigaddset(&stop_signals, sig);
    }
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    main_thread = ::pthread_self();
    struct sigaction forward {};
    forward.sa_handler = forward_to_main_thread;
    sigemptyset(&forward.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&stop_signals, sig) == 1) ::sigaction(sig, &forward, nullptr);
    }
    // A status reader that has gone (`plivon --headless | head -1`) must not end the engine: writes
    // fail instead, and the status line stops.
    ::signal(SIGPIPE, SIG_IGN);

    const std::optional<std::string> project = args.empty() ? std::nullopt : std::optional(args.front());
    if (project) {
        if (auto refused = check_project(*project)) {
            std::cerr << *refused << "\n";
            return 1;
        }
    }

    auto status = std::make_shared<StatusEmitter>();
    StartupOptions options;
    options.config_dir = config_dir();
    options.emitter = status;
    StartedApp started = start_app(options);
    report_startup(started.notes);
    AppState& app = *started.app;

    if (project) {
        auto doc = open_project_path(app, *project);
        if (!doc) {
            std::cerr << doc.error() << "\n";
            app.engine().shutdown();
            return 1;
        }
    }
    app.engine().send(command::Start{});

    const bool tty = ::isatty(STDOUT_FILENO) == 1;
    bool printing = true;  // until a write fails: nobody reads standard output any more
    bool ready = false;
    bool logged_once = false;
    std::optional<EngineStatus> logged;
    for (;;) {
        const timespec one_second{1, 0};
        const int sig = sigtimedwait(&stop_signals, nullptr, &one_second);
        if (sig > 0) break;
        if (errno != EAGAIN) continue;  // EINTR: some other signal, wait again
        const StatusReport report = status->latest();
        const std::string line = format_status(report.status);
        notify_service(report, line, ready);
        if (!printing) continue;
        if (tty) {
            // One line that updates in place; \x1b[K clears what a longer previous line left.
            std::cout << '\r' << line << "\x1b[K" << std::flush;
        } else if (!logged_once || status_changed(logged, report.status)) {
            // A log (the journal, a file) gets the changes only, not a line every second for ever.
            std::cout << line << '\n' << std::flush;
            logged = report.status;
            logged_once = true;
        }
        printing = static_cast<bool>(std::cout);
    }

    // Termination packets for every sACN stream, captures stopped and joined, worker ended.
    (void)::sd_notify(0, "STOPPING=1\nSTATUS=stopping");
    app.engine().shutdown();
    if (printing) {
        if (tty) std::cout << '\n';
        std::cout << "stopped\n" << std::flush;
    }
    return 0;
}

}  // namespace plivon::cli
