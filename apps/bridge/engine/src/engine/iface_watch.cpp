#include "engine/iface_watch.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace plivon {

InterfaceWatch::InterfaceWatch() {
    netlink_fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (netlink_fd_ < 0 || wake_fd_ < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(netlink_fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
}

InterfaceWatch::~InterfaceWatch() {
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    if (netlink_fd_ >= 0) ::close(netlink_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void InterfaceWatch::run() {
    std::array<pollfd, 2> fds{pollfd{netlink_fd_, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
    alignas(nlmsghdr) std::array<std::uint8_t, 8192> buffer{};
    while (!stop_.load(std::memory_order_acquire)) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal: look again
        if ((fds[0].revents & (POLLIN | POLLERR)) == 0) continue;
        // What changed is not kept: readers look at the whole list again. A burst of messages
        // (an interface re-made brings several) moves the number once; an overrun queue
        // (ENOBUFS) lost some, which is a change all the same.
        bool changed = false;
        for (;;) {
            const ssize_t n = ::recv(netlink_fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == ENOBUFS)) {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (changed) generation_.fetch_add(1, std::memory_order_acq_rel);
    }
}

}  // namespace plivon
