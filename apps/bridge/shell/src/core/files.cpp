#include "core/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

Status write_with_flags(const fs::path& path, std::string_view bytes, int flags, bool sync) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666));
    if (fd.get() < 0) return os_error(errno);
    if (auto st = write_all(fd.get(), bytes); !st) return st;
    if (sync && ::fsync(fd.get()) != 0) return os_error(errno);
    if (::close(fd.release()) != 0) return os_error(errno);
    return Ok{};
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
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
    const fs::path tmp = temp_path_for(path);
    // fsync before the rename: after a power cut the target holds either the old graph or the
    // whole new one.
    if (auto st = write_with_flags(tmp, write_graph_pretty(graph), O_CREAT | O_TRUNC, true); !st) return st;
    if (::rename(tmp.c_str(), path.c_str()) != 0) return os_error(errno);
    return Ok{};
}

Result<fs::path> keep_rejected(const fs::path& config_path, std::string_view bytes,
                               std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = config_path.stem().string() + ".rejected-" + stamp;
    const fs::path dir = config_path.parent_path();
    // O_EXCL makes the name check and the creation one step, so two start-ups in the same second
    // cannot both pick the same name.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base + ".json" : base + "-" + std::to_string(n) + ".json";
        const fs::path candidate = dir / name;
        auto st = write_with_flags(candidate, bytes, O_CREAT | O_EXCL, true);
        if (st) return candidate;
        if (st.error() != std::strerror(EEXIST)) return Error{st.error()};
    }
    return Error{"no free name for the rejected configuration file"};
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // Maximal-prefix replacement: one U+FFFD per ill-formed subsequence.
        std::size_t j = 1;
        bool ok = len != 0;
        while (ok && j < len) {
            if (i + j >= n) {
                ok = false;
                break;
            }
            const unsigned char d = p[i + j];
            const unsigned l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (d < l || d > h) {
                ok = false;
                break;
            }
            ++j;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += std::max<std::size_t>(j, 1);
        }
    }
    return out;
}

}  // namespace plivon
