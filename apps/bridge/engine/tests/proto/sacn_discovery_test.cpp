/*
 * Pins the bytes of sACN synchronization and universe discovery packets, then checks that the
 * parsers read them back and refuse damaged ones. Expected packets are put together from shared
 * hex pieces, while the refusal tests start from a built packet, spoil it and look for the reason
 * in the error text. The final test sets these packets against the E1.31 data parser, which must
 * not take them for data.
 */
#include "proto/sacn_discovery.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "hex.hpp"

namespace plivon {
namespace {

using test::hex;
using test::to_hex;
using Bytes = std::vector<std::uint8_t>;

// The number is sent least significant byte first, which is why kCidHex ends in ef cd ab 89 67 45
// 23 01.
const Cid kCid = make_cid(0x0123456789ABCDEFull);

// These 16 bytes come before the root flags and length, and the root length does not count them.
const char* kRootStart = "00 10 00 00 41 53 43 2d 45 31 2e 31 37 00 00 00";  // preamble, post-amble, identifier
const char* kCidHex = "43 4f 52 56 41 4e 45 58 ef cd ab 89 67 45 23 01";

// A layer's length counts from its own flags to the end of the packet. The packet has 49 bytes, so
// the root layer at offset 16 says 33 (0x21) and the framing layer at offset 38 says 11 (0x0b);
// the leading 7 in each pair is the flags.
TEST(SacnSync, PacketMatchesTheWireLayoutByteForByte) {
    const auto p = build_sacn_sync(kCid, 0x2a, 7);
    const std::string expected = std::string(kRootStart) +
                                 "70 21 00 00 00 08" +  // root flags+length 33, extended
                                 kCidHex +
                                 "70 0b 00 00 00 01"  // framing flags+length 11, synchronization
                                 "2a 00 07 00 00";    // sequence, sync address, reserved
    EXPECT_EQ(to_hex(p), to_hex(hex(expected)));
    const auto back = parse_sacn_sync(p);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->cid, kCid);
    EXPECT_EQ(back->sequence, 0x2a);
    EXPECT_EQ(back->sync_address, 7);
}

TEST(SacnDiscovery, PageMatchesTheWireLayoutByteForByte) {
    // Unsorted input with a repeat must come out as 1, 2, 300. Three universes of two bytes after
    // the 120-byte header make 126 bytes, hence the lengths 110, 88 and 14 from offsets 16, 38 and
    // 112.
    const auto pages = build_sacn_discovery(kCid, "Plivon", {300, 1, 2, 1});
    ASSERT_EQ(pages.size(), 1u);
    std::string expected = std::string(kRootStart) +
                           "70 6e 00 00 00 08" +  // root flags+length 110, extended
                           kCidHex +
                           "70 58 00 00 00 02"  // framing flags+length 88, universe discovery
                           "50 6c 69 76 6f 6e";  // "Plivon"
    // The name field is 64 bytes wide: six letters and 58 zeros.
    for (int i = 0; i < 58; ++i) expected += " 00";  // rest of the name
    expected += "00 00 00 00"                        // reserved
                "70 0e 00 00 00 01"                  // discovery flags+length 14, universe list
                "00 00"                              // page 0 of 0
                "00 01 00 02 01 2c";                 // sorted, the repeat once
    EXPECT_EQ(to_hex(pages[0]), to_hex(hex(expected)));
}

TEST(SacnDiscovery, ListsArePagedBy512AndReadBack) {
    struct Row {
        std::size_t universes;
        std::vector<std::size_t> page_sizes;
    };
    // An empty list still produces one page, so a source without universes can announce itself.
    // 513 is the first count that needs a second page.
    const std::vector<Row> rows = {{0, {0}}, {1, {1}}, {512, {512}}, {513, {512, 1}}, {1100, {512, 512, 76}}};
    for (const Row& r : rows) {
        std::vector<std::uint16_t> universes(r.universes);
        std::iota(universes.begin(), universes.end(), std::uint16_t{1});
        const auto pages = build_sacn_discovery(kCid, "Desk", universes);
        ASSERT_EQ(pages.size(), r.page_sizes.size()) << r.universes;
        std::vector<std::uint16_t> joined;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto page = parse_sacn_discovery(pages[i]);
            ASSERT_TRUE(page) << r.universes << ": " << page.error();
            EXPECT_EQ(page->page, i);
            // Page numbers start at 0 and last_page is an index, not a count: 513 universes give
            // pages 0 and 1 with last_page 1.
            EXPECT_EQ(page->last_page, pages.size() - 1);
            EXPECT_EQ(page->cid, kCid);
            EXPECT_EQ(page->source_name, "Desk");
            EXPECT_EQ(page->universes.size(), r.page_sizes[i]);
            joined.insert(joined.end(), page->universes.begin(), page->universes.end());
        }
        // Joining the pages in order must restore the list with nothing lost or repeated at a page
        // boundary.
        EXPECT_EQ(joined, universes) << r.universes;
    }
}

TEST(SacnDiscovery, ALongSourceNameIsCutToLeaveItsTerminatingNul) {
    const std::string name(80, 'n');
    const auto page = parse_sacn_discovery(build_sacn_discovery(kCid, name, {1})[0]);
    ASSERT_TRUE(page);
    // 63 letters and the closing zero fill the 64-byte field.
    EXPECT_EQ(page->source_name, std::string(63, 'n'));
}

