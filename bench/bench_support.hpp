#pragma once
// Pieces the benchmark programs share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/emit.hpp"

namespace plivon::bench {

// A sink that accepts every datagram and sends nothing; the bytes are still "used", so building
// them is not optimised away.
class NullSink final : public PacketSink {
public:
    bool send(std::string_view, Ipv4, std::uint16_t, std::span<const std::uint8_t> bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        return true;
    }
};

// The port the system gave a bound socket.
inline std::uint16_t bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

}  // namespace plivon::bench
