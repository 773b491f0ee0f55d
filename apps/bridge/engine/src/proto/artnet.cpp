#include "proto/artnet.hpp"

#include <algorithm>
#include <cstring>

#include "proto/bytes.hpp"

namespace plivon {
namespace {

using namespace bytes;

// ArtDmx, offsets from the start of the UDP payload.
//
//   off  size  field       order  we write
//     0     8  ID                 "Art-Net\0"            (checked)
//     8     2  OpCode      LE     0x5000 OpDmx           (checked)
//    10     1  ProtVerHi          0
//    11     1  ProtVerLo          14
//    12     1  Sequence           1..255                 (ignored on receive)
//    13     1  Physical           0                      (ignored on receive)
//    14     1  SubUni             universe & 0xFF        (read)
//    15     1  Net                (universe >> 8) & 0x7F (read, all 8 bits)
//    16     2  Length      BE     512                    (read, limited to 512)
//    18   512  Data                                      (read)
constexpr std::size_t kId = 0;
constexpr std::size_t kOpCode = 8;
constexpr std::size_t kProtVerHi = 10;
constexpr std::size_t kProtVerLo = 11;
constexpr std::size_t kSequence = 12;
constexpr std::size_t kPhysical = 13;
constexpr std::size_t kSubUni = 14;
constexpr std::size_t kNet = 15;
constexpr std::size_t kLength = 16;
constexpr std::size_t kData = 18;
static_assert(kData + 512 == kArtDmxSize);

constexpr std::uint8_t kArtNetId[8] = {0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00};
constexpr std::uint16_t kOpDmx = 0x5000;
constexpr std::uint8_t kProtocolRevision = 14;

constexpr Ipv4 kLimitedBroadcast{{255, 255, 255, 255}};

}  // namespace

ArtDmxDatagram build_art_dmx(std::uint16_t universe, std::uint8_t sequence, const Frame& data) {
    ArtDmxDatagram p{};
    std::memcpy(&p[kId], kArtNetId, sizeof kArtNetId);
    put_le16(p, kOpCode, kOpDmx);
    p[kProtVerHi] = 0;
    p[kProtVerLo] = kProtocolRevision;
    p[kSequence] = sequence;
    p[kPhysical] = 0;
    // 15-bit port-address: SubUni holds the low 8 bits, Net the next 7.
    p[kSubUni] = std::uint8_t(universe & 0xFF);
    p[kNet] = std::uint8_t((universe >> 8) & 0x7F);
    put_be16(p, kLength, 512);
    std::memcpy(&p[kData], data.data(), data.size());
    return p;
}

std::optional<ArtDmxPacket> parse_art_dmx(std::span<const std::uint8_t> d) {
    if (d.size() < kData) return std::nullopt;
    if (!std::equal(std::begin(kArtNetId), std::end(kArtNetId), d.begin() + kId)) return std::nullopt;
    if (get_le16(d, kOpCode) != kOpDmx) return std::nullopt;

    ArtDmxPacket out;
    // SubUni and Net read together as one little-endian word; the Net's top bit is kept, so a
    // sender that sets it shows up as a universe above 32767 rather than aliasing a real one.
    out.universe = get_le16(d, kSubUni);
    // Declared length clamped to 512 and to the bytes that actually arrived.
    const std::size_t declared = std::min<std::size_t>(get_be16(d, kLength), out.data.size());
    const std::size_t n = std::min(d.size() - kData, declared);
    std::copy_n(d.begin() + kData, n, out.data.begin());
    return out;
}

Ipv4 artnet_destination(std::string_view iface, const Target& target, const std::vector<AddrEntry>& entries) {
    switch (target.kind) {
        case Target::Kind::unicast:
            return target.address;
        case Target::Kind::multicast:
            // Art-Net has no multicast; validation refuses it, so this is only a safe fallback.
            return kLimitedBroadcast;
        case Target::Kind::broadcast:
            break;
    }
    const auto address = iface_address(entries, iface);
    return address ? address->broadcast : kLimitedBroadcast;
}

Ipv4 artnet_destination(std::string_view iface, const Target& target) {
    // Only a broadcast target needs the address list; it is read afresh so a changed interface
    // address takes effect with the next packet.
    if (target.kind != Target::Kind::broadcast || iface.empty()) return artnet_destination(iface, target, {});
    return artnet_destination(iface, target, read_address_entries());
}

}  // namespace plivon
