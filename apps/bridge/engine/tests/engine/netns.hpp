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

// tx: a1 10.77.1.1/24, a2 10.77.2.1/24; rx: b1 10.77.1.2/24, b2 10.77.2.2/24 (a1-b1 and a2-b2 are
// veth pairs). Deleting the namespaces removes the links.
class TwoLinks {
public:
    TwoLinks() {
        ok_ = tx_.ok() && rx_.ok();
        for (int i = 1; ok_ && i <= 2; ++i) {
            const std::string n = std::to_string(i);
            ok_ = tx_.ip("link add a" + n + " type veth peer name b" + n + " netns " + rx_.name()) &&
                  tx_.ip("addr add 10.77." + n + ".1/24 dev a" + n) && rx_.ip("addr add 10.77." + n + ".2/24 dev b" + n) &&
                  tx_.ip("link set a" + n + " up") && rx_.ip("link set b" + n + " up");
        }
    }
    bool ok() const { return ok_; }

    void in_tx(const std::function<void()>& body) const { tx_.in(body); }
    void in_rx(const std::function<void()>& body) const { rx_.in(body); }

private:
    NetNamespace tx_{"tx"}, rx_{"rx"};
    bool ok_ = false;
};

}  // namespace plivon::testing
