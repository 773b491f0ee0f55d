#pragma once
// Shared helpers for the updater's tests: a small HTTP server on 127.0.0.1 that checks the
// request headers, tar archives built in memory, a signing key made per test, and temporary XDG
// folders.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../shell_test_support.hpp"
#include "update/settings.hpp"

namespace plivon::testing {

// --- tar archives ------------------------------------------------------------------------------

struct TarItem {
    std::string name;
    char type = '0';  // '0' file, '5' folder, '2' symlink, '1' hard link, '3' device, 'L' long name
    std::uint32_t mode = 0644;
    std::string data;
    std::string link;
};

// Zero-padded octal digits filling len - 1 bytes, then NUL.
inline void put_octal(std::string& h, std::size_t at, std::size_t len, std::uint64_t v) {
    for (std::size_t i = len - 1; i-- > 0; v >>= 3) h[at + i] = static_cast<char>('0' + (v & 7));
    h[at + len - 1] = '\0';
}

inline std::string tar_header(const TarItem& item) {
    std::string h(512, '\0');
    h.replace(0, std::min<std::size_t>(item.name.size(), 100), item.name.substr(0, 100));
    put_octal(h, 100, 8, item.mode);
    put_octal(h, 108, 8, 0);
    put_octal(h, 116, 8, 0);
    put_octal(h, 124, 12, item.data.size());
    put_octal(h, 136, 12, 1765700000);
    h[156] = item.type;
    h.replace(157, std::min<std::size_t>(item.link.size(), 100), item.link.substr(0, 100));
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    std::fill(h.begin() + 148, h.begin() + 156, ' ');
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    put_octal(h, 148, 7, sum);
    h[155] = ' ';
    return h;
}

inline std::string make_tar(const std::vector<TarItem>& items) {
    std::string out;
    for (const TarItem& item : items) {
        out += tar_header(item);
        out += item.data;
        out.append((512 - item.data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

// One pax extended header record, "<length> <key>=<value>\n", its length counting itself.
inline std::string pax_record(const std::string& key, const std::string& value) {
    const std::size_t body = key.size() + value.size() + 3;  // " ", "=", "\n"
    std::size_t len = body + 1;
    while (std::to_string(len).size() + body != len) ++len;
    return std::to_string(len) + " " + key + "=" + value + "\n";
}

// A program that answers --version as plivon does and otherwise says what it was asked.
inline std::string version_program(const std::string& version) {
    return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"plivon " + version + "\"; exit 0; fi\necho \"plivon " +
           version + " $*\"\n";
}

// A release's program whose own window module does not load (a library of the window missing on
// this machine): it answers `--version` alone, not `--version --window`.
inline std::string window_unloadable_program(const std::string& version) {
    return "#!/bin/sh\nif [ \"$2\" = --window ]; then echo 'plivon: the desktop window cannot be loaded "
           "(libwebkit2gtk-4.1.so.0: cannot open shared object file)' >&2; exit 2; fi\n" +
           version_program(version).substr(10);
}

// What stands for the window's module in a test release: its program answers `--version --window`
// without loading anything.
inline const std::string kModuleStandIn = "a window module, never loaded\n";

// The tree of a whole release whose program only says which version it is (`program` replaces it).
inline std::vector<TarItem> release_tree(const std::string& version, const std::string& program = "") {
    return {
        {"./", '5', 0755, "", ""},
        {"./bin/", '5', 0755, "", ""},
        {"./bin/plivon", '0', 0755, program.empty() ? version_program(version) : program, ""},
        {"./share/plivon/ui/index.html", '0', 0644, "<!doctype html><title>Plivon</title>\n", ""},
        {"./share/plivon/ui/current", '2', 0777, "", "index.html"},
        {"./lib/plivon/plivon-desktop.so", '0', 0644, kModuleStandIn, ""},
    };
}

// --- signing -----------------------------------------------------------------------------------

inline std::string base64(const unsigned char* bytes, std::size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

struct SigningKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];

    SigningKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        crypto_sign_keypair(pk, sk);
    }
    std::string public_base64() const { return base64(pk, sizeof pk); }
    std::string sign(std::string_view bytes) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
        return base64(sig, sizeof sig);
    }
};

inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The statement a publisher signs, written out here rather than taken from the code under test.
inline std::string release_statement(const std::string& version, std::string_view bundle) {
    return "plivon-release\nversion: " + version + "\nsha256: " + sha256_hex(bundle) + "\n";
}

// --- HTTP server -------------------------------------------------------------------------------

struct Served {
    std::string body;
    std::string accept;               // the Accept header this path requires
    std::size_t claimed_length = 0;   // > body size: announce this length and hang up early
    bool unknown_length = false;      // no Content-Length: the body ends when the connection does
    std::string redirect;             // answer 302 to this address instead
};

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names lower-case
};

// Serves fixed bodies on 127.0.0.1; answers 401 without the expected bearer token (any request
// passes when the token is empty), 406 without the expected Accept header, 404 for unknown paths.
// Every request is recorded with its headers. One connection at a time is plenty here.
class HttpServer {
public:
    explicit HttpServer(std::string token) : token_(std::move(token)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("test HTTP server cannot listen");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void serve(const std::string& path, Served s) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(s);
    }
    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, static_cast<std::size_t>(n));
        }
        SeenRequest seen;
        std::size_t line_end = req.find("\r\n");
        const std::string first = req.substr(0, line_end);
        const std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        seen.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        for (std::size_t at = line_end + 2; at < req.size();) {
            const std::size_t end = req.find("\r\n", at);
            if (end == at || end == std::string::npos) break;
            const std::string line = req.substr(at, end - at);
            const std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            seen.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            at = end + 2;
        }
        std::optional<Served> route;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(seen);
            if (auto it = routes_.find(seen.path); it != routes_.end()) route = it->second;
        }
        if (!route) return send_all(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (!token_.empty() && seen.headers["authorization"] != "Bearer " + token_) {
            return send_all(c, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        if (!route->redirect.empty()) {
            return send_all(c, "HTTP/1.1 302 Found\r\nLocation: " + route->redirect +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        if (seen.headers["accept"] != route->accept) {
            return send_all(c, "HTTP/1.1 406 Not Acceptable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (!route->unknown_length) {
            head += "Content-Length: " + std::to_string(std::max(route->claimed_length, route->body.size())) + "\r\n";
        }
        send_all(c, head + "\r\n" + route->body);
    }

    static void send_all(int c, const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }

    std::string token_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Served> routes_;
    std::vector<SeenRequest> seen_;
    std::thread thread_;
};

// --- environment -------------------------------------------------------------------------------

// Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS and XDG_DATA_HOME at fresh folders for one test.
class XdgHomes {
public:
    XdgHomes() {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_.path() / "etc-xdg").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
    }
    XdgHomes(const XdgHomes&) = delete;
    XdgHomes& operator=(const XdgHomes&) = delete;
    ~XdgHomes() {
        for (std::size_t i = 0; i < std::size(kVars); ++i) {
            if (saved_[i]) ::setenv(kVars[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kVars[i]);
        }
    }
    fs::path root() const { return root_.path(); }
    fs::path user_settings() const { return root_.path() / "config/org.plivon.Plivon/settings.json"; }
    fs::path system_settings() const { return root_.path() / "etc-xdg/org.plivon.Plivon/settings.json"; }
    fs::path versions() const { return root_.path() / "data/org.plivon.Plivon/versions"; }

private:
    static constexpr const char* kVars[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME"};
    TempDir root_;
    std::vector<std::optional<std::string>> saved_;
};

// Every path below `dir` with a "/" after folders and "-> target" after links, sorted.
inline std::vector<std::string> tree_of(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(dir).string();
        if (it->is_symlink()) rel += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace plivon::testing
