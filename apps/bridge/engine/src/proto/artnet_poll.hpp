#pragma once
// Art-Net node discovery: ArtPoll (OpCode 0x2000), which a controller broadcasts to find nodes, and
// ArtPollReply (OpCode 0x2100), which a node sends back for each group of up to four of its ports.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/ipv4.hpp"
#include "result.hpp"

namespace plivon {

inline constexpr std::uint16_t kArtNetPort = 6454;
inline constexpr std::uint16_t kOpPoll = 0x2000;
inline constexpr std::uint16_t kOpPollReply = 0x2100;
inline constexpr std::size_t kArtPollSize = 22;
inline constexpr std::size_t kArtPollReplySize = 239;
using ArtPollReplyDatagram = std::array<std::uint8_t, kArtPollReplySize>;
using MacAddress = std::array<std::uint8_t, 6>;

// The OpCode of a datagram with the Art-Net header; nothing for anything else.
std::optional<std::uint16_t> art_net_opcode(std::span<const std::uint8_t> datagram);

struct ArtPoll {
    std::uint8_t flags = 0;
    std::uint8_t diag_priority = 0;
    // Targeted mode: the poller asks only about port-addresses bottom..top (inclusive).
    bool targeted = false;
    std::uint16_t target_bottom = 0;
    std::uint16_t target_top = 0x7FFF;
    // Whether a node with this port-address is asked to answer.
    bool covers(std::uint16_t port_address) const;
};

// Polls of older revisions end after the flags and priority (14 bytes); the targeted range is read
// only when the poll carries it.
Result<ArtPoll> parse_art_poll(std::span<const std::uint8_t> datagram);
// A poll of every node (not targeted), asking for no unsolicited replies or diagnostics.
std::array<std::uint8_t, kArtPollSize> build_art_poll();

// One ArtPollReply as read: the ports it describes, as full 15-bit port-addresses.
struct ArtPollReply {
    Ipv4 address;
    std::uint16_t port = 0;
    std::string short_name;
    std::string long_name;
    std::vector<std::uint16_t> outputs;  // ports that output DMX taken from the network
    std::vector<std::uint16_t> inputs;   // ports that send DMX onto the network
    std::uint8_t style = 0;
    MacAddress mac{};
    std::uint8_t bind_index = 0;  // 0 when the reply is too old to carry one
};

Result<ArtPollReply> parse_art_poll_reply(std::span<const std::uint8_t> datagram);

// Who answers: the address and hardware address of the interface the poll came in on, and names.
struct NodeIdentity {
    Ipv4 address;
    MacAddress mac{};
    std::string short_name;  // cut to 17 bytes
    std::string long_name;   // cut to 63 bytes
    std::string report;      // node report text after "#0001 [count] ", cut to fit
};

// The replies announcing `universes` (15-bit port-addresses; sorted and made unique here) as
// output ports: one reply per group of up to four that share Net and Sub-Net, numbered by bind
// index from 1. A node without universes answers nothing.
std::vector<ArtPollReplyDatagram> build_art_poll_replies(const NodeIdentity& node,
                                                         std::vector<std::uint16_t> universes,
                                                         std::uint16_t report_count = 0);

}  // namespace plivon
