// Cross-check of the packets we build against Wireshark's own dissectors: the packets are written
// to a capture file and read back with tshark, which must decode every field as we meant it and
// flag nothing as malformed. No traffic is sent; the file is the only medium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "hex.hpp"
#include "proto/artnet.hpp"
#include "proto/artnet_poll.hpp"
#include "proto/sacn.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first whatever the host's own byte order: 0xA1B2C3D4 becomes D4 C3 B2 A1.
// The pcap headers use this order, which readers recognise from the magic number.
void le32(Bytes& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(std::uint8_t(v >> (8 * i)));
}
void le16(Bytes& o, std::uint16_t v) {
    o.push_back(std::uint8_t(v));
    o.push_back(std::uint8_t(v >> 8));
}
// Network byte order, highest byte first, for the IPv4 and UDP header fields. Mixing it up with
// le16 would swap lengths and ports.
void be16(Bytes& o, std::uint16_t v) {
    o.push_back(std::uint8_t(v >> 8));
    o.push_back(std::uint8_t(v));
}
// The octets are stored in the order they are written, so no swapping is needed.
void put(Bytes& o, const Ipv4& a) { o.insert(o.end(), a.octets.begin(), a.octets.end()); }

// Ethernet II + IPv4 + UDP around one payload. The UDP checksum is 0 (none), as IPv4 allows.
Bytes ethernet_frame(Ipv4 src, Ipv4 dst, std::uint16_t dst_port, std::span<const std::uint8_t> payload) {
    // 14 bytes: destination MAC, source MAC, then type 0x0800 for IPv4. The same MAC addresses
    // serve unicast, broadcast and multicast destinations, as the tests look only at the layers
    // above.
    Bytes f = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00};
    // Remembers where the IP header starts, so that its checksum can be summed and patched in once
    // the addresses are in place.
    const std::size_t ip_at = f.size();
    // 0x45 is IP version 4 with a header of 5 words, the 20 bytes counted below. Adding IP options
    // would change both.
    f.insert(f.end(), {0x45, 0x00});
    // Total length covers the IP header, the UDP header and the payload: 300 payload bytes give
    // 328.
    be16(f, std::uint16_t(20 + 8 + payload.size()));
    f.insert(f.end(), {0x00, 0x00, 0x40, 0x00, 16, 17, 0x00, 0x00});  // id, DF, TTL 16, UDP, checksum
    put(f, src);
    put(f, dst);
    std::uint32_t sum = 0;
    // Adds the header's ten 16-bit words, with the checksum field still zero as the algorithm
    // requires. The loop after it folds carries back in: 0x2A3B4 becomes 0xA3B4 + 2 = 0xA3B6.
    for (std::size_t i = 0; i < 20; i += 2) sum += (std::uint32_t(f[ip_at + i]) << 8) | f[ip_at + i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // The complement goes back into bytes 10 and 11 of the header, high byte first: 0xA3B6 is
    // stored as 5C 49.
    f[ip_at + 10] = std::uint8_t(~sum >> 8);
    f[ip_at + 11] = std::uint8_t(~sum);
    be16(f, 49152);
    be16(f, dst_port);
    // UDP's length counts its own 8 header bytes as well as the payload, which the udp.length
    // check further down relies on.
    be16(f, std::uint16_t(8 + payload.size()));
    be16(f, 0);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Lays out a classic pcap file: a 24-byte file header, then for each frame a 16-byte record header
// and the frame's bytes.
Bytes pcap_file(const std::vector<Bytes>& frames) {
    Bytes o;
    le32(o, 0xA1B2C3D4);  // microsecond pcap, written little-endian
    le16(o, 2);
    le16(o, 4);
    le32(o, 0);       // time zone
    le32(o, 0);       // accuracy
    le32(o, 65535);   // snap length
    le32(o, 1);       // Ethernet
    // A fixed start time that grows by one second per frame, so the file is the same on each run
    // and its records are in time order.
    std::uint32_t t = 1'765'000'000;
    for (const Bytes& f : frames) {
        le32(o, t++);
        le32(o, 0);
        // Captured length and original length are equal, which tells tshark that no frame was cut
        // short in capture.
        le32(o, std::uint32_t(f.size()));
        le32(o, std::uint32_t(f.size()));
        o.insert(o.end(), f.begin(), f.end());
    }
    return o;
}

// The order here sets both the -e arguments and the columns decode() reads back, so a new field
// needs only a new entry. Results are keyed by name, so a name must not appear twice.
const std::vector<std::string> kFields = {
    "frame.protocols",     "_ws.expert.severity",   "_ws.malformed",        "acn.cid",
    "acn.dmx.source_name", "acn.dmx.priority",      "acn.dmx.seq_number",   "acn.dmx.options",
    "acn.dmx.universe",    "acn.dmx.start_code2",   "acn.dmx.count",        "acn.dmx.data",
    "artnet.header.opcode", "artnet.header.protver", "artnet.output.sequence", "artnet.output.universe",
    "artnet.output.length", "dmx_chan.data_filter", "acn.dmx.reserved", "udp.length", "data.len",
    "artnet.poll.talktome", "artnet.poll.diag_priority", "artnet.poll_reply.ip_address", "artnet.poll_reply.port_nr",
    "artnet.poll_reply.netswitch", "artnet.poll_reply.subswitch", "artnet.poll_reply.short_name",
    "artnet.poll_reply.long_name", "artnet.poll_reply.node_report", "artnet.poll_reply.num_ports",
    "artnet.poll_reply.port_types_1", "artnet.poll_reply.port_types_2", "artnet.poll_reply.swout_1",
    "artnet.poll_reply.swout_2", "artnet.poll_reply.style", "artnet.poll_reply.mac",
    "artnet.poll_reply.bind_ip_address", "artnet.poll_reply.bind_index",
};

using Decoded = std::map<std::string, std::string>;

class Tshark : public testing::Test {
protected:
    // A missing tshark fails the test instead of skipping it, so the cross-check cannot drop out
    // unnoticed. A fatal failure here also keeps gtest from running the test body.
    void SetUp() override {
        if (std::system("command -v tshark > /dev/null 2>&1") != 0) {
            FAIL() << "tshark is not installed; scripts/deps.sh installs it (Debian package tshark)";
        }
        // A writable array, because mkdtemp replaces the XXXXXX in place with the name it created.
        char tmpl[] = "/tmp/plivon-tshark-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // dir_ is still empty when SetUp stopped early, and then there is nothing to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // One map of field -> text per frame, in file order.
    std::vector<Decoded> decode(const std::vector<Bytes>& frames) {
        const std::string pcap = dir_ + "/packets.pcap";
        const Bytes file = pcap_file(frames);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before tshark opens it.
        std::ofstream(pcap, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // HOME and XDG_CONFIG_HOME point into the test's own directory, so a user's Wireshark
        // preferences cannot change the decoding. -n turns off name resolution.
        std::string cmd = "HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + " tshark -n -r " + pcap +
                          " --enable-heuristic acn -o acn.dmx_enable:TRUE -o acn.dmx_display_zeros:TRUE"
                          " -o acn.dmx_display_leading_zeros:TRUE -T fields -E separator=/t -E occurrence=a"
                          " -E aggregator=';'";
        for (const std::string& f : kFields) cmd += " -e " + f;
        cmd += " > " + dir_ + "/out.txt 2> " + dir_ + "/err.txt";
        // system waits for the command to end, so out.txt and err.txt are complete when they are
        // read below.
        const int rc = std::system(cmd.c_str());
        std::ifstream err(dir_ + "/err.txt");
        std::stringstream err_text;
        err_text << err.rdbuf();
        EXPECT_EQ(rc, 0) << "tshark failed: " << err_text.str();

        std::vector<Decoded> rows;
        std::ifstream out(dir_ + "/out.txt");
        for (std::string line; std::getline(out, line);) {
            Decoded row;
            std::size_t start = 0;
            // Cuts the line at tabs, one column per field. When columns run out, start stays at
            // the line's end and the rest become empty: "a", tab, "b" read for three fields gives
            // "a", "b" and "". Thus at() finds each field in each row.
            for (const std::string& f : kFields) {
                const std::size_t tab = line.find('\t', start);
                row[f] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                start = tab == std::string::npos ? line.size() : tab + 1;
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The test's temporary directory, empty until mkdtemp has succeeded.
    std::string dir_;
};

// The DMX grid tshark prints for sACN ("001-020: 00 01 .. | ..") back into slot values.
std::vector<std::uint8_t> sacn_slots(const std::string& grid) {
    std::vector<std::uint8_t> slots;
    std::stringstream lines(grid);
    // decode() has tshark join repeated values with ';', so each piece is one line of the grid.
    for (std::string line; std::getline(lines, line, ';');) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;  // the column header
        std::stringstream values(line.substr(colon + 1));
        for (std::string v; values >> v;) {
            // The bar only divides the columns; the other tokens are hex bytes. "001-020: 00 ff |
            // 10" gives 0, 255, 16.
            if (v != "|") slots.push_back(std::uint8_t(std::stoul(v, nullptr, 16)));
        }
    }
    return slots;
}

// Strips the blanks from the hex dump and groups the 32 digits as 8-4-4-4-12, the UUID form in
// which tshark prints acn.cid.
std::string cid_text(const Cid& cid) {
    std::string hex = test::to_hex(cid);
    std::erase(hex, ' ');
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// An empty column means tshark attached no such item to the frame. The protocol list is searched
// too, since a malformed packet is also named there.
void expect_clean(const Decoded& d, const std::string& what) {
    EXPECT_EQ(d.at("frame.protocols").find("malformed"), std::string::npos) << what;
    EXPECT_EQ(d.at("_ws.malformed"), "") << what;
    EXPECT_EQ(d.at("_ws.expert.severity"), "") << what << ": tshark added expert information";
}

const Ipv4 kHost = *Ipv4::parse("127.0.0.1");
const Cid kCid = make_cid(0x0123456789ABCDEFull);

TEST_F(Tshark, DecodesOurSacnPacketsAsMeant) {
    Frame full;
    full.fill(0xFF);
    // Pairs each built packet with the values tshark should print. They are written out separately
    // because some differ from the arguments: priority 255 goes in and 200 must come out.
    struct Row {
        std::string what;
        E131Datagram packet;
        std::uint16_t universe;
        int priority, sequence, options;
        Frame slots;
        int sync = 0;  // tshark 4.0 names the synchronization address "reserved"
    };
    const std::vector<Row> rows = {
        {"data", build_e131(1, test::pattern_frame(), 1, kCid, 100), 1, 100, 1, 0x00, test::pattern_frame()},
        {"data, priority limited", build_e131(63999, full, 255, kCid, 255), 63999, 200, 255, 0x00, full},
        {"stream terminated", build_e131_terminated(300, kCid), 300, 100, 0, 0x40, Frame{}},
        {"data with a sync address", build_e131(2, full, 9, kCid, 100, 63999), 2, 100, 9, 0x00, full, 63999},
    };
    std::vector<Bytes> frames;
    // Each packet goes to its universe's own multicast group on port 5568, the one registered for
    // ACN.
    for (const Row& r : rows) frames.push_back(ethernet_frame(kHost, sacn_group(r.universe), 5568, r.packet));
    const auto decoded = decode(frames);
    // Fatal, because the loop below indexes decoded by row.
    ASSERT_EQ(decoded.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Decoded& d = decoded[i];
        expect_clean(d, r.what);
        // Checked on its own so that a packet the ACN dissector never took up is told apart from
        // one with wrong fields.
        EXPECT_NE(d.at("frame.protocols").find(":acn"), std::string::npos) << r.what;
        EXPECT_EQ(d.at("acn.cid"), cid_text(kCid)) << r.what;
        EXPECT_EQ(d.at("acn.dmx.source_name"), "Plivon") << r.what;
        EXPECT_EQ(d.at("acn.dmx.universe"), std::to_string(r.universe)) << r.what;
        EXPECT_EQ(d.at("acn.dmx.priority"), std::to_string(r.priority)) << r.what;
        EXPECT_EQ(d.at("acn.dmx.seq_number"), std::to_string(r.sequence)) << r.what;
        // This field is compared in decimal, so the terminated stream's 0x40 is expected as "64".
        EXPECT_EQ(d.at("acn.dmx.options"), std::to_string(r.options)) << r.what;
        EXPECT_EQ(d.at("acn.dmx.start_code2"), "0") << r.what;
        // 513 is the start code plus 512 slots; even the terminated packet carries them all.
        EXPECT_EQ(d.at("acn.dmx.count"), "513") << r.what;
        EXPECT_EQ(sacn_slots(d.at("acn.dmx.data")), Bytes(r.slots.begin(), r.slots.end())) << r.what;
        EXPECT_EQ(d.at("acn.dmx.reserved"), std::to_string(r.sync)) << r.what;
    }
}

// The tshark of Debian 12 (4.0) has no dissector for the E1.31 extended packets (root vector 8):
// its ACN dissector leaves them as plain data. What it can still judge is checked: the frames are
// clean and carry exactly the bytes we built. A tshark that knows them must decode them cleanly.
TEST_F(Tshark, UniverseDiscoveryAndSyncPacketsAreCleanFrames) {
    // A discovery page lists at most 512 universes, so 600 need two packets, 512 and 88.
    std::vector<std::uint16_t> universes(600);
    for (std::size_t i = 0; i < universes.size(); ++i) universes[i] = std::uint16_t(i + 1);
    std::vector<Bytes> packets = build_sacn_discovery(kCid, "Plivon", universes);
    const auto sync = build_sacn_sync(kCid, 7, 63999);
    packets.emplace_back(sync.begin(), sync.end());
    // Indexed by packet: two discovery pages, then the sync packet. A universe count that changes
    // the number of pages needs a matching change here.
    const std::vector<Ipv4> dst = {kSacnDiscoveryGroup, kSacnDiscoveryGroup, sacn_group(63999)};
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < packets.size(); ++i) frames.push_back(ethernet_frame(kHost, dst[i], 5568, packets[i]));
    const auto decoded = decode(frames);
    ASSERT_EQ(decoded.size(), packets.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const Decoded& d = decoded[i];
        const std::string what = "packet " + std::to_string(i);
        expect_clean(d, what);
        EXPECT_EQ(d.at("udp.length"), std::to_string(8 + packets[i].size())) << what;
        // Either outcome is accepted: without an ACN layer the payload must appear as plain data
        // of the right length, otherwise the sender's CID must have been decoded.
        if (d.at("frame.protocols").find(":acn") == std::string::npos) {
            EXPECT_EQ(d.at("frame.protocols"), "eth:ethertype:ip:udp:data") << what;
            EXPECT_EQ(d.at("data.len"), std::to_string(packets[i].size())) << what;
        } else {
            EXPECT_EQ(d.at("acn.cid"), cid_text(kCid)) << what;
        }
    }
}

TEST_F(Tshark, DecodesOurArtDmxPacketsAsMeant) {
    struct Row {
        std::uint16_t universe;
        std::uint8_t sequence;
        Frame slots;
    };
    // Only the first and last slot are set, so a shift by one at either end would show.
    Frame some{};
    some[0] = 255;
    some[511] = 1;
    // Universe 261 is 0x0105 and needs both address bytes, 32767 is the highest 15-bit address and
    // 0 the lowest.
    const std::vector<Row> rows = {{261, 1, test::pattern_frame()}, {32767, 255, some}, {0, 17, Frame{}}};
    std::vector<Bytes> frames;
    for (const Row& r : rows) {
        frames.push_back(ethernet_frame(kHost, *Ipv4::parse("127.255.255.255"), 6454,
                                        build_art_dmx(r.universe, r.sequence, r.slots)));
    }
    const auto decoded = decode(frames);
    ASSERT_EQ(decoded.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Decoded& d = decoded[i];
        const std::string what = "universe " + std::to_string(r.universe);
        expect_clean(d, what);
        EXPECT_NE(d.at("frame.protocols").find(":artnet"), std::string::npos) << what;
        EXPECT_EQ(d.at("artnet.header.opcode"), "0x5000") << what;
        EXPECT_EQ(d.at("artnet.header.protver"), "14") << what;
        EXPECT_EQ(d.at("artnet.output.universe"), std::to_string(r.universe)) << what;
        EXPECT_EQ(d.at("artnet.output.sequence"), std::to_string(r.sequence)) << what;
        EXPECT_EQ(d.at("artnet.output.length"), "512") << what;
        // to_hex separates bytes with blanks and line breaks, while tshark prints one unbroken
        // run, so both are removed before comparing.
        std::string slots = test::to_hex(r.slots);
        std::erase(slots, ' ');
        std::erase(slots, '\n');
        EXPECT_EQ(d.at("dmx_chan.data_filter"), slots) << what;
    }
}

TEST_F(Tshark, DecodesOurArtPollAndArtPollReplyAsMeant) {
    const NodeIdentity node{*Ipv4::parse("127.0.0.1"), MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "Plivon",
                            "Plivon DMX router on host", "Plivon ok"};
    // 0x0121 and 0x0123 share net 1 and subnet 2 and differ in the last digit, so one reply
    // carries both ports: netswitch 0x01, subswitch 0x02, swout 0x01 and 0x03. The 3 comes back as
    // "[3]" in the node report.
    const auto replies = build_art_poll_replies(node, {0x0121, 0x0123}, 3);
    ASSERT_EQ(replies.size(), 1u);
    const auto decoded = decode({ethernet_frame(kHost, *Ipv4::parse("127.255.255.255"), 6454, build_art_poll()),
                                 ethernet_frame(kHost, *Ipv4::parse("127.0.0.2"), 6454, replies[0])});
    ASSERT_EQ(decoded.size(), 2u);

    const Decoded& poll = decoded[0];
    expect_clean(poll, "ArtPoll");
    EXPECT_EQ(poll.at("artnet.header.opcode"), "0x2000");
    EXPECT_EQ(poll.at("artnet.header.protver"), "14");
    EXPECT_EQ(poll.at("artnet.poll.talktome"), "0x00");
    EXPECT_EQ(poll.at("artnet.poll.diag_priority"), "0");

    const Decoded& reply = decoded[1];
    expect_clean(reply, "ArtPollReply");
    const std::map<std::string, std::string> expected = {
        {"artnet.header.opcode", "0x2100"},
        {"artnet.poll_reply.ip_address", "127.0.0.1"},
        {"artnet.poll_reply.port_nr", "6454"},
        {"artnet.poll_reply.netswitch", "0x01"},
        {"artnet.poll_reply.subswitch", "0x02"},
        {"artnet.poll_reply.short_name", "Plivon"},
        {"artnet.poll_reply.long_name", "Plivon DMX router on host"},
        {"artnet.poll_reply.node_report", "#0001 [3] Plivon ok"},
        {"artnet.poll_reply.num_ports", "2"},
        {"artnet.poll_reply.port_types_1", "0x80"},
        {"artnet.poll_reply.port_types_2", "0x80"},
        {"artnet.poll_reply.swout_1", "0x01"},
        {"artnet.poll_reply.swout_2", "0x03"},
        {"artnet.poll_reply.style", "0x00"},
        {"artnet.poll_reply.mac", "02:11:22:33:44:55"},
        {"artnet.poll_reply.bind_ip_address", "127.0.0.1"},
        {"artnet.poll_reply.bind_index", "0x01"},
    };
    // Looping over a map puts the field's name in each failure message, and one wrong field does
    // not hide the others.
    for (const auto& [field, text] : expected) EXPECT_EQ(reply.at(field), text) << field;
}

TEST_F(Tshark, FlagsACutPacketSoTheCleanChecksMeanSomething) {
    const E131Datagram p = build_e131(1, Frame{}, 1, kCid, 100);
    // ethernet_frame computes the IP and UDP lengths from the 300 bytes it gets, so those layers
    // stay consistent. Only the lengths inside the E1.31 packet promise more than is there, and
    // that is what tshark must flag.
    const auto decoded = decode({ethernet_frame(kHost, sacn_group(1), 5568, std::span(p).first(300))});
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_NE(decoded[0].at("_ws.malformed"), "");
}

}  // namespace
}  // namespace plivon