// Each row spoils a good packet one way; the reason must say what is wrong.
TEST(SacnDiscovery, RefusesShortLongAndLyingPackets) {
    const Bytes good = build_sacn_discovery(kCid, "Desk", {1, 2, 3})[0];
    struct Row {
        std::string what;
        std::function<Bytes(Bytes)> spoil;
        std::string reason;
    };
    // Builds an edit that overwrites bytes from one offset and keeps the packet length. Both
    // arguments are captured by value because the edit runs after this call has returned.
    const auto set = [](std::size_t at, std::vector<std::uint8_t> v) {
        return [at, v](Bytes p) {
            std::copy(v.begin(), v.end(), p.begin() + std::ptrdiff_t(at));
            return p;
        };
    };
    // Several rows break more than one rule, so they also fix which check reports first. The half
    // universe leaves 127 bytes, which contradicts the layer lengths too, yet the odd size must be
    // named; likewise 513 universes make 1146 bytes and must be refused for size.
    const std::vector<Row> rows = {
        {"empty", [](Bytes) { return Bytes{}; }, "0 bytes, shorter than its 120-byte header"},
        {"header cut", [](Bytes p) { p.resize(119); return p; }, "shorter than its 120-byte header"},
        {"513 universes", [](Bytes p) { p.resize(120 + 2 * 513); return p; }, "longer than 1144"},
        {"half a universe", [](Bytes p) { p.push_back(0); return p; }, "odd number of bytes"},
        {"identifier", set(4, {'X'}), "not an ACN packet"},
        {"root flags", set(16, {0x40}), "root layer flags are not 0x7"},
        {"one universe more than the lengths say",
         [](Bytes p) { p.push_back(0); p.push_back(9); return p; }, "root layer length says 110 bytes but 112 follow"},
        {"data packet", set(18, {0, 0, 0, 4}), "root vector 0x00000004 is not an extended packet"},
        {"framing length", set(38, {0x70, 0x57}), "framing layer length says 87 bytes but 88 follow"},
        {"sync packet", set(40, {0, 0, 0, 1}), "framing vector 0x00000001 is not 0x00000002"},
        {"discovery length", set(112, {0x70, 0x10}), "discovery layer length says 16 bytes but 14 follow"},
        {"discovery vector", set(114, {0, 0, 0, 2}), "discovery vector 0x00000002 is not a universe list"},
        {"page after the last", set(118, {3, 2}), "page 3 after the last page 2"},
    };
    for (const Row& r : rows) {
        const auto parsed = parse_sacn_discovery(r.spoil(good));
        ASSERT_FALSE(parsed) << r.what;
        EXPECT_NE(parsed.error().find(r.reason), std::string::npos) << r.what << ": " << parsed.error();
        // A match at position 0 means the message starts with the packet kind, so a reader can
        // tell which parser refused it.
        EXPECT_EQ(parsed.error().rfind("sACN universe discovery: ", 0), 0u) << r.what << ": " << parsed.error();
    }
}

TEST(SacnSync, RefusesShortLongAndLyingPackets) {
    const auto built = build_sacn_sync(kCid, 1, 7);
    // Copied into a vector so that rows can shorten or lengthen the packet.
    const Bytes good(built.begin(), built.end());
    struct Row {
        std::string what;
        Bytes packet;
        std::string reason;
    };
    // Offset 39 is the low byte of the framing length, 43 the low byte of the framing vector and
    // 21 the low byte of the root vector.
    Bytes lying = good;
    lying[39] = 0x0c;
    Bytes discovery_vector = good;
    discovery_vector[43] = 2;
    Bytes data_vector = good;
    data_vector[21] = 4;
    Bytes long_packet = good;
    long_packet.push_back(0);
    const std::vector<Row> rows = {
        {"short", Bytes(good.begin(), good.end() - 1), "48 bytes, shorter than 49"},
        {"long", long_packet, "50 bytes, longer than 49"},
        {"framing length", lying, "framing layer length says 12 bytes but 11 follow"},
        {"discovery", discovery_vector, "framing vector 0x00000002 is not 0x00000001"},
        {"data", data_vector, "root vector 0x00000004"},
    };
    for (const Row& r : rows) {
        const auto parsed = parse_sacn_sync(r.packet);
        ASSERT_FALSE(parsed) << r.what;
        EXPECT_NE(parsed.error().find(r.reason), std::string::npos) << r.what << ": " << parsed.error();
    }
}

// Receivers read a data packet's sync address to know which sync packet releases its frame; the
// data parser still takes the frame, and drops both extended packets.
TEST(SacnDataSync, TheSyncAddressGoesIntoTheDataPacketAndExtendedPacketsAreNotData) {
    const E131Datagram p = build_e131(5, Frame{}, 1, kCid, 100, 0x1234);
    EXPECT_EQ(p[109], 0x12);
    EXPECT_EQ(p[110], 0x34);
    // Leaving out the last argument must give sync address 0, so its high byte is 0.
    EXPECT_EQ(build_e131(5, Frame{}, 1, kCid, 100)[109], 0);
    EXPECT_TRUE(parse_e131(p));
    // 300 universes make a 720-byte packet, longer than a 638-byte data packet, so the data parser
    // cannot refuse it merely for being short.
    std::vector<std::uint16_t> many(300);
    std::iota(many.begin(), many.end(), std::uint16_t{1});
    EXPECT_FALSE(parse_e131(build_sacn_discovery(kCid, "Desk", many)[0]));
    EXPECT_FALSE(parse_e131(build_sacn_sync(kCid, 1, 7)));
}

}  // namespace
}  // namespace plivon
