#pragma once
// The two E1.31 extended packets beside data: universe discovery (every sender lists the universes
// it sends, every 10 s, on universe 64214) and synchronization (receivers that were told a sync
// address hold the data of their universes until the sync packet comes, so every universe of a
// tick changes at once). All multi-byte fields are big-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ipv4.hpp"
#include "proto/sacn.hpp"
#include "result.hpp"

namespace plivon {

inline constexpr std::uint16_t kSacnDiscoveryUniverse = 64214;
inline constexpr Ipv4 kSacnDiscoveryGroup{{239, 255, 250, 214}};
inline constexpr std::uint64_t kSacnDiscoveryIntervalMs = 10'000;
inline constexpr std::size_t kDiscoveryHeaderSize = 120;
inline constexpr std::size_t kUniversesPerPage = 512;
inline constexpr std::size_t kDiscoveryMaxSize = kDiscoveryHeaderSize + 2 * kUniversesPerPage;
inline constexpr std::size_t kSyncSize = 49;

struct SacnDiscoveryPage {
    Cid cid{};
    std::string source_name;  // up to the first NUL of its 64 bytes
    std::uint8_t page = 0;
    std::uint8_t last_page = 0;
    std::vector<std::uint16_t> universes;  // as listed
};

struct SacnSyncPacket {
    Cid cid{};
    std::uint8_t sequence = 0;
    std::uint16_t sync_address = 0;
};

// The pages announcing `universes` (sorted and without repeats first), 512 a page; one empty page
// when there are none, so receivers still learn that the source is there. A source name longer
// than 63 bytes is cut.
std::vector<std::vector<std::uint8_t>> build_sacn_discovery(const Cid& cid, std::string_view source_name,
                                                            std::vector<std::uint16_t> universes);
Result<SacnDiscoveryPage> parse_sacn_discovery(std::span<const std::uint8_t> datagram);

std::array<std::uint8_t, kSyncSize> build_sacn_sync(const Cid& cid, std::uint8_t sequence, std::uint16_t sync_address);
Result<SacnSyncPacket> parse_sacn_sync(std::span<const std::uint8_t> datagram);

}  // namespace plivon
