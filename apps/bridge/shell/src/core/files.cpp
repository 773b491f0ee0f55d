#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "model/graph_json.hpp"

namespace plivon {

namespace fs = std::filesystem;

namespace {

Error os_error(int err) { return Error{std::strerror(err)}; }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
}

// `mode`: the permission bits the file gets whatever the umask (those of the file it replaces).
Status write_with_flags(const fs::path& path, std::string_view bytes, int flags, bool sync,
                        std::optional<mode_t> mode = std::nullopt) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666));
    if (fd.get() < 0) return os_error(errno);
    if (mode && ::fchmod(fd.get(), *mode) != 0) return os_error(errno);
    if (auto st = write_all(fd.get(), bytes); !st) return st;
    if (sync && ::fsync(fd.get()) != 0) return os_error(errno);
    if (::close(fd.release()) != 0) return os_error(errno);
    return Ok{};
}

Error too_large() { return Error{"larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"}; }

std::optional<Error> refuse_to_read(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
    if (std::uintmax_t(st.st_size) > kMaxFileBytes) return too_large();
    return std::nullopt;
}

// "config.rejected-<UTC yyyymmddThhmmssZ>[-n].json" beside the working file.
fs::path rejected_name(const fs::path& config_path, std::chrono::system_clock::time_point now, int n) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = config_path.stem().string() + ".rejected-" + stamp;
    return config_path.parent_path() / (n == 1 ? base + ".json" : base + "-" + std::to_string(n) + ".json");
}

constexpr int kMaxRejectedPerSecond = 10000;

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinksFollowed = 40;

// The file a save replaces: a symbolic link (or a chain of them) is followed to the file it names,
// so the link stays and the show it points at is the one written, as an editor would. A link that
// names nothing yet creates its target.
Result<fs::path> save_target(const fs::path& path) {
    fs::path p = path;
    for (int i = 0; i < kMaxLinksFollowed; ++i) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) return Error{ec.message()};
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return os_error(ELOOP);
}

// A rename that fails with EEXIST instead of replacing `to`.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    return ::unlink(from.c_str());
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
    // Judged before opening: opening a FIFO would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_error(errno);
    if (auto refused = refuse_to_read(st)) return *refused;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return os_error(errno);
    // Again on what was opened, in case the name was swapped in between.
    if (::fstat(fd.get(), &st) != 0) return os_error(errno);
    if (auto refused = refuse_to_read(st)) return *refused;
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (out.size() > kMaxFileBytes) return too_large();
    }
    return out;
}

Status write_file(const fs::path& path, std::string_view bytes) {
    return write_with_flags(path, bytes, O_CREAT | O_TRUNC, false);
}

fs::path temp_path_for(const fs::path& path) {
    fs::path tmp = path;
    tmp.replace_extension("json.tmp");
    return tmp;
}

Status save_graph_atomic(const fs::path& path, const RoutingGraph& graph) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return Error{ec.message()};
    }
    auto target = save_target(path);
    if (!target) return Error{target.error()};
    // The replacement keeps the permissions of the file it replaces (a private show stays private).
    std::optional<mode_t> mode;
    if (struct stat st {}; ::stat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    // Beside the target: a rename only replaces within one file system.
    const fs::path tmp = temp_path_for(*target);
    // fsync before the rename: after a power cut the target holds either the old graph or the
    // whole new one.
    if (auto st = write_with_flags(tmp, write_graph_pretty(graph), O_CREAT | O_TRUNC, true, mode); !st) return st;
    if (::rename(tmp.c_str(), target->c_str()) != 0) return os_error(errno);
    return Ok{};
}

Result<fs::path> keep_rejected(const fs::path& config_path, std::string_view bytes,
                               std::chrono::system_clock::time_point now) {
    // O_EXCL makes the name check and the creation one step, so two start-ups in the same second
    // cannot both pick the same name.
    for (int n = 1; n < kMaxRejectedPerSecond; ++n) {
        const fs::path candidate = rejected_name(config_path, now, n);
        auto st = write_with_flags(candidate, bytes, O_CREAT | O_EXCL, true);
        if (st) return candidate;
        if (st.error() != std::strerror(EEXIST)) return Error{st.error()};
    }
    return Error{"no free name for the rejected configuration file"};
}

Result<std::optional<fs::path>> move_aside_rejected(const fs::path& config_path,
                                                    std::chrono::system_clock::time_point now) {
    struct stat st {};
    if (::lstat(config_path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<fs::path>{};
        return os_error(errno);
    }
    // A symbolic link is moved, not followed: what it points to stays untouched either way.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Error{"not a regular file"};
    for (int n = 1; n < kMaxRejectedPerSecond; ++n) {
        const fs::path candidate = rejected_name(config_path, now, n);
        if (rename_no_replace(config_path, candidate) == 0) return std::optional<fs::path>{candidate};
        if (errno == ENOENT) return std::optional<fs::path>{};
        if (errno != EEXIST) return os_error(errno);
    }
    return Error{"no free name for the rejected configuration file"};
}


}  // namespace plivon
