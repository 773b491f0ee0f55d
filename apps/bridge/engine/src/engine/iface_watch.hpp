#pragma once
// Tells when the system's network interfaces or their IPv4 addresses change (a DHCP renewal, an
// adapter plugged in again, a VLAN rebuilt): a netlink listener that moves a generation number.
// Readers compare it with the one they last acted on, one atomic load, and read the system's
// lists again only when it moved.
#include <atomic>
#include <cstdint>
#include <thread>

namespace plivon {

class InterfaceWatch {
public:
    // Listens in the network namespace of the calling thread. A watch that cannot listen (no
    // netlink socket, no thread) never moves; listening() says so.
    InterfaceWatch();
    ~InterfaceWatch();  // stops and joins
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;

    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    bool listening() const { return thread_.joinable(); }

private:
    void run();

    int netlink_fd_ = -1;
    int wake_fd_ = -1;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace plivon
