/*
 * Decides whether an application tree is fit to start, first by looking for the files its window
 * needs, then by running its program and reading the version it prints. probe_program starts the
 * child with its output on a pipe, reads until the output ends or the deadline passes, reaps the
 * child, and only then judges exit status and text. The two checks share no state, and each
 * failure comes back as an Error whose text says what was wrong with the tree.
 */
#include "update/probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/module.hpp"

extern char** environ;

namespace plivon::update {

namespace {

// Tested before a read is appended, so the text kept can reach 4095 + 1024 = 5119 bytes.
constexpr std::size_t kMaxOutput = 4096;
constexpr std::size_t kQuoted = 200;

// Closes its descriptor on every way out of the function; -1 marks one with nothing left to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string first_line(const std::string& out) {
    std::string line = out.substr(0, out.find('\n'));
    if (line.size() > kQuoted) line = line.substr(0, kQuoted) + "…";
    return line;
}

// This environment with the program added to the chain of launches, so that the program's own
// launcher does not hand over to anything on the way to answering.
std::vector<std::string> probe_environment(const std::string& program) {
    std::vector<std::string> env;
    std::string launched = program;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        // 16 is the length of the name with its `=`. An inherited value "/a" becomes "/a", a line
        // break and the program's path; the old entry is not copied, so the child sees the
        // variable once.
        if (entry.rfind("PLIVON_LAUNCHED=", 0) == 0) launched = entry.substr(16) + "\n" + program;
        else env.push_back(entry);
    }
    env.push_back("PLIVON_LAUNCHED=" + launched);
    return env;
}

}  // namespace

// When the /proc link cannot be read the answer is false, the same as for an engine without a
// window.
bool running_has_window() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && std::filesystem::is_regular_file(exe.parent_path() / desktop::kModuleFromExeDir, ec);
}

Status check_whole(const std::filesystem::path& root, bool window) {
    if (!window) return Ok{};
    // Both relative to bin/, where the program looks for them.
    const auto base = root.lexically_normal();
    for (const char* part : {desktop::kModuleFromExeDir, "../share/plivon/ui/index.html"}) {
        // Normalising drops the `..` by text alone: root /opt/v gives
        // /opt/v/bin/../share/plivon/ui/index.html, then /opt/v/share/plivon/ui/index.html, and
        // the error names share/plivon/ui/index.html.
        const auto path = (base / "bin" / part).lexically_normal();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return Error{"it has no window: " + path.lexically_relative(base).string() + " is missing"};
        }
    }
    return Ok{};
}

Status probe_program(const std::filesystem::path& program, const Version& expected, bool window,
                     std::chrono::milliseconds timeout) {
    const std::string path = program.string();
    std::string arg0 = path, arg1 = "--version", arg2 = "--window";
    char* argv[] = {arg0.data(), arg1.data(), window ? arg2.data() : nullptr, nullptr};
    std::vector<std::string> env_text = probe_environment(path);
    // These pointers lead into env_text, so it must stay alive and unchanged until the spawn has
    // returned.
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{std::string("could not start it: ") + std::strerror(errno)};
    Fd read_end{fds[0]}, write_end{fds[1]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Copies made by dup2 do not inherit close-on-exec: the child keeps 1 and 2, while the pipe's
    // original descriptors vanish when the program starts.
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) return Error{std::string("could not start it: ") + std::strerror(spawned)};
    ::close(write_end.fd);
    // The parent's write end has to be closed, or the read below would never see the end of
    // output; -1 keeps the destructor from closing the number a second time.
    write_end.fd = -1;

    std::string out;
    bool timed_out = false;
    // Fixed once, on a clock that does not jump, so a program that keeps printing cannot extend
    // its time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{read_end.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[1024];
        const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output past the limit is still read and dropped, so a talkative child does not block on
        // a full pipe.
        if (out.size() < kMaxOutput) out.append(buf, static_cast<std::size_t>(n));
    }
    // Must come before waitpid, which would otherwise wait for a child that may never exit.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    if (timed_out) return Error{"it did not answer --version within " + std::to_string(seconds) + " s"};
    const std::string wanted = "plivon " + expected.text();
    std::istringstream lines(out);
    bool answered = false;
    // One whole line has to match, so loader warnings on other lines do no harm, but "plivon
    // 0.3.01" does not pass for "plivon 0.3.0".
    for (std::string line; std::getline(lines, line);) answered = answered || line == wanted;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && answered) return Ok{};
    std::string what = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status));
    if (!out.empty()) what += ": " + first_line(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return Error{"it answers `" + first_line(out) + "` to --version, not `" + wanted + "`"};
    }
    return Error{"it fails with " + what};
}

}  // namespace plivon::update
