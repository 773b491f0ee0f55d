/*
 * Tests the ArtDmx packets that carry DMX frames, and the choice of the address they are sent to.
 * The builder is checked byte for byte first, and its packet is then the valid base that the
 * parser tests edit at fixed offsets. The parser proves lenient about most header fields but
 * strict about the ID and opcode, and it bounds the slot data by three limits at once.
 * Destinations are resolved first against a made-up address list, which gives the same result on
 * any machine, and then against the system's own.
 */
#include "proto/artnet.hpp"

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

// Universe 261 is 0x0105 and is sent low byte first as 05 01, while the length 512 is sent high
// byte first as 02 00. Swapping either order breaks the packet.
TEST(ArtDmxBuild, PacketMatchesTheWireLayoutByteForByte) {
    const Frame frame = pattern_frame();
    const ArtDmxDatagram p = build_art_dmx(261, 1, frame);
    const auto header = hex(
        "41 72 74 2d 4e 65 74 00"  // "Art-Net\0"
        "00 50"                    // OpOutput / OpDmx, little-endian
        "00 0e"                    // protocol revision 14
        "01 00"                    // sequence, physical
        "05 01"                    // SubUni, Net
        "02 00");                  // length 512, big-endian
    EXPECT_EQ(to_hex(p), to_hex(concat(header, frame)));
}

TEST(ArtDmxBuild, UniverseIsSplitIntoSubUniAndASevenBitNet) {
    struct Row {
        std::uint16_t universe;
        std::uint8_t sub_uni, net;
    };
    for (const Row& r : std::vector<Row>{{0, 0x00, 0x00}, {255, 0xFF, 0x00}, {256, 0x00, 0x01}, {261, 0x05, 0x01},
                                         {32767, 0xFF, 0x7F}}) {
        const ArtDmxDatagram p = build_art_dmx(r.universe, 1, Frame{});
        EXPECT_EQ(p[14], r.sub_uni) << "universe " << r.universe;
        EXPECT_EQ(p[15], r.net) << "universe " << r.universe;
    }
}

// Returned as a vector so that tests can cut or extend it. It carries universe 0, sequence 1 and
// the full 512 slots.
std::vector<std::uint8_t> valid_datagram() {
    const ArtDmxDatagram p = build_art_dmx(0, 1, pattern_frame());
    return {p.begin(), p.end()};
}

// The parser is asked only whether it accepts the datagram; no reason for a refusal is compared.
struct AcceptRow {
    std::string what;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    bool accepted;
};

// The 18-byte header is the shortest datagram accepted, even when its length field promises slots
// that are not there. The opcode 0x5000 is little-endian, so 00 50 passes and 50 00 does not.
// Revision, sequence and physical port never cause a refusal in these rows.
TEST(ArtDmxParse, AcceptanceRules) {
    const std::vector<AcceptRow> rows = {
        {"unchanged", [](auto&) {}, true},
        {"17 bytes", [](auto& d) { d.resize(17); }, false},
        {"18 bytes: header only", [](auto& d) { d.resize(18); }, true},
        {"ID without its terminating zero", [](auto& d) { d[7] = 'X'; }, false},
        {"ID in other case", [](auto& d) { d[0] = 'a'; }, false},
        {"ArtPoll (0x2000)", [](auto& d) { d[8] = 0x00; d[9] = 0x20; }, false},
        {"ArtSync (0x5200)", [](auto& d) { d[8] = 0x00; d[9] = 0x52; }, false},
        {"OpCode written big-endian", [](auto& d) { d[8] = 0x50; d[9] = 0x00; }, false},
        {"other protocol revision", [](auto& d) { d[11] = 3; }, true},
        {"sequence 0 (sequencing off)", [](auto& d) { d[12] = 0; }, true},
        {"physical port 3", [](auto& d) { d[13] = 3; }, true},
    };
    for (const AcceptRow& row : rows) {
        std::vector<std::uint8_t> d = valid_datagram();
        row.mutate(d);
        EXPECT_EQ(parse_art_dmx(d).has_value(), row.accepted) << row.what;
    }
}

// The top bit of Net is kept, not masked: Net 0x81 with SubUni 0x05 is 0x8105, or 33029. Such a
// universe is above the 15-bit limit, and the parser passes it on as received.
TEST(ArtDmxParse, UniverseKeepsAllEightBitsOfNet) {
    struct Row {
        std::uint8_t sub_uni, net;
        std::uint16_t universe;
    };
    for (const Row& r : std::vector<Row>{{0x05, 0x01, 261}, {0xFF, 0x7F, 32767}, {0x05, 0x81, 33029}, {0, 0xFF, 65280}}) {
        std::vector<std::uint8_t> d = valid_datagram();
        d[14] = r.sub_uni;
        d[15] = r.net;
        const auto p = parse_art_dmx(d);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->universe, r.universe) << "SubUni " << int(r.sub_uni) << " Net " << int(r.net);
    }
}

