#pragma once
// MA-Net3 console network, received only: which slot a datagram names and the DMX it carries.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "model/graph.hpp"

namespace plivon {

struct Manet3Change {
    std::uint16_t channel = 0;  // 0..511
    std::uint8_t level = 0;
    bool operator==(const Manet3Change&) const = default;
};

struct Manet3Packet {
    std::uint8_t slot = 0;  // 0..31, highest set bit of the universe mask
    // A full frame (block form) or channel changes in order (channel-list form). A channel list is
    // never empty: a list without a valid entry yields no packet at all.
    std::variant<Frame, std::vector<Manet3Change>> data;
};

// True when the datagram is long enough to carry the header and starts with the "BS" signature;
// such datagrams refresh the input statistics' last-packet time even when they carry no DMX.
bool manet3_signature_seen(std::span<const std::uint8_t> datagram);
std::optional<Manet3Packet> parse_manet3(std::span<const std::uint8_t> datagram);

}  // namespace plivon
