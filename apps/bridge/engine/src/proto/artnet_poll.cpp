#include "proto/artnet_poll.hpp"

#include <algorithm>
#include <cstring>

#include "proto/bytes.hpp"

namespace plivon {
namespace {

using namespace bytes;

constexpr std::uint8_t kArtNetId[8] = {0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00};
constexpr std::uint8_t kProtocolRevision = 14;
constexpr std::size_t kOpCode = 8;

// ArtPoll, offsets from the start of the UDP payload.
//
//   off  size  field                    order  we write
//     0     8  ID                              "Art-Net\0"
//     8     2  OpCode                   LE     0x2000 OpPoll
//    10     2  ProtVerHi, ProtVerLo            0, 14
//    12     1  Flags                           0: no unsolicited replies, no diagnostics, not targeted
//    13     1  DiagPriority                    0
//    14     2  TargetPortAddressTop     BE     0 (meaningful in targeted mode only)
//    16     2  TargetPortAddressBottom  BE     0
//    18     2  EstaMan                  BE     0
//    20     2  Oem                      BE     0x00FF (no OEM code)
constexpr std::size_t kPollFlags = 12;
constexpr std::size_t kPollDiagPriority = 13;
constexpr std::size_t kPollTop = 14;
constexpr std::size_t kPollBottom = 16;
constexpr std::size_t kPollOem = 20;
constexpr std::size_t kPollMinSize = 14;  // polls before targeted mode end after DiagPriority
constexpr std::size_t kPollTargetedSize = 18;
constexpr std::uint8_t kPollFlagTargeted = 0x20;

// ArtPollReply, offsets from the start of the UDP payload.
//
//   off  size  field              we write
//     0     8  ID                 "Art-Net\0"
//     8     2  OpCode        LE   0x2100 OpPollReply
//    10     4  IP Address         the answering interface's address
//    14     2  Port          LE   6454
//    16     2  VersInfo      BE   1 (this layout's revision)
//    18     1  NetSwitch          bits 14..8 of the group's port-addresses
//    19     1  SubSwitch          bits 7..4
//    20     2  Oem           BE   0x00FF (no OEM code)
//    22     1  UbeaVersion        0
//    23     1  Status1            0xD0: indicators normal, port-addresses set locally (from the project)
//    24     2  EstaMan       LE   0
//    26    18  ShortName          "Plivon", zero padded
//    44    64  LongName           zero padded
//   108    64  NodeReport         "#0001 [count] text", zero padded
//   172     2  NumPorts      BE   ports of this reply (1..4)
//   174     4  PortTypes          0x80 per port: outputs DMX512 taken from Art-Net
//   178     4  GoodInput          0
//   182     4  GoodOutputA        0
//   186     4  SwIn               0
//   190     4  SwOut              bits 3..0 of each port's port-address
//   194     1  AcnPriority        0
//   195     1  SwMacro            0
//   196     1  SwRemote           0
//   197     3  Spare              0
//   200     1  Style              0x00 StNode
//   201     6  MAC                the interface's hardware address, high byte first
//   207     4  BindIp             the answering interface's address (the root of the bound replies)
//   211     1  BindIndex          1, 2, ... per reply
//   212     1  Status2            0x08: 15-bit port-addresses
//   213     4  GoodOutputB        0x80 per port: no RDM
//   217     1  Status3            0
//   218     6  DefaultRespUID     0
//   224    15  User, RefreshRate, BackgroundQueuePolicy, Filler: 0 (refresh rate 0 means 44 Hz)
constexpr std::size_t kReplyIp = 10;
constexpr std::size_t kReplyPort = 14;
constexpr std::size_t kReplyVersInfo = 16;
constexpr std::size_t kReplyNetSwitch = 18;
constexpr std::size_t kReplySubSwitch = 19;
constexpr std::size_t kReplyOem = 20;
constexpr std::size_t kReplyStatus1 = 23;
constexpr std::size_t kReplyShortName = 26;
constexpr std::size_t kShortNameSize = 18;
constexpr std::size_t kReplyLongName = 44;
constexpr std::size_t kLongNameSize = 64;
constexpr std::size_t kReplyNodeReport = 108;
constexpr std::size_t kNodeReportSize = 64;
constexpr std::size_t kReplyNumPorts = 172;
constexpr std::size_t kReplyPortTypes = 174;
constexpr std::size_t kReplySwIn = 186;
constexpr std::size_t kReplySwOut = 190;
constexpr std::size_t kReplyStyle = 200;
constexpr std::size_t kReplyMac = 201;
constexpr std::size_t kReplyBindIp = 207;
constexpr std::size_t kReplyBindIndex = 211;
constexpr std::size_t kReplyStatus2 = 212;
constexpr std::size_t kReplyGoodOutputB = 213;
// Replies of the oldest revisions end after the MAC; bind fields are read when present.
constexpr std::size_t kReplyMinSize = kReplyBindIp;
constexpr std::size_t kReplyBindSize = kReplyBindIndex + 1;
constexpr std::uint8_t kPortOutputsDmx = 0x80;
constexpr std::uint8_t kPortInputsDmx = 0x40;
constexpr std::uint8_t kStyleNode = 0x00;

// Later revisions append fields, so a longer datagram is still read; beyond these sizes it is
// something else wearing the header.
constexpr std::size_t kPollMaxSize = 64;
constexpr std::size_t kReplyMaxSize = 512;

bool has_header(std::span<const std::uint8_t> d) {
    return d.size() >= kOpCode + 2 && std::equal(std::begin(kArtNetId), std::end(kArtNetId), d.begin());
}

// A fixed-size name field: up to its first zero byte, bytes other than printable ASCII shown as
// '?', so a name always prints and always makes valid JSON.
std::string read_name(std::span<const std::uint8_t> d, std::size_t at, std::size_t size) {
    std::string out;
    for (std::size_t i = at; i < at + size && d[i] != 0; ++i) out += (d[i] >= 0x20 && d[i] < 0x7F) ? char(d[i]) : '?';
    return out;
}

void put_name(std::span<std::uint8_t> out, std::size_t at, std::size_t size, const std::string& text) {
    // One byte always stays zero: the field is a terminated string.
    std::memcpy(&out[at], text.data(), std::min(text.size(), size - 1));
}

Ipv4 read_ipv4(std::span<const std::uint8_t> d, std::size_t at) { return Ipv4{{d[at], d[at + 1], d[at + 2], d[at + 3]}}; }

void put_ipv4(std::span<std::uint8_t> out, std::size_t at, const Ipv4& a) { std::memcpy(&out[at], a.octets.data(), 4); }

}  // namespace

std::optional<std::uint16_t> art_net_opcode(std::span<const std::uint8_t> d) {
    if (!has_header(d)) return std::nullopt;
    return get_le16(d, kOpCode);
}

bool ArtPoll::covers(std::uint16_t port_address) const {
    return !targeted || (port_address >= target_bottom && port_address <= target_top);
}

Result<ArtPoll> parse_art_poll(std::span<const std::uint8_t> d) {
    if (art_net_opcode(d) != kOpPoll) return Error{"not an ArtPoll"};
    if (d.size() < kPollMinSize)
        return Error{"ArtPoll of " + std::to_string(d.size()) + " bytes, shorter than 14"};
    if (d.size() > kPollMaxSize)
        return Error{"ArtPoll of " + std::to_string(d.size()) + " bytes, longer than 64"};
    ArtPoll p;
    p.flags = d[kPollFlags];
    p.diag_priority = d[kPollDiagPriority];
    if ((p.flags & kPollFlagTargeted) != 0) {
        if (d.size() < kPollTargetedSize)
            return Error{"targeted ArtPoll of " + std::to_string(d.size()) + " bytes, without its range"};
        p.targeted = true;
        p.target_top = get_be16(d, kPollTop);
        p.target_bottom = get_be16(d, kPollBottom);
        if (p.target_top > 0x7FFF || p.target_bottom > p.target_top)
            return Error{"targeted ArtPoll with range " + std::to_string(p.target_bottom) + ".." +
                         std::to_string(p.target_top) + ", not a range of 15-bit port-addresses"};
    }
    return p;
}

std::array<std::uint8_t, kArtPollSize> build_art_poll() {
    std::array<std::uint8_t, kArtPollSize> p{};
    std::memcpy(p.data(), kArtNetId, sizeof kArtNetId);
    put_le16(p, kOpCode, kOpPoll);
    p[11] = kProtocolRevision;
    put_be16(p, kPollOem, 0x00FF);
    return p;
}

Result<ArtPollReply> parse_art_poll_reply(std::span<const std::uint8_t> d) {
    if (art_net_opcode(d) != kOpPollReply) return Error{"not an ArtPollReply"};
    if (d.size() < kReplyMinSize)
        return Error{"ArtPollReply of " + std::to_string(d.size()) + " bytes, shorter than 207"};
    if (d.size() > kReplyMaxSize)
        return Error{"ArtPollReply of " + std::to_string(d.size()) + " bytes, longer than 512"};
    const unsigned ports = get_be16(d, kReplyNumPorts);
    if (ports > 4) return Error{"ArtPollReply claiming " + std::to_string(ports) + " ports, more than 4"};

    ArtPollReply r;
    r.address = read_ipv4(d, kReplyIp);
    r.port = get_le16(d, kReplyPort);
    r.short_name = read_name(d, kReplyShortName, kShortNameSize);
    r.long_name = read_name(d, kReplyLongName, kLongNameSize);
    const unsigned base = (unsigned(d[kReplyNetSwitch] & 0x7F) << 8) | (unsigned(d[kReplySubSwitch] & 0x0F) << 4);
    for (unsigned i = 0; i < ports; ++i) {
        const std::uint8_t type = d[kReplyPortTypes + i];
        if (type & kPortOutputsDmx) r.outputs.push_back(std::uint16_t(base | (d[kReplySwOut + i] & 0x0F)));
        if (type & kPortInputsDmx) r.inputs.push_back(std::uint16_t(base | (d[kReplySwIn + i] & 0x0F)));
    }
    r.style = d[kReplyStyle];
    std::copy_n(d.begin() + kReplyMac, 6, r.mac.begin());
    if (d.size() >= kReplyBindSize) r.bind_index = d[kReplyBindIndex];
    return r;
}

std::vector<ArtPollReplyDatagram> build_art_poll_replies(const NodeIdentity& node, std::vector<std::uint16_t> universes,
                                                         std::uint16_t report_count) {
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    std::erase_if(universes, [](std::uint16_t u) { return u > 0x7FFF; });

    std::string report = "#0001 [" + std::to_string(report_count % 10000) + "] " + node.report;
    std::vector<ArtPollReplyDatagram> out;
    for (std::size_t i = 0; i < universes.size();) {
        // Net and Sub-Net are the reply's own; only the low four bits are the port's.
        const std::uint16_t group = universes[i] & 0x7FF0;
        std::size_t n = 0;
        ArtPollReplyDatagram p{};
        std::memcpy(p.data(), kArtNetId, sizeof kArtNetId);
        put_le16(p, kOpCode, kOpPollReply);
        put_ipv4(p, kReplyIp, node.address);
        put_le16(p, kReplyPort, kArtNetPort);
        put_be16(p, kReplyVersInfo, 1);
        p[kReplyNetSwitch] = std::uint8_t(group >> 8);
        p[kReplySubSwitch] = std::uint8_t((group >> 4) & 0x0F);
        put_be16(p, kReplyOem, 0x00FF);
        p[kReplyStatus1] = 0xD0;
        put_name(p, kReplyShortName, kShortNameSize, node.short_name);
        put_name(p, kReplyLongName, kLongNameSize, node.long_name);
        put_name(p, kReplyNodeReport, kNodeReportSize, report);
        for (; n < 4 && i < universes.size() && (universes[i] & 0x7FF0) == group; ++n, ++i) {
            p[kReplyPortTypes + n] = kPortOutputsDmx;
            p[kReplySwOut + n] = std::uint8_t(universes[i] & 0x0F);
            p[kReplyGoodOutputB + n] = 0x80;
        }
        put_be16(p, kReplyNumPorts, std::uint16_t(n));
        p[kReplyStyle] = kStyleNode;
        std::memcpy(&p[kReplyMac], node.mac.data(), 6);
        put_ipv4(p, kReplyBindIp, node.address);
        p[kReplyBindIndex] = std::uint8_t(std::min<std::size_t>(out.size() + 1, 255));
        p[kReplyStatus2] = 0x08;
        out.push_back(p);
        if (out.size() == 255) break;  // bind indexes are one byte
    }
    return out;
}

}  // namespace plivon
