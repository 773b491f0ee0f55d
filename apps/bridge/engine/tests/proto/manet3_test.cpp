#include "proto/manet3.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex.hpp"

namespace plivon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Changes = std::vector<Manet3Change>;

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void put_le16(Bytes& out, std::uint16_t v) { append(out, {std::uint8_t(v), std::uint8_t(v >> 8)}); }

void put_le32(Bytes& out, std::uint32_t v) {
    append(out, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// "BS", 34 unread bytes, the message type and the declared payload length, then the payload.
Bytes datagram(const Bytes& payload, std::optional<std::uint16_t> declared = {}, std::uint16_t type = 11) {
    Bytes d = {'B', 'S'};
    d.resize(36, 0xA5);
    put_le16(d, type);
    put_le16(d, declared.value_or(std::uint16_t(payload.size())));
    append(d, payload);
    return d;
}

// Zero byte, three unread bytes, the universe mask.
Bytes payload_head(std::uint32_t mask) {
    Bytes p = {0, 0x11, 0x22, 0x33};
    put_le32(p, mask);
    return p;
}

Bytes marker(std::uint8_t tag, std::uint8_t third = 0) { return {0x44, 0x02, third, tag}; }

// A block carrying `frame`: six lead bytes, then 32 runs of 16 slots, each followed by two filler bytes.
Bytes block(const Frame& frame, std::size_t length = 582) {
    Bytes b(6, 0xB0);
    for (std::size_t run = 0; run < 32; ++run) {
        b.insert(b.end(), frame.begin() + run * 16, frame.begin() + run * 16 + 16);
        append(b, {0xF1, 0xF2});
    }
    b.resize(length, 0xC3);
    return b;
}

// Slot values that never imitate a marker ('D' is 0x44).
Frame ramp() {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(1 + i % 60);
    return f;
}

Bytes block_datagram(std::uint32_t mask, const std::vector<std::pair<Bytes, Bytes>>& markers_and_blocks) {
    Bytes p = payload_head(mask);
    for (const auto& [m, b] : markers_and_blocks) {
        append(p, m);
        append(p, b);
    }
    return datagram(p);
}

Bytes list_datagram(std::uint32_t count, const Bytes& entries, std::uint32_t mask = 1) {
    Bytes p = payload_head(mask);
    p.resize(20, 0x77);  // twelve unread bytes
    put_le32(p, count);
    append(p, entries);
    return datagram(p);
}

Bytes entry(std::uint16_t v, std::uint8_t level, std::size_t size = 4) {
    Bytes e;
    put_le16(e, v);
    e.resize(size - 1, 0x99);
    e.push_back(level);
    return e;
}

std::optional<Frame> frame_of(const std::optional<Manet3Packet>& p) {
    if (!p) return std::nullopt;
    if (const Frame* f = std::get_if<Frame>(&p->data)) return *f;
    return std::nullopt;
}

std::optional<Changes> changes_of(const std::optional<Manet3Packet>& p) {
    if (!p) return std::nullopt;
    if (const Changes* c = std::get_if<Changes>(&p->data)) return *c;
    return std::nullopt;
}

TEST(Manet3Header, DatagramsThatCarryNoDmxAreDropped) {
    const Bytes good = block_datagram(1, {{marker(0), block(ramp())}});
    struct Row {
        std::string what;
        Bytes d;
        bool parsed;
    };
    Bytes short47 = good;
    short47.resize(47);
    Bytes wrong_signature = good;
    wrong_signature[1] = 'T';
    Bytes nonzero_first = good;
    nonzero_first[40] = 1;
    const std::vector<Row> rows = {
        {"block datagram", good, true},
        {"47 bytes", short47, false},
        {"40 bytes: header only", datagram({}), false},
        {"signature BT", wrong_signature, false},
        {"message type 12", datagram(payload_head(1), {}, 12), false},
        {"message type 11 with mask only", datagram(payload_head(1)), false},  // no list, no marker
        {"first payload byte not zero", nonzero_first, false},
        {"universe mask 0", block_datagram(0, {{marker(0), block(ramp())}}), false},
        {"declared payload of 7 bytes", datagram(Bytes(payload_head(1)), std::uint16_t(7)), false},
    };
    for (const Row& r : rows) EXPECT_EQ(parse_manet3(r.d).has_value(), r.parsed) << r.what;
}

TEST(Manet3Header, SignatureSeenNeedsTheFullHeaderLength) {
    Bytes sig35 = {'B', 'S'};
    sig35.resize(35);
    Bytes sig36 = sig35;
    sig36.resize(36);
    Bytes other = sig36;
    other[0] = 'b';
    EXPECT_FALSE(manet3_signature_seen(sig35));
    EXPECT_TRUE(manet3_signature_seen(sig36));
    EXPECT_FALSE(manet3_signature_seen(other));
    // A bare header is a sign of life even though it carries no DMX.
    const Bytes header_only = datagram({});
    EXPECT_TRUE(manet3_signature_seen(header_only));
    EXPECT_FALSE(parse_manet3(header_only));
}

TEST(Manet3Header, SlotIsTheHighestBitOfTheUniverseMask) {
    const std::vector<std::pair<std::uint32_t, int>> rows = {
        {0x00000001, 0}, {0x00000008, 3}, {0x00000300, 9}, {0x80000001, 31}, {0xFFFFFFFF, 31}};
    for (auto [mask, slot] : rows) {
        const auto p = parse_manet3(block_datagram(mask, {{marker(0), block(ramp())}}));
        ASSERT_TRUE(p) << std::hex << mask;
        EXPECT_EQ(p->slot, slot) << std::hex << mask;
    }
}

TEST(Manet3Blocks, FullBlockCarriesAllSlots) {
    EXPECT_EQ(frame_of(parse_manet3(block_datagram(1, {{marker(0), block(ramp())}}))), ramp());
    // The two bytes after the last run may be missing; one byte less loses slot 512.
    EXPECT_EQ(frame_of(parse_manet3(block_datagram(1, {{marker(0), block(ramp(), 580)}}))), ramp());
    Frame cut = ramp();
    cut[511] = 0;
    EXPECT_EQ(frame_of(parse_manet3(block_datagram(1, {{marker(0), block(ramp(), 579)}}))), cut);
}

TEST(Manet3Blocks, ShortBlockLeavesTheMissingSlotsAtZero) {
    const auto f = frame_of(parse_manet3(block_datagram(1, {{marker(0), block(ramp(), 100)}})));
    ASSERT_TRUE(f);
    // Bytes 6..21 hold slots 1-16, 24..39 slots 17-32, ..., 96..99 the first four of slots 81-96.
    Frame expected{};
    std::copy_n(ramp().begin(), 84, expected.begin());
    EXPECT_EQ(*f, expected);
    // A marker right at the end of the payload: an empty block, all slots zero.
    EXPECT_EQ(frame_of(parse_manet3(block_datagram(1, {{marker(0), {}}}))), Frame{});
}

TEST(Manet3Blocks, FirstBlockTaggedZeroIsTheFrame) {
    Frame other{};
    other.fill(9);
    const auto tag1_then_0 = block_datagram(1, {{marker(1), block(other)}, {marker(0), block(ramp())}});
    EXPECT_EQ(frame_of(parse_manet3(tag1_then_0)), ramp());

    const auto two_zero = block_datagram(1, {{marker(0), block(ramp())}, {marker(0), block(other)}});
    EXPECT_EQ(frame_of(parse_manet3(two_zero)), ramp());

    // Markers but none tagged 0: nothing for us, and no fallback to the channel list.
    EXPECT_FALSE(parse_manet3(block_datagram(1, {{marker(1), block(other)}, {marker(7), block(other)}})));
}

TEST(Manet3Blocks, MarkerShapes) {
    // Third byte up to 63 is a marker; 64 is not, and the datagram is then read as a channel list.
    EXPECT_EQ(frame_of(parse_manet3(block_datagram(1, {{marker(0, 63), block(ramp())}}))), ramp());
    EXPECT_FALSE(frame_of(parse_manet3(block_datagram(1, {{marker(0, 64), block(ramp())}}))));
}

TEST(Manet3Blocks, MarkerFoundInsideDataEndsTheBlock) {
    // Slot data of a tag-1 block happens to contain a tag-0 marker: it starts a new block.
    Frame tricky = ramp();
    tricky[20] = 0x44;
    tricky[21] = 0x02;
    tricky[22] = 0x00;
    tricky[23] = 0x00;
    const auto f = frame_of(parse_manet3(block_datagram(1, {{marker(1), block(tricky)}})));
    ASSERT_TRUE(f);
    // The tag-0 block starts at byte 32 of the first block: its slot 1 is that block's byte 38
    // (slot 31 of the sent frame), its slot 3 already a filler byte of the first block's second run.
    EXPECT_EQ((*f)[0], tricky[30]);
    EXPECT_EQ((*f)[1], tricky[31]);
    EXPECT_EQ((*f)[2], 0xF1);
}

TEST(Manet3Blocks, MarkerOverlappingThePreviousMarkerIsSkipped) {
    // A marker tagged 0x44 followed by 02 05: bytes that also read as a marker starting three bytes
    // into the first one. That too-close marker is skipped; the first block keeps its bytes.
    Bytes overlapping = {0x44, 0x02, 0x00, 0x44, 0x02, 0x05, 0x00};
    Bytes p = payload_head(1);
    append(p, overlapping);
    append(p, block(ramp()));
    const auto parsed = parse_manet3(datagram(p));
    // The only real marker has tag 0x44: no frame, and above all no crash or endless loop.
    EXPECT_FALSE(parsed);

    // Same overlap in front of a tag-0 marker: the tag-0 block is still found and read whole.
    Bytes q = payload_head(1);
    append(q, overlapping);
    append(q, marker(0));
    append(q, block(ramp()));
    EXPECT_EQ(frame_of(parse_manet3(datagram(q))), ramp());
}

TEST(Manet3Payload, DeclaredLengthIsClampedToTheBytesPresent) {
    Bytes d = block_datagram(1, {{marker(0), block(ramp(), 100)}});
    d[38] = 0xFF;  // declares 65535 payload bytes
    d[39] = 0xFF;
    Frame expected{};
    std::copy_n(ramp().begin(), 84, expected.begin());
    EXPECT_EQ(frame_of(parse_manet3(d)), expected);

    // A declared length shorter than the datagram cuts the block there.
    Bytes cut = block_datagram(1, {{marker(0), block(ramp())}});
    cut[38] = 8 + 4 + 40;  // head, marker, 40 block bytes: slots 1-16 and 17-32
    cut[39] = 0;
    expected = {};
    std::copy_n(ramp().begin(), 32, expected.begin());
    EXPECT_EQ(frame_of(parse_manet3(cut)), expected);
}

TEST(Manet3ChannelList, EntriesBecomeChannelChangesInOrder) {
    struct Row {
        std::string what;
        Bytes d;
        std::optional<Changes> changes;
    };
    Bytes two;
    append(two, entry(2, 10));
    append(two, entry(3, 20));
    Bytes invalid;
    append(invalid, entry(1, 10));
    append(invalid, entry(1026, 20));
    append(invalid, entry(0, 30));
    Bytes mixed;
    append(mixed, entry(1, 10));
    append(mixed, entry(1024, 77));
    append(mixed, entry(1025, 78));
    append(mixed, entry(1026, 79));
    Bytes wide;  // entries of 6 bytes: level in the last byte
    append(wide, entry(20, 5, 6));
    append(wide, entry(40, 6, 6));
    Bytes three_byte;
    append(three_byte, entry(4, 1, 3));
    append(three_byte, entry(6, 2, 3));
    const std::vector<Row> rows = {
        {"V 2 and 3 both name channel 1, in order", list_datagram(2, two), Changes{{0, 10}, {0, 20}}},
        {"V 1, 1026 and 0 are ignored: nothing left", list_datagram(3, invalid), std::nullopt},
        {"last channel is V 1024 or 1025", list_datagram(4, mixed), Changes{{511, 77}, {511, 78}}},
        {"six-byte entries", list_datagram(2, wide), Changes{{9, 5}, {19, 6}}},
        {"three-byte entries", list_datagram(2, three_byte), Changes{{1, 1}, {2, 2}}},
        {"count 0", list_datagram(0, two), std::nullopt},
        {"entries of 2 bytes", list_datagram(4, two), std::nullopt},
        {"count larger than the bytes", list_datagram(1000, two), std::nullopt},
        {"no entry bytes", list_datagram(1, {}), std::nullopt},
        // Fewer entries than the room allows: S = 8 / 1, one 8-byte entry whose level is its last byte.
        {"count 1 over 8 bytes", list_datagram(1, two), Changes{{0, 20}}},
    };
    for (const Row& r : rows) EXPECT_EQ(changes_of(parse_manet3(r.d)), r.changes) << r.what;
}

TEST(Manet3ChannelList, TooShortForTheCountIsDropped) {
    Bytes p = payload_head(1);
    p.resize(23, 0);
    EXPECT_FALSE(parse_manet3(datagram(p)));
}

TEST(Manet3ChannelList, AtMost512EntriesAreRead) {
    // Levels stay above 63 so that no value 0x244 followed by its level reads as a block marker.
    Bytes entries;
    for (int i = 0; i < 600; ++i) append(entries, entry(std::uint16_t(2 + 2 * (i % 512)), std::uint8_t(64 + i % 192), 3));
    const auto c = changes_of(parse_manet3(list_datagram(600, entries)));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 512u);
    EXPECT_EQ(c->back(), (Manet3Change{511, 64 + 511 % 192}));
}

}  // namespace
}  // namespace plivon
