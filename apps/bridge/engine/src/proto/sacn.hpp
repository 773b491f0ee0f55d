#pragma once
// sACN (E1.31) data packets: the one full-frame form we build, its stream-terminated variant, and
// the acceptance rules for received datagrams. All multi-byte fields are big-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/graph.hpp"

namespace plivon {

inline constexpr std::size_t kE131Size = 638;  // 126 header bytes + 512 slots
using Cid = std::array<std::uint8_t, 16>;
using E131Datagram = std::array<std::uint8_t, kE131Size>;
inline constexpr std::uint8_t kStartCodeDmx = 0x00;
// Per-address priority: one priority per slot, 0 meaning the sender does not drive that slot.
inline constexpr std::uint8_t kStartCodePriority = 0xDD;
// The source name every packet we send carries.
inline constexpr std::string_view kSacnSourceName = "Plivon";

struct E131Packet {
    Cid cid{};
    std::uint16_t universe = 0;
    std::uint8_t priority = 0;  // as received, not limited
    std::uint8_t sequence = 0;
    std::uint8_t start_code = 0;  // kStartCodeDmx, or kStartCodePriority: `data` holds per-slot priorities
    bool terminated = false;
    Frame data{};
};

// Priority above 200 is sent as 200. A non-zero sync address tells receivers to hold the frame
// until a synchronization packet for that universe arrives.
E131Datagram build_e131(std::uint16_t universe, const Frame& data, std::uint8_t sequence, const Cid& cid,
                        std::uint8_t priority, std::uint16_t sync_address = 0);
// Zero slots, priority 100, options 0x40. A sender ending a stream passes the sequence that follows
// its last data packet: receivers drop a packet up to 19 behind the last one, and some one that
// jumps ahead by more than 20, so a fixed 0 is ignored by one receiver or another.
E131Datagram build_e131_terminated(std::uint16_t universe, const Cid& cid, std::uint8_t sequence = 0);
// Accepts DMX and per-address priority packets; every other start code is dropped.
std::optional<E131Packet> parse_e131(std::span<const std::uint8_t> datagram);
// 239.255.(u / 256).(u % 256)
Ipv4 sacn_group(std::uint16_t universe);
// "CORVANEX" then the start time as nanoseconds since 1970, least significant byte first.
Cid make_cid(std::uint64_t unix_nanos);

}  // namespace plivon
