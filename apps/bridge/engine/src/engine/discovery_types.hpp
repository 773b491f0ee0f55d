#pragma once
// What discovery reports about the senders and nodes it has seen on the wire: plain values, shared
// by the tables that collect them and the service that lists them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ipv4.hpp"

namespace plivon {

// An sACN sender seen through its universe discovery packets.
struct SacnSenderSeen {
    std::string name;
    std::array<std::uint8_t, 16> cid{};
    Ipv4 address;
    std::string iface;
    std::vector<std::uint16_t> universes;
    std::uint64_t last_seen_ms = 0;
};

}  // namespace plivon
