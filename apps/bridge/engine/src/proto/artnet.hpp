#pragma once
// Art-Net ArtDmx (OpCode 0x5000), the only Art-Net packet we build or read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/graph.hpp"
#include "proto/net.hpp"

namespace plivon {

inline constexpr std::size_t kArtDmxSize = 530;  // 18 header bytes + 512 slots
using ArtDmxDatagram = std::array<std::uint8_t, kArtDmxSize>;

struct ArtDmxPacket {
    std::uint16_t universe = 0;  // SubUni + 256 * Net, all 8 bits of Net kept
    Frame data{};
};

ArtDmxDatagram build_art_dmx(std::uint16_t universe, std::uint8_t sequence, const Frame& data);
std::optional<ArtDmxPacket> parse_art_dmx(std::span<const std::uint8_t> datagram);

// Destination of an Art-Net output: the unicast address, or the directed broadcast address of the
// interface (its reported broadcast, else address | ~netmask), or 255.255.255.255.
Ipv4 artnet_destination(std::string_view iface, const Target& target);
Ipv4 artnet_destination(std::string_view iface, const Target& target, const std::vector<AddrEntry>& entries);

}  // namespace plivon
