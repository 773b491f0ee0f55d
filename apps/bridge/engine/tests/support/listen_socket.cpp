#include "listen_socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <utility>

#include "proto/net.hpp"
#include "proto/socket_ops.hpp"

namespace plivon {

ListenSocket::ListenSocket(ListenSocket&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), membership_fds_(std::move(o.membership_fds_)) {
    o.membership_fds_.clear();
}

ListenSocket& ListenSocket::operator=(ListenSocket&& o) noexcept {
    if (this != &o) {
        close_socket(fd_);
        for (int& fd : membership_fds_) close_socket(fd);
        fd_ = std::exchange(o.fd_, -1);
        membership_fds_ = std::move(o.membership_fds_);
        o.membership_fds_.clear();
    }
    return *this;
}

ListenSocket::~ListenSocket() {
    close_socket(fd_);
    for (int& fd : membership_fds_) close_socket(fd);
    membership_fds_.clear();
}

std::optional<std::size_t> ListenSocket::receive(std::span<std::uint8_t> buf) {
    if (fd_ < 0) return std::nullopt;
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) return std::nullopt;  // time-out (EAGAIN), signal or error: the caller polls again
    return std::size_t(n);
}

std::optional<ListenSocket> make_listen_socket(std::string_view iface, std::uint16_t port,
                                               const std::vector<Ipv4>& groups, bool broadcast) {
    ListenSocket s;
    s.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s.fd_ < 0) return std::nullopt;
    set_socket_int(s.fd_, SOL_SOCKET, SO_REUSEADDR, 1);
    set_socket_int(s.fd_, SOL_SOCKET, SO_REUSEPORT, 1);
    if (broadcast) set_socket_int(s.fd_, SOL_SOCKET, SO_BROADCAST, 1);
    // The socket stays blocking; the time-out lets a waiting test or benchmark give up in time.
    timeval tv{};
    tv.tv_usec = 100'000;
    (void)::setsockopt(s.fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;

    const Ipv4 local = ipv4_addr_of(iface).value_or(Ipv4{});
    // Linux lets one socket hold only net.ipv4.igmp_max_memberships groups (20 by default), so a
    // listener for 32 universes would silently lose the last ones. Memberships beyond the limit
    // go on further unbound sockets: a membership is the host's, and our wildcard-bound socket
    // receives the traffic of every group joined on the host. Those sockets have no port, so they
    // never take a datagram away from the listening one. Other failing joins are ignored.
    int holder = s.fd_;
    for (const Ipv4& g : groups) {
        int err = join_group(holder, g, local);
        if (err != ENOBUFS) continue;
        const int extra = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (extra < 0) continue;
        s.membership_fds_.push_back(extra);
        holder = extra;
        (void)join_group(holder, g, local);
    }
    return s;
}

}  // namespace plivon
