#pragma once
// What discovery has seen on the show network, as the shell lists it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ipv4.hpp"

namespace plivon {

struct SacnSenderSeen {
    std::string name;
    std::array<std::uint8_t, 16> cid;
    Ipv4 address;
    std::string iface;
    std::vector<std::uint16_t> universes;
    std::uint64_t last_seen_ms;
};

}  // namespace plivon
