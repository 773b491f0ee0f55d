/*
 * Builds and parses the two extended sACN packets. Each builder allocates a zeroed buffer of the
 * packet's final size before anything is written, because put_root derives the length fields from
 * the size of the buffer it is given, then adds the fields of its own layer. Each parser works the
 * other way: the datagram's size is checked first, which makes the fixed offsets readable, then
 * check_root and the layer checks run, and only then are fields copied out. The first failed check
 * ends the parse with a message naming the packet kind and the reason. No state is kept between
 * calls.
 */
#include "proto/sacn_discovery.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "proto/bytes.hpp"

namespace plivon {
namespace {

using namespace bytes;

// Both extended packets share the root layer of a data packet, with root vector 8.
//
//   off  size  field
//     0     2  root preamble size              0x0010
//     2     2  root post-amble size            0x0000
//     4    12  ACN packet identifier           "ASC-E1.17\0\0\0"
//    16     2  root flags + length             0x7000 | (size - 16)
//    18     4  root vector                     0x00000008 (extended)
//    22    16  CID
//    38     2  framing flags + length          0x7000 | (size - 38)
//    40     4  framing vector                  1 synchronization, 2 universe discovery
//
// Synchronization (49 bytes):
//    44     1  sequence number
//    45     2  synchronization address
//    47     2  reserved                        0
//
// Universe discovery (120 + 2 n bytes, n <= 512):
//    44    64  source name, NUL padded
//   108     4  reserved                        0
//   112     2  discovery flags + length        0x7000 | (size - 112)
//   114     4  discovery vector                0x00000001 (universe list)
//   118     1  page
//   119     1  last page
//   120   2 n  universes, ascending
constexpr std::size_t kRootFlagsLength = 16;
constexpr std::size_t kRootVector = 18;
constexpr std::size_t kCid = 22;
constexpr std::size_t kFramingFlagsLength = 38;
constexpr std::size_t kFramingVector = 40;
constexpr std::size_t kSyncSequence = 44;
constexpr std::size_t kSyncAddress = 45;
constexpr std::size_t kSourceName = 44;
constexpr std::size_t kSourceNameSize = 64;
constexpr std::size_t kDiscoveryFlagsLength = 112;
constexpr std::size_t kDiscoveryVector = 114;
constexpr std::size_t kPage = 118;
constexpr std::size_t kLastPage = 119;
// Ties the offsets to the header size: the last header byte is at 119, so the universe list starts
// at 120.
static_assert(kLastPage + 1 == kDiscoveryHeaderSize);

constexpr std::uint8_t kAcnId[12] = {0x41, 0x53, 0x43, 0x2D, 0x45, 0x31, 0x2E, 0x31, 0x37, 0x00, 0x00, 0x00};
constexpr std::uint32_t kVectorRootExtended = 0x00000008;
constexpr std::uint32_t kVectorSynchronization = 0x00000001;
constexpr std::uint32_t kVectorDiscovery = 0x00000002;
constexpr std::uint32_t kVectorUniverseList = 0x00000001;

// `p` must span the whole packet at its final size, since both length fields come from p.size().
// Bytes past the framing vector are left for the caller to fill.
void put_root(std::span<std::uint8_t> p, const Cid& cid, std::uint32_t framing_vector) {
    put_be16(p, 0, 0x0010);
    put_be16(p, 2, 0x0000);
    std::memcpy(&p[4], kAcnId, sizeof kAcnId);
    // Or-ing the flags in works only while the length fits in 12 bits. The largest packet here
    // gives 1144 - 16 = 1128, well below 4096.
    put_be16(p, kRootFlagsLength, std::uint16_t(0x7000 | (p.size() - kRootFlagsLength)));
    put_be32(p, kRootVector, kVectorRootExtended);
    std::memcpy(&p[kCid], cid.data(), cid.size());
    put_be16(p, kFramingFlagsLength, std::uint16_t(0x7000 | (p.size() - kFramingFlagsLength)));
    put_be32(p, kFramingVector, framing_vector);
}

// Walks the nibbles from the top and keeps leading zeros, so 2 becomes 0x00000002.
std::string hex32(std::uint32_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

// A PDU's flags must be 0x7 and its length must reach exactly to the end of the datagram: a
// length that says otherwise means the packet is cut or carries something we do not know.
std::optional<std::string> check_pdu(std::span<const std::uint8_t> d, std::size_t at, const char* layer) {
    // Needs two readable bytes at `at`; the parsers' size checks guarantee that before any layer
    // is looked at.
    const std::uint16_t word = get_be16(d, at);
    if ((word & 0xF000) != 0x7000) return std::string(layer) + " flags are not 0x7";
    const std::size_t said = word & 0x0FFF;
    // The length counts from the flags word itself, not from the byte after it, which matches how
    // the builders write it.
    if (said != d.size() - at)
        return std::string(layer) + " length says " + std::to_string(said) + " bytes but " +
               std::to_string(d.size() - at) + " follow";
    // No value means the layer passed. A returned string is the reason for refusing, so callers
    // treat a set optional as failure.
    return std::nullopt;
}

// The checks both extended packets share.
std::optional<std::string> check_root(std::span<const std::uint8_t> d, std::uint32_t framing_vector) {
    // Reads up to offset 43, so the caller must already have refused shorter datagrams. The
    // identifier is compared before the rest so that foreign traffic is reported as such and not
    // as a bad length.
    if (!std::equal(std::begin(kAcnId), std::end(kAcnId), d.begin() + 4)) return "not an ACN packet";
    if (const auto e = check_pdu(d, kRootFlagsLength, "root layer")) return e;
    if (get_be32(d, kRootVector) != kVectorRootExtended)
        return "root vector " + hex32(get_be32(d, kRootVector)) + " is not an extended packet";
    if (const auto e = check_pdu(d, kFramingFlagsLength, "framing layer")) return e;
    // Both packet kinds carry the same root vector; this value alone tells a synchronization
    // packet from a discovery page.
    if (get_be32(d, kFramingVector) != framing_vector)
        return "framing vector " + hex32(get_be32(d, kFramingVector)) + " is not " + hex32(framing_vector);
    return std::nullopt;
}

// Returns a plain Error, which converts to the Result of either parser.
Error refuse(const char* what, std::string reason) { return Error{std::string(what) + ": " + std::move(reason)}; }

}  // namespace

std::vector<std::vector<std::uint8_t>> build_sacn_discovery(const Cid& cid, std::string_view source_name,
                                                            std::vector<std::uint16_t> universes) {
    // std::unique drops only adjacent repeats, so the sort has to come first: {5, 1, 5} becomes
    // {1, 5}. The list was passed by value, so the caller's own order is untouched.
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    // Division rounded up: 512 universes give one page, 513 give (513 + 511) / 512 = 2. An empty
    // list would give 0, which max raises to 1.
    const std::size_t pages = std::max<std::size_t>(1, (universes.size() + kUniversesPerPage - 1) / kUniversesPerPage);
    // 256 pages carry 131072 universes, more than there are: the page number never overflows.
    std::vector<std::vector<std::uint8_t>> out;
    out.reserve(pages);
    for (std::size_t page = 0; page < pages; ++page) {
        const std::size_t first = page * kUniversesPerPage;
        // A full page, or what remains on the last one: with 513 universes page 1 starts at 512
        // and holds 1. An empty list gives 0 and the page is just its header.
        const std::size_t count = std::min(kUniversesPerPage, universes.size() - std::min(first, universes.size()));
        // The zero fill supplies the reserved bytes and the NUL padding of the source name,
        // neither of which is written later.
        std::vector<std::uint8_t> p(kDiscoveryHeaderSize + 2 * count, 0);
        put_root(p, cid, kVectorDiscovery);
        // Copies at most 63 bytes, so the last byte of the field stays 0 and the name is always
        // terminated.
        std::memcpy(&p[kSourceName], source_name.data(), std::min(source_name.size(), kSourceNameSize - 1));
        // With 3 universes the packet is 126 bytes and this field is 0x7000 | 14 = 0x700E.
        put_be16(p, kDiscoveryFlagsLength, std::uint16_t(0x7000 | (p.size() - kDiscoveryFlagsLength)));
        put_be32(p, kDiscoveryVector, kVectorUniverseList);
        p[kPage] = std::uint8_t(page);
        // An index, not a count: a lone page is page 0 with last page 0.
        p[kLastPage] = std::uint8_t(pages - 1);
        for (std::size_t i = 0; i < count; ++i) put_be16(p, kDiscoveryHeaderSize + 2 * i, universes[first + i]);
        out.push_back(std::move(p));
    }
    return out;
}

Result<SacnDiscoveryPage> parse_sacn_discovery(std::span<const std::uint8_t> d) {
    constexpr const char* what = "sACN universe discovery";
    // Must stay ahead of every other check: the reads below use fixed offsets up to 119, and the
    // subtraction of the header size would wrap on a shorter datagram.
    if (d.size() < kDiscoveryHeaderSize)
        return refuse(what, std::to_string(d.size()) + " bytes, shorter than its 120-byte header");
    if (d.size() > kDiscoveryMaxSize)
        return refuse(what, std::to_string(d.size()) + " bytes, longer than 1144 (512 universes)");
    // The loop that reads the list takes two bytes at a time, so an odd remainder would make its
    // last read run past the end.
    if ((d.size() - kDiscoveryHeaderSize) % 2 != 0) return refuse(what, "universe list of an odd number of bytes");
    if (const auto e = check_root(d, kVectorDiscovery)) return refuse(what, *e);
    if (const auto e = check_pdu(d, kDiscoveryFlagsLength, "discovery layer")) return refuse(what, *e);
    if (get_be32(d, kDiscoveryVector) != kVectorUniverseList)
        return refuse(what, "discovery vector " + hex32(get_be32(d, kDiscoveryVector)) + " is not a universe list");
    // Equal numbers are fine, since that is the last page itself.
    if (d[kPage] > d[kLastPage])
        return refuse(what, "page " + std::to_string(d[kPage]) + " after the last page " + std::to_string(d[kLastPage]));

    SacnDiscoveryPage out;
    std::copy_n(d.begin() + kCid, out.cid.size(), out.cid.begin());
    const auto name = d.subspan(kSourceName, kSourceNameSize);
    // When no NUL is found, std::find returns the end of the field and all 64 bytes become the
    // name.
    out.source_name.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
    out.page = d[kPage];
    out.last_page = d[kLastPage];
    out.universes.reserve((d.size() - kDiscoveryHeaderSize) / 2);
    for (std::size_t at = kDiscoveryHeaderSize; at < d.size(); at += 2) out.universes.push_back(get_be16(d, at));
    return out;
}

// The size is fixed, so the lengths are too: 49 - 16 = 33 gives 0x7021 for the root layer and 49 -
// 38 = 11 gives 0x700B for the framing layer.
std::array<std::uint8_t, kSyncSize> build_sacn_sync(const Cid& cid, std::uint8_t sequence, std::uint16_t sync_address) {
    std::array<std::uint8_t, kSyncSize> p{};
    put_root(p, cid, kVectorSynchronization);
    p[kSyncSequence] = sequence;
    put_be16(p, kSyncAddress, sync_address);
    return p;
}

Result<SacnSyncPacket> parse_sacn_sync(std::span<const std::uint8_t> d) {
    constexpr const char* what = "sACN synchronization";
    // Only the exact size is accepted, which also makes every offset read below valid.
    if (d.size() != kSyncSize)
        return refuse(what, std::to_string(d.size()) + " bytes, " + (d.size() < kSyncSize ? "shorter" : "longer") +
                                " than 49");
    if (const auto e = check_root(d, kVectorSynchronization)) return refuse(what, *e);
    SacnSyncPacket out;
    std::copy_n(d.begin() + kCid, out.cid.size(), out.cid.begin());
    out.sequence = d[kSyncSequence];
    out.sync_address = get_be16(d, kSyncAddress);
    return out;
}

}  // namespace plivon
