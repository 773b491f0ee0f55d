#pragma once
// Network namespaces for tests that need real interfaces: veth links between a sending and a
// receiving namespace that the test makes and deletes, so nothing leaves them.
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

// tx: a1 10.77.1.1/24, a2 10.77.2.1/24; rx: b1 10.77.1.2/24, b2 10.77.2.2/24 (a1-b1 and a2-b2 are
// veth pairs). Deleting the namespaces removes the links.
class TwoLinks {
public:
    TwoLinks()
        : tx_("plivon-tx-" + std::to_string(::getpid())), rx_("plivon-rx-" + std::to_string(::getpid())) {
        ok_ = sh("ip netns add " + tx_) && sh("ip netns add " + rx_);
        for (int i = 1; ok_ && i <= 2; ++i) {
            const std::string n = std::to_string(i);
            ok_ = sh("ip -n " + tx_ + " link add a" + n + " type veth peer name b" + n + " netns " + rx_) &&
                  sh("ip -n " + tx_ + " addr add 10.77." + n + ".1/24 dev a" + n) &&
                  sh("ip -n " + rx_ + " addr add 10.77." + n + ".2/24 dev b" + n) &&
                  sh("ip -n " + tx_ + " link set a" + n + " up") && sh("ip -n " + rx_ + " link set b" + n + " up");
        }
    }
    ~TwoLinks() {
        sh("ip netns del " + tx_);
        sh("ip netns del " + rx_);
    }
    bool ok() const { return ok_; }

    // Runs `body` on a thread inside the namespace; threads it starts stay there too.
    void in_tx(const std::function<void()>& body) const { inside(tx_, body); }
    void in_rx(const std::function<void()>& body) const { inside(rx_, body); }

private:
    static void inside(const std::string& name, const std::function<void()>& body) {
        std::thread t([&] {
            const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0) ::close(fd);
            if (!entered) {
                ADD_FAILURE() << "cannot enter network namespace " << name;
                return;
            }
            body();
        });
        t.join();
    }

    std::string tx_, rx_;
    bool ok_ = false;
};

}  // namespace plivon::testing
