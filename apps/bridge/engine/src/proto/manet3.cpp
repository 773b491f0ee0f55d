#include "proto/manet3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "proto/bytes.hpp"

namespace plivon {
namespace {

using namespace bytes;

// The parts of an MA-Net3 datagram we read; multi-byte values are little-endian.
//
//   off  size  content
//     0     2  signature "BS"
//     2    34  not read
//    36     2  message type, DMX is 11
//    38     2  payload length L
//    40     L  payload; only the bytes present are used (P = min(L, n - 40))
constexpr std::size_t kSignature = 0;
constexpr std::size_t kMessageType = 36;
constexpr std::size_t kPayloadLength = 38;
constexpr std::size_t kPayload = 40;
constexpr std::uint8_t kSig0 = 0x42;  // 'B'
constexpr std::uint8_t kSig1 = 0x53;  // 'S'
constexpr std::uint16_t kTypeDmx = 11;
// Header plus the 8 payload bytes that carry the zero byte and the universe mask.
constexpr std::size_t kMinDmxDatagram = 48;

// Payload, offsets from its start.
//
//   off  size  content
//     0     1  must be 0
//     1     3  not read
//     4     4  universe mask; the slot is its highest set bit
//     8        block form (markers present) or channel list
constexpr std::size_t kZeroByte = 0;
constexpr std::size_t kUniverseMask = 4;

// Block marker: 'D', 0x02, a byte <= 63, the block's tag. A block of DMX follows it.
constexpr std::size_t kMarkerSize = 4;
constexpr std::uint8_t kMarker0 = 0x44;
constexpr std::uint8_t kMarker1 = 0x02;
constexpr std::uint8_t kMarker2Max = 63;
constexpr std::uint8_t kFrameTag = 0;
// Inside a block: six leading bytes, then 32 runs of 16 slots each followed by two skipped bytes.
constexpr std::size_t kBlockLead = 6;
constexpr std::size_t kRunSlots = 16;
constexpr std::size_t kRunStride = 18;

// Channel-list form, payload offsets.
//
//   off  size  content
//     8    12  not read
//    20     4  entry count C
//    24        C entries of S = (P - 24) / C bytes: 16-bit value V first, level in the last byte
constexpr std::size_t kEntryCount = 20;
constexpr std::size_t kEntries = 24;
constexpr std::size_t kMinEntrySize = 3;

bool is_marker(std::span<const std::uint8_t> p, std::size_t i) {
    return i + kMarkerSize <= p.size() && p[i] == kMarker0 && p[i + 1] == kMarker1 && p[i + 2] <= kMarker2Max;
}

// Slot j + 1 sits at block byte 6 + 18 * (j / 16) + j % 16; slots beyond the block's end stay 0.
Frame block_frame(std::span<const std::uint8_t> block) {
    Frame f{};
    for (std::size_t run = 0; run * kRunSlots < f.size(); ++run) {
        const std::size_t from = kBlockLead + kRunStride * run;
        if (from >= block.size()) break;
        const std::size_t n = std::min(kRunSlots, block.size() - from);
        std::memcpy(&f[run * kRunSlots], &block[from], n);
    }
    return f;
}

// Position of the first marker at or after `from`, or p.size().
std::size_t next_marker(std::span<const std::uint8_t> p, std::size_t from) {
    while (from + kMarkerSize <= p.size()) {
        const void* hit = std::memchr(&p[from], kMarker0, p.size() - kMarkerSize + 1 - from);
        if (hit == nullptr) break;
        from = std::size_t(static_cast<const std::uint8_t*>(hit) - p.data());
        if (is_marker(p, from)) return from;
        ++from;
    }
    return p.size();
}

// Block form. Markers never overlap: after a marker at i the search resumes at i + 4. Data bytes
// can imitate a marker that begins inside the previous marker (a tag of 0x44 followed by 02 and a
// small byte), which would give that marker's block a negative length; such a too-close marker is
// skipped and its bytes belong to the block, so the datagram's frame is still delivered.
// Returns nothing when no marker exists (the channel-list form applies) and an empty optional
// frame when markers exist but none carries the frame tag.
std::optional<std::optional<Frame>> read_blocks(std::span<const std::uint8_t> p) {
    std::size_t i = next_marker(p, 0);
    if (i == p.size()) return std::nullopt;
    while (i < p.size()) {
        const std::uint8_t tag = p[i + 3];
        const std::size_t start = i + kMarkerSize;
        const std::size_t end = next_marker(p, start);
        if (tag == kFrameTag) return std::optional<Frame>(block_frame(p.subspan(start, end - start)));
        i = end;
    }
    return std::optional<Frame>();
}

std::optional<std::vector<Manet3Change>> read_channel_list(std::span<const std::uint8_t> p) {
    if (p.size() < kEntries) return std::nullopt;
    const std::uint32_t count = get_le32(p, kEntryCount);
    if (count == 0) return std::nullopt;
    const std::size_t room = p.size() - kEntries;
    const std::size_t size = room / count;
    if (size < kMinEntrySize) return std::nullopt;
    const std::size_t n = std::min<std::size_t>({count, room / size, 512});

    std::vector<Manet3Change> changes(n);
    std::size_t valid = 0;
    const std::uint8_t* entry = p.data() + kEntries;
    for (std::size_t k = 0; k < n; ++k, entry += size) {
        // V is twice the 1-based channel number; its low bit does not matter.
        const unsigned channel = (unsigned(entry[0]) | (unsigned(entry[1]) << 8)) / 2;
        if (channel < 1 || channel > 512) continue;
        changes[valid++] = {std::uint16_t(channel - 1), entry[size - 1]};
    }
    if (valid == 0) return std::nullopt;
    changes.resize(valid);
    return changes;
}

}  // namespace

bool manet3_signature_seen(std::span<const std::uint8_t> d) {
    return d.size() >= kMessageType && d[kSignature] == kSig0 && d[kSignature + 1] == kSig1;
}

std::optional<Manet3Packet> parse_manet3(std::span<const std::uint8_t> d) {
    if (d.size() < kMinDmxDatagram || !manet3_signature_seen(d)) return std::nullopt;
    if (get_le16(d, kMessageType) != kTypeDmx) return std::nullopt;
    // The declared payload length is clamped to what arrived.
    const std::size_t usable = std::min<std::size_t>(get_le16(d, kPayloadLength), d.size() - kPayload);
    const std::span<const std::uint8_t> p = d.subspan(kPayload, usable);
    if (p.size() < kUniverseMask + 4 || p[kZeroByte] != 0) return std::nullopt;
    const std::uint32_t mask = get_le32(p, kUniverseMask);
    if (mask == 0) return std::nullopt;

    Manet3Packet out;
    out.slot = std::uint8_t(std::bit_width(mask) - 1);
    if (auto blocks = read_blocks(p)) {
        if (!*blocks) return std::nullopt;  // only blocks with other tags: nothing for us
        out.data = **blocks;
        return out;
    }
    auto changes = read_channel_list(p);
    if (!changes) return std::nullopt;
    out.data = std::move(*changes);
    return out;
}

}  // namespace plivon
