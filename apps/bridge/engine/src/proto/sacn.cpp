#include "proto/sacn.hpp"

#include <algorithm>
#include <cstring>

#include "proto/bytes.hpp"

namespace plivon {
namespace {

using namespace bytes;

// E1.31 data packet, offsets from the start of the UDP payload.
//
//   off  size  field                           we write
//     0     2  root preamble size              0x0010
//     2     2  root post-amble size            0x0000
//     4    12  ACN packet identifier           "ASC-E1.17\0\0\0"     (checked)
//    16     2  root flags + length             0x7000 | 622
//    18     4  root vector                     0x00000004            (checked)
//    22    16  CID                                                    (read)
//    38     2  framing flags + length          0x7000 | 600
//    40     4  framing vector                  0x00000002            (checked)
//    44    64  source name                     "Plivon", zero padded
//   108     1  priority                        <= 200                 (read)
//   109     2  synchronization address         0, or the output's sync universe
//   111     1  sequence number                                        (read)
//   112     1  options                         0x40 = stream terminated (read)
//   113     2  universe                                               (read)
//   115     2  DMP flags + length              0x7000 | 523
//   117     1  DMP vector                      0x02 set property
//   118     1  address and data type           0xA1
//   119     2  first property address          0x0000
//   121     2  address increment               0x0001
//   123     2  property value count            513
//   125     1  DMX start code                  0x00                  (0x00 or 0xDD)
//   126   512  slots 1..512
constexpr std::size_t kPreambleSize = 0;
constexpr std::size_t kPostambleSize = 2;
constexpr std::size_t kAcnIdentifier = 4;
constexpr std::size_t kRootFlagsLength = 16;
constexpr std::size_t kRootVector = 18;
constexpr std::size_t kCid = 22;
constexpr std::size_t kFramingFlagsLength = 38;
constexpr std::size_t kFramingVector = 40;
constexpr std::size_t kSourceName = 44;
constexpr std::size_t kPriority = 108;
constexpr std::size_t kSyncAddress = 109;
constexpr std::size_t kSequence = 111;
constexpr std::size_t kOptions = 112;
constexpr std::size_t kUniverse = 113;
constexpr std::size_t kDmpFlagsLength = 115;
constexpr std::size_t kDmpVector = 117;
constexpr std::size_t kAddressDataType = 118;
constexpr std::size_t kFirstAddress = 119;
constexpr std::size_t kAddressIncrement = 121;
constexpr std::size_t kValueCount = 123;
constexpr std::size_t kStartCode = 125;
constexpr std::size_t kSlots = 126;
static_assert(kSlots + 512 == kE131Size);

constexpr std::uint8_t kAcnId[12] = {0x41, 0x53, 0x43, 0x2D, 0x45, 0x31, 0x2E, 0x31, 0x37, 0x00, 0x00, 0x00};
constexpr std::uint32_t kVectorRootE131Data = 0x00000004;
constexpr std::uint32_t kVectorE131DataPacket = 0x00000002;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;
constexpr std::uint8_t kOptionTerminated = 0x40;
// Receivers treat priorities above 200 as invalid; clamp rather than let a bad setting drop the stream.
constexpr std::uint8_t kMaxPriority = 200;
constexpr std::uint8_t kTerminatedPriority = 100;

// Each PDU length counts from its own flags-and-length word to the end of the packet.
constexpr std::uint16_t flags_length(std::size_t at) { return std::uint16_t(0x7000 | (kE131Size - at)); }

}  // namespace

namespace {

// Everything before the slots that is the same in every packet we send; built once.
std::array<std::uint8_t, kSlots> make_header() {
    std::array<std::uint8_t, kSlots> p{};
    put_be16(p, kPreambleSize, 0x0010);
    put_be16(p, kPostambleSize, 0x0000);
    std::memcpy(&p[kAcnIdentifier], kAcnId, sizeof kAcnId);
    put_be16(p, kRootFlagsLength, flags_length(kRootFlagsLength));
    put_be32(p, kRootVector, kVectorRootE131Data);
    put_be16(p, kFramingFlagsLength, flags_length(kFramingFlagsLength));
    put_be32(p, kFramingVector, kVectorE131DataPacket);
    std::memcpy(&p[kSourceName], kSacnSourceName.data(), kSacnSourceName.size());
    put_be16(p, kSyncAddress, 0);
    p[kOptions] = 0;
    put_be16(p, kDmpFlagsLength, flags_length(kDmpFlagsLength));
    p[kDmpVector] = kVectorDmpSetProperty;
    p[kAddressDataType] = 0xA1;
    put_be16(p, kFirstAddress, 0x0000);
    put_be16(p, kAddressIncrement, 0x0001);
    put_be16(p, kValueCount, 513);
    p[kStartCode] = 0x00;
    return p;
}

}  // namespace

// Every output universe builds one of these per tick: copy the fixed header, fill in the rest.
E131Datagram build_e131(std::uint16_t universe, const Frame& data, std::uint8_t sequence, const Cid& cid,
                        std::uint8_t priority, std::uint16_t sync_address) {
    static const std::array<std::uint8_t, kSlots> header = make_header();
    E131Datagram p;
    std::memcpy(p.data(), header.data(), header.size());
    std::memcpy(&p[kCid], cid.data(), cid.size());
    p[kPriority] = std::min(priority, kMaxPriority);
    put_be16(p, kSyncAddress, sync_address);
    p[kSequence] = sequence;
    put_be16(p, kUniverse, universe);
    std::memcpy(&p[kSlots], data.data(), data.size());
    return p;
}

E131Datagram build_e131_terminated(std::uint16_t universe, const Cid& cid, std::uint8_t sequence) {
    E131Datagram p = build_e131(universe, Frame{}, sequence, cid, kTerminatedPriority);
    p[kOptions] = kOptionTerminated;
    return p;
}

std::optional<E131Packet> parse_e131(std::span<const std::uint8_t> d) {
    if (d.size() < kSlots) return std::nullopt;
    if (!std::equal(std::begin(kAcnId), std::end(kAcnId), d.begin() + kAcnIdentifier)) return std::nullopt;
    // Extended packets (synchronization, universe discovery) carry root vector 8 and are not DMX.
    if (get_be32(d, kRootVector) != kVectorRootE131Data) return std::nullopt;
    if (get_be32(d, kFramingVector) != kVectorE131DataPacket) return std::nullopt;
    // Plain DMX and per-address priority; other alternate start codes (text, test packets) are dropped.
    if (d[kStartCode] != kStartCodeDmx && d[kStartCode] != kStartCodePriority) return std::nullopt;

    E131Packet out;
    std::copy_n(d.begin() + kCid, out.cid.size(), out.cid.begin());
    out.universe = get_be16(d, kUniverse);
    out.priority = d[kPriority];
    out.sequence = d[kSequence];
    out.start_code = d[kStartCode];
    out.terminated = (d[kOptions] & kOptionTerminated) != 0;
    // The datagram length decides how many slots arrived, not the property value count: a short
    // packet leaves the remaining slots at zero, a long one is cut at 512.
    const std::size_t n = std::min(d.size() - kSlots, out.data.size());
    std::copy_n(d.begin() + kSlots, n, out.data.begin());
    return out;
}

Ipv4 sacn_group(std::uint16_t universe) {
    return Ipv4{{239, 255, std::uint8_t(universe >> 8), std::uint8_t(universe & 0xFF)}};
}

Cid make_cid(std::uint64_t unix_nanos) {
    Cid cid{};
    std::memcpy(cid.data(), "CORVANEX", 8);
    put_le64(cid, 8, unix_nanos);
    return cid;
}

}  // namespace plivon