// The number of slots read is the smallest of the declared length, 512 and the slots present.
// Declared 512 with 100 present reads 100; declared 0xFFFF with 600 present reads 512.
TEST(ArtDmxParse, SlotsAreTheDeclaredLengthClampedTo512AndToTheBytesReceived) {
    struct Row {
        std::uint16_t declared;
        std::size_t slots_present;
        std::size_t slots_read;
    };
    const std::vector<Row> rows = {
        {512, 512, 512}, {24, 512, 24},   {512, 100, 100}, {0, 512, 0},
        {3, 512, 3},     {515, 515, 512}, {0xFFFF, 600, 512}, {512, 0, 0},
    };
    const Frame sent = pattern_frame();
    for (const Row& r : rows) {
        std::vector<std::uint8_t> d = valid_datagram();
        d[16] = std::uint8_t(r.declared >> 8);
        d[17] = std::uint8_t(r.declared);
        // Cuts the datagram or extends it past the original 512 slots. The 0xEE filler would show
        // up in the frame if the parser read too far.
        d.resize(18 + r.slots_present, 0xEE);
        const auto p = parse_art_dmx(d);
        ASSERT_TRUE(p);
        // Slots that were not read must be zero, so the comparison covers the whole frame and not
        // just the part received.
        Frame expected{};
        std::copy_n(sent.begin(), r.slots_read, expected.begin());
        EXPECT_EQ(p->data, expected) << "declared " << r.declared << ", " << r.slots_present << " present";
    }
}

// The parse results are dereferenced unchecked, so the texts must be valid addresses. Without the
// last argument the entry reports no broadcast address.
AddrEntry v4(std::string name, const char* addr, const char* mask, std::optional<const char*> broadcast = {}) {
    AddrEntry e;
    e.name = std::move(name);
    e.family = AddrEntry::Family::ipv4;
    e.addr = *Ipv4::parse(addr);
    e.netmask = *Ipv4::parse(mask);
    if (broadcast) e.broadcast = *Ipv4::parse(*broadcast);
    return e;
}

// An IPv6 entry carries only a name here. Placed before the IPv4 entries of eth0, it shows that
// the lookup has to skip it and go on.
AddrEntry v6(std::string name) {
    AddrEntry e;
    e.name = std::move(name);
    e.family = AddrEntry::Family::ipv6;
    return e;
}

TEST(ArtnetDestination, ResolvesTargetsAgainstTheAddressList) {
    const std::vector<AddrEntry> entries = {
        v6("eth0"),
        v4("eth0", "192.168.1.10", "255.255.255.0"),              // no broadcast reported
        v4("eth0", "10.9.9.9", "255.0.0.0", "10.255.255.255"),     // a second address: not used
        v4("show", "2.0.0.7", "255.0.0.0", "2.255.255.255"),       // reported broadcast
        v4("wide", "172.16.5.4", "255.255.0.0"),                   // /16
        v4("odd", "10.1.2.3", "255.255.255.0", "10.1.2.127"),      // the reported one wins over the mask
        v4("bare", "10.2.0.1", "255.255.255.0", "10.2.0.1"),       // none configured: the address itself
        v6("v6only"),
    };
    struct Row {
        std::string iface;
        Target target;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"eth0", Target::unicast(*Ipv4::parse("192.168.1.77")), "192.168.1.77"},
        {"", Target::unicast(*Ipv4::parse("10.0.0.1")), "10.0.0.1"},
        {"eth0", Target::broadcast(), "192.168.1.255"},
        {"show", Target::broadcast(), "2.255.255.255"},
        {"wide", Target::broadcast(), "172.16.255.255"},
        {"odd", Target::broadcast(), "10.1.2.127"},
        {"bare", Target::broadcast(), "10.2.0.255"},
        {"v6only", Target::broadcast(), "255.255.255.255"},
        {"unknown0", Target::broadcast(), "255.255.255.255"},
        {"", Target::broadcast(), "255.255.255.255"},
        {"ETH0", Target::broadcast(), "255.255.255.255"},
        {"eth0", Target::multicast(), "255.255.255.255"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(artnet_destination(r.iface, r.target, entries).to_string(), r.expected)
            << "iface '" << r.iface << "' target kind " << int(r.target.kind);
    }
}

// Without a list, the function uses the addresses of the machine running the test, so the first
// three checks are ones that do not depend on its network setup.
TEST(ArtnetDestination, FromTheSystemList) {
    const Ipv4 peer = *Ipv4::parse("127.0.0.9");
    EXPECT_EQ(artnet_destination("lo", Target::unicast(peer)), peer);
    EXPECT_EQ(artnet_destination("", Target::broadcast()).to_string(), "255.255.255.255");
    EXPECT_EQ(artnet_destination("no-such-if0", Target::broadcast()).to_string(), "255.255.255.255");
    // The loopback interface reports no broadcast address: its address with all host bits set.
    const auto lo = ipv4_addr_of("lo");
    if (lo && *lo == *Ipv4::parse("127.0.0.1")) {
        EXPECT_EQ(artnet_destination("lo", Target::broadcast()).to_string(), "127.255.255.255");
    }
}

}  // namespace
}  // namespace plivon
