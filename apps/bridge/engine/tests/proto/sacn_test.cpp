/*
 * Pins the bytes of E1.31 data packets, the CID and the multicast group, then checks what the
 * parser accepts and what it reads. The build tests compare against one hand-written header, while
 * most parse tests alter single bytes of a freshly built valid packet. A final round trip joins
 * both halves.
 */
#include "proto/sacn.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hex.hpp"

namespace plivon {
namespace {

using test::concat;
using test::hex;
using test::pattern_frame;
using test::to_hex;

// The header text below contains this CID, so the two must change together.
const Cid kCid = make_cid(0x0123456789ABCDEFull);

// Headers of a data packet for universe 1, sequence 1, priority 100, CID "CORVANEX" + ef cd .. 01.
const char* kDataHeaderU1 =
    "00 10 00 00 41 53 43 2d 45 31 2e 31 37 00 00 00"  // preamble, post-amble, ACN identifier
    "72 6e 00 00 00 04"                                // root flags+length 622, vector 4
    "43 4f 52 56 41 4e 45 58 ef cd ab 89 67 45 23 01"  // CID
    "72 58 00 00 00 02"                                // framing flags+length 600, vector 2
    "50 6c 69 76 6f 6e 00 00 00 00 00 00 00 00 00 00"  // source name "Plivon" ...
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "64 00 00 01 00 00 01"                             // priority, sync address, sequence, options, universe
    "72 0b 02 a1 00 00 00 01 02 01 00";                // DMP flags+length 523, vector, type, first, incr, count, start code

// The 126-byte header and 512 slots make 638 bytes. The layer lengths follow from where each layer
// starts: 638 - 16 = 622, 638 - 38 = 600 and 638 - 115 = 523.
TEST(SacnBuild, DataPacketMatchesTheWireLayoutByteForByte) {
    const Frame frame = pattern_frame();
    const E131Datagram p = build_e131(1, frame, 1, kCid, 100);
    EXPECT_EQ(to_hex(p), to_hex(concat(hex(kDataHeaderU1), frame)));
}

TEST(SacnBuild, TerminatedPacketHasZeroSlotsTheGivenSequencePriority100AndTheTerminatedOption) {
    const E131Datagram p = build_e131_terminated(300, kCid, 0x2a);
    // Starting from the ordinary header shows that only these four bytes differ: source name,
    // priority 100 and the full slot count stay the same.
    std::vector<std::uint8_t> header = hex(kDataHeaderU1);
    header[111] = 0x2a;  // sequence
    header[112] = 0x40;  // Stream_Terminated
    header[113] = 0x01;  // universe 300
    header[114] = 0x2c;
    EXPECT_EQ(to_hex(p), to_hex(concat(header, Frame{})));
}

TEST(SacnBuild, PriorityIsLimitedTo200) {
    // 200 and 201 sit on either side of the limit; larger values are lowered to 200, not refused
    // or wrapped.
    const std::vector<std::pair<int, int>> rows = {{0, 0}, {100, 100}, {200, 200}, {201, 200}, {255, 200}};
    for (auto [given, sent] : rows) {
        EXPECT_EQ(build_e131(7, Frame{}, 1, kCid, std::uint8_t(given))[108], sent) << "priority " << given;
    }
}

TEST(SacnBuild, CidIsTheMarkerTextThenTheStartTimeLeastSignificantByteFirst) {
    EXPECT_EQ(to_hex(make_cid(0)), to_hex(hex("43 4f 52 56 41 4e 45 58 00 00 00 00 00 00 00 00")));
    // The number is 0x18801324_32ee3515, so its lowest byte, 0x15, comes first.
    EXPECT_EQ(to_hex(make_cid(1'765'432'100'123'456'789ull)),
              to_hex(hex("43 4f 52 56 41 4e 45 58 15 35 ee 32 24 13 80 18")));
}

TEST(SacnGroup, UniverseMapsTo239_255_HiLo) {
    // The universe's high and low bytes become the last two parts of the address: 300 = 1 * 256 +
    // 44 gives 239.255.1.44.
    const std::vector<std::pair<std::uint16_t, std::string>> rows = {
        {1, "239.255.0.1"}, {255, "239.255.0.255"}, {256, "239.255.1.0"}, {300, "239.255.1.44"}, {63999, "239.255.249.255"}};
    for (const auto& [u, group] : rows) EXPECT_EQ(sacn_group(u).to_string(), group) << "universe " << u;
}

// Returned as a vector because the tests below also change its length.
std::vector<std::uint8_t> valid_datagram() {
    const E131Datagram p = build_e131(1, pattern_frame(), 9, kCid, 100);
    return {p.begin(), p.end()};
}

// The edit works in place on a datagram that is otherwise valid.
struct AcceptRow {
    std::string what;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    bool accepted;
};

// Rejection hangs on length, identifier, root and framing vectors, and start code. The other
// fields changed here must not cause a refusal, so senders that fill them in differently are still
// heard.
TEST(SacnParse, AcceptanceRules) {
    std::vector<AcceptRow> rows = {
        {"unchanged", [](auto&) {}, true},
        {"125 bytes", [](auto& d) { d.resize(125); }, false},
        {"126 bytes: header only", [](auto& d) { d.resize(126); }, true},
        {"root vector 8 (synchronization / discovery)", [](auto& d) { d[21] = 0x08; }, false},
        {"framing vector 1", [](auto& d) { d[43] = 0x01; }, false},
        {"per-address priority start code 0xDD", [](auto& d) { d[125] = 0xDD; }, true},
        {"alternate start code 0x17", [](auto& d) { d[125] = 0x17; }, false},
        // Fields receivers must not insist on.
        {"preamble size 0", [](auto& d) { d[1] = 0; }, true},
        {"root length wrong", [](auto& d) { d[16] = 0x70; d[17] = 0x10; }, true},
        {"DMP vector 0", [](auto& d) { d[117] = 0; }, true},
        {"address type 0", [](auto& d) { d[118] = 0; }, true},
        {"property count 25", [](auto& d) { d[123] = 0; d[124] = 25; }, true},
        {"sequence 0", [](auto& d) { d[111] = 0; }, true},
        {"universe 0, not one we joined", [](auto& d) { d[113] = 0; d[114] = 0; }, true},
    };
    // Offsets 4 to 15 hold the 12-byte identifier. Flipping one bit in each byte in turn shows
    // that the whole of it is compared.
    for (std::size_t i = 4; i < 16; ++i) {
        rows.push_back({"identifier byte " + std::to_string(i) + " changed", [i](auto& d) { d[i] ^= 0x01; }, false});
    }
    for (const AcceptRow& row : rows) {
        // A fresh datagram per row keeps one edit from leaking into the next.
        std::vector<std::uint8_t> d = valid_datagram();
        row.mutate(d);
        EXPECT_EQ(parse_e131(d).has_value(), row.accepted) << row.what;
    }
}

TEST(SacnParse, ReadsCidUniverseSequenceAndPriorityAsReceived) {
    std::vector<std::uint8_t> d = valid_datagram();
    d[108] = 255;  // a sender beyond the legal range: passed on as is
    d[111] = 0x9C;
    // 0xF9FF is 249 * 256 + 255 = 63999, which also shows that the high byte comes first.
    d[113] = 0xF9;
    d[114] = 0xFF;
    const auto p = parse_e131(d);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cid, kCid);
    EXPECT_EQ(p->universe, 63999);
    EXPECT_EQ(p->priority, 255);
    EXPECT_EQ(p->sequence, 0x9C);
    EXPECT_EQ(p->start_code, 0);
    EXPECT_EQ(p->data, pattern_frame());
}

TEST(SacnParse, OnlyTheTerminatedBitOfTheOptionsCounts) {
    // Bit 0x40 decides alone: 0xC0 and 0x60 contain it, 0x80 and 0x20 do not.
    const std::vector<std::pair<std::uint8_t, bool>> rows = {
        {0x00, false}, {0x40, true}, {0xC0, true}, {0x80, false}, {0x20, false}, {0x60, true}};
    for (auto [options, terminated] : rows) {
        std::vector<std::uint8_t> d = valid_datagram();
        d[112] = options;
        const auto p = parse_e131(d);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->terminated, terminated) << "options " << int(options);
    }
}

