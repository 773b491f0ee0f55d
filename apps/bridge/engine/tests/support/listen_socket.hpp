#pragma once
// A plain receiving socket for tests and benchmarks, which listen where a console or node would:
// bound to 0.0.0.0:port with address and port sharing and a 100 ms receive time-out, with every
// requested multicast group joined. Never part of the program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/ipv4.hpp"

namespace plivon {

class ListenSocket {
public:
    ListenSocket() = default;
    ListenSocket(ListenSocket&&) noexcept;
    ListenSocket& operator=(ListenSocket&&) noexcept;
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;
    ~ListenSocket();

    // One datagram into buf (cut to buf's size; 0 for an empty datagram); nothing on time-out or error.
    std::optional<std::size_t> receive(std::span<std::uint8_t> buf);
    int fd() const { return fd_; }

private:
    friend std::optional<ListenSocket> make_listen_socket(std::string_view, std::uint16_t,
                                                          const std::vector<Ipv4>&, bool);
    int fd_ = -1;
    std::vector<int> membership_fds_;  // hold memberships beyond the per-socket limit
};

std::optional<ListenSocket> make_listen_socket(std::string_view iface, std::uint16_t port,
                                               const std::vector<Ipv4>& groups, bool broadcast = true);

}  // namespace plivon
