#pragma once
// Network namespaces a test makes for itself (named with the process id, deleted at the end), so
// that interfaces can be added, re-addressed and removed without touching the machine's own.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace plivon::testing {

inline bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class NetNamespace {
public:
    explicit NetNamespace(const std::string& role) : name_("plivon-" + role + "-" + std::to_string(::getpid())) {
        ok_ = sh("ip netns add " + name_) && ip("link set lo up");
    }
    ~NetNamespace() { sh("ip netns del " + name_); }
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    // `ip` inside the namespace: "addr add 10.0.0.1/24 dev x".
    bool ip(const std::string& args) const { return sh("ip -n " + name_ + " " + args); }

    // Runs `body` on a thread inside the namespace; sockets it makes and threads it starts stay there.
    void in(const std::function<void()>& body) const {
        std::thread t([&] {
            const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0) ::close(fd);
            if (!entered) {
                ADD_FAILURE() << "cannot enter network namespace " << name_;
                return;
            }
            body();
        });
        t.join();
    }

private:
    std::string name_;
    bool ok_ = false;
};

}  // namespace plivon::testing