TEST(SacnParse, SlotCountFollowsTheDatagramLength) {
    const Frame sent = pattern_frame();
    struct Row {
        std::size_t length;
        std::size_t slots_read;
    };
    // Slots read are the length minus 126, held to 512: 150 bytes give 24, and 800 give 512 rather
    // than 674. The packet's own property count stays unchanged in these rows, so it cannot be the
    // source of the number.
    for (const Row& row : std::vector<Row>{{126, 0}, {127, 1}, {150, 24}, {637, 511}, {638, 512}, {800, 512}}) {
        std::vector<std::uint8_t> d = valid_datagram();
        d.resize(row.length, 0xEE);  // bytes past slot 512 must never be read as slots
        const auto p = parse_e131(d);
        ASSERT_TRUE(p) << row.length;
        // Slots that did not arrive must read as zero.
        Frame expected{};
        std::copy_n(sent.begin(), row.slots_read, expected.begin());
        EXPECT_EQ(p->data, expected) << "datagram of " << row.length << " bytes";
    }
}

TEST(SacnParse, BuiltPacketsReadBack) {
    const auto data = parse_e131(build_e131(4242, pattern_frame(), 200, kCid, 150));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->universe, 4242);
    EXPECT_EQ(data->priority, 150);
    EXPECT_FALSE(data->terminated);
    EXPECT_EQ(data->data, pattern_frame());

    // No sequence is passed, so the default is used. The slots must come back as zeros along with
    // the terminated flag.
    const auto end = parse_e131(build_e131_terminated(4242, kCid));
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->terminated);
    EXPECT_EQ(end->data, Frame{});
}

}  // namespace
}  // namespace plivon
