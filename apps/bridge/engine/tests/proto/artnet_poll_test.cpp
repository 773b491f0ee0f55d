/*
 * Tests how Art-Net discovery packets, the ArtPoll and the ArtPollReply, are built and parsed.
 * Each builder is first compared with bytes written out by hand, and its packets then serve as the
 * valid starting point that the refusal tables damage one way at a time. The refusal tables
 * compare the parser's exact error text, with an empty string standing for acceptance. One reply
 * is also assembled by hand from byte offsets, so the parser is not tested only against its own
 * builder. A change of layout therefore has to be made in the expected bytes and in the offsets
 * used by the later tests.
 */
#include "proto/artnet_poll.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hex.hpp"

namespace plivon {
namespace {

using test::hex;
using test::to_hex;

// Both sides are turned into hex text, so a mismatch shows up as readable bytes.
TEST(ArtPollBuild, PacketMatchesTheWireLayoutByteForByte) {
    const auto p = build_art_poll();
    EXPECT_EQ(to_hex(p), to_hex(hex("41 72 74 2d 4e 65 74 00"  // "Art-Net\0"
                                    "00 20"                    // OpPoll, little-endian
                                    "00 0e"                    // protocol revision 14
                                    "00 00"                    // flags, diagnostics priority
                                    "00 00 00 00"              // target range (not targeted)
                                    "00 00 00 ff")));          // EstaMan, Oem: no OEM code
    // The poll built here must also pass the parser. Its flags byte is zero, so it reads back as
    // not targeted.
    const auto back = parse_art_poll(p);
    ASSERT_TRUE(back) << back.error();
    EXPECT_FALSE(back->targeted);
}

// Writes the flags at byte 12, the top of the range at 14 and the bottom at 16, high byte first: a
// top of 0x8000 becomes 80 00. Note the argument order, top before bottom. The copy is a vector so
// that rows can change its length.
std::vector<std::uint8_t> poll_bytes(std::uint8_t flags, std::uint16_t top, std::uint16_t bottom) {
    auto p = build_art_poll();
    std::vector<std::uint8_t> d(p.begin(), p.end());
    d[12] = flags;
    d[14] = std::uint8_t(top >> 8);
    d[15] = std::uint8_t(top);
    d[16] = std::uint8_t(bottom >> 8);
    d[17] = std::uint8_t(bottom);
    return d;
}

// The mutation gets the packet by reference and may edit it, resize it or replace it altogether.
struct PollRow {
    std::string what;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    std::string error;  // empty: accepted
};

// Lengths from 14 to 64 bytes are accepted, so both older, shorter polls and later, longer ones
// pass. The opcode is little-endian, which is why changing byte 9 alone turns a poll into a reply.
TEST(ArtPollParse, RefusesShortLongAndLyingPolls) {
    // Flag 0x20 marks a targeted poll, and only then is the range needed and checked. At 16 bytes
    // the bottom address is cut off, so that poll is refused. Errors print the range as
    // bottom..top, so poll_bytes(0x20, 3, 9) is reported as 9..3; the same range with flags 0x02
    // is ignored and the poll accepted.
    const std::vector<PollRow> rows = {
        {"full", [](auto&) {}, ""},
        {"14 bytes: an older revision's poll", [](auto& d) { d.resize(14); }, ""},
        {"13 bytes", [](auto& d) { d.resize(13); }, "ArtPoll of 13 bytes, shorter than 14"},
        {"a later revision's longer poll", [](auto& d) { d.resize(40); }, ""},
        {"65 bytes", [](auto& d) { d.resize(65); }, "ArtPoll of 65 bytes, longer than 64"},
        {"ArtPollReply opcode", [](auto& d) { d[9] = 0x21; }, "not an ArtPoll"},
        {"ID without its zero", [](auto& d) { d[7] = 'X'; }, "not an ArtPoll"},
        {"targeted, 16 bytes", [](auto& d) { d[12] = 0x20; d.resize(16); },
         "targeted ArtPoll of 16 bytes, without its range"},
        {"targeted, range upside down", [](auto& d) { d = poll_bytes(0x20, 3, 9); },
         "targeted ArtPoll with range 9..3, not a range of 15-bit port-addresses"},
        {"targeted, top beyond 15 bits", [](auto& d) { d = poll_bytes(0x20, 0x8000, 0); },
         "targeted ArtPoll with range 0..32768, not a range of 15-bit port-addresses"},
        {"not targeted: the range is not read", [](auto& d) { d = poll_bytes(0x02, 3, 9); }, ""},
    };
    for (const PollRow& row : rows) {
        // Every row starts from a new valid packet, so one row's damage cannot reach the next.
        auto d = poll_bytes(0, 0, 0);
        row.mutate(d);
        const auto p = parse_art_poll(d);
        // An accepted poll is turned into the empty string, so one comparison covers both accepted
        // and refused rows.
        EXPECT_EQ(p ? std::string() : p.error(), row.error) << row.what;
    }
}

// The range is 0x11 to 0x13 with both ends included. Address 0x111 shares its low byte with 0x11
// and must still be left out, which shows that the whole address is compared.
TEST(ArtPollParse, TargetedPollCoversOnlyItsRange) {
    const auto p = parse_art_poll(poll_bytes(0x20, 0x0013, 0x0011));
    ASSERT_TRUE(p) << p.error();
    for (const auto& [address, covered] : std::vector<std::pair<std::uint16_t, bool>>{
             {0x10, false}, {0x11, true}, {0x13, true}, {0x14, false}, {0x111, false}})
        EXPECT_EQ(p->covers(address), covered) << address;
    // The same range without the targeted flag has no effect, and the poll covers even the highest
    // address.
    const auto all = parse_art_poll(poll_bytes(0, 0x13, 0x11));
    EXPECT_TRUE(all->covers(0x7FFF));
}

// The identity shared by the reply tests. The expected bytes below spell out this address, MAC,
// names and status text, so a change here has to be repeated there.
NodeIdentity node() {
    return NodeIdentity{Ipv4{{10, 0, 0, 7}}, MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "Plivon",
                        "Plivon DMX router", "ok"};
}

TEST(ArtPollReplyBuild, PacketMatchesTheWireLayoutByteForByte) {
    // Universe 0x0123 splits into Net 1, Sub-Net 2 and port 3. The universes are passed in
    // descending order and must come out ascending, as 01 03 in SwOut. The last argument, 7,
    // appears in brackets in the report text.
    const auto replies = build_art_poll_replies(node(), {0x0123, 0x0121}, 7);
    ASSERT_EQ(replies.size(), 1u);
    using Bytes = std::vector<std::uint8_t>;
    const auto zeros = [](std::size_t n) { return Bytes(n, 0); };
    // Pads the text with zeros to the fixed width of its field.
    const auto name = [](const std::string& text, std::size_t size) {
        Bytes b(text.begin(), text.end());
        b.resize(size, 0);
        return b;
    };
    Bytes expected = hex(
        "41 72 74 2d 4e 65 74 00"  // "Art-Net\0"
        "00 21"                    // OpPollReply
        "0a 00 00 07"              // IP address
        "36 19"                    // port 6454, little-endian
        "00 01"                    // VersInfo
        "01 02"                    // NetSwitch 1, SubSwitch 2
        "00 ff 00"                 // Oem, UbeaVersion
        "d0"                       // Status1
        "00 00");                  // EstaMan
    // The head above is 26 bytes, and text fields of 18, 64 and 64 bytes put NumPorts at byte 172.
    // From there SwIn falls at 186, SwOut at 190 and BindIndex at 211, the offsets the parse tests
    // write to.
    for (const Bytes& part : {name("Plivon", 18), name("Plivon DMX router", 64), name("#0001 [7] ok", 64),
                              hex("00 02"              // NumPorts
                                  "80 80 00 00"        // PortTypes: two outputs of DMX512 from Art-Net
                                  "00 00 00 00"        // GoodInput
                                  "00 00 00 00"        // GoodOutputA
                                  "00 00 00 00"        // SwIn
                                  "01 03 00 00"        // SwOut
                                  "00 00 00 00 00 00"  // AcnPriority, SwMacro, SwRemote, spare
                                  "00"                 // Style: StNode
                                  "02 11 22 33 44 55"  // MAC
                                  "0a 00 00 07"        // BindIp
                                  "01"                 // BindIndex
                                  "08"                 // Status2: 15-bit port-addresses
                                  "80 80 00 00"        // GoodOutputB: no RDM
                                  "00"),               // Status3
                              zeros(6 + 15)})          // DefaultRespUID, User, RefreshRate, queue policy, filler
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(to_hex(replies[0]), to_hex(expected));
}

// A reply has room for four ports and a single Net and Sub-Net, so universes share one only if
// they differ in just the low four bits: 15 and 16 need two replies. Universes are sorted and
// repeats dropped, so 3, 1, 2, 1 gives 1, 2, 3. An address above 15 bits is left out, and with
// nothing left there is no reply.
TEST(ArtPollReplyBuild, GroupsUpToFourPortsSharingNetAndSubNetUnderBindIndexes) {
    struct Row {
        std::vector<std::uint16_t> universes;
        std::vector<std::vector<std::uint16_t>> replies;  // each reply's outputs as read back
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{5}, {{5}}},
        {{3, 1, 2, 1}, {{1, 2, 3}}},
        {{0, 1, 2, 3, 4}, {{0, 1, 2, 3}, {4}}},
        {{15, 16}, {{15}, {16}}},
        {{0x7FFF, 0x0100, 0x0101}, {{0x0100, 0x0101}, {0x7FFF}}},
        {{0x8000}, {}},
    };
    for (const Row& row : rows) {
        const auto replies = build_art_poll_replies(node(), row.universes);
        // Fatal, because the loop below uses the same index for the expected replies.
        ASSERT_EQ(replies.size(), row.replies.size()) << ::testing::PrintToString(row.universes);
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const auto r = parse_art_poll_reply(replies[i]);
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->outputs, row.replies[i]) << ::testing::PrintToString(row.universes);
            // The builder announces outputs only.
            EXPECT_TRUE(r->inputs.empty());
            // Bind indexes count from 1, so the first reply carries 1 and not 0.
            EXPECT_EQ(r->bind_index, i + 1);
            EXPECT_EQ(r->address, (Ipv4{{10, 0, 0, 7}}));
            EXPECT_EQ(r->short_name, "Plivon");
        }
    }
}

// The name fields are 18 and 64 bytes wide, which leaves 17 and 63 characters before the final
// zero.
TEST(ArtPollReplyBuild, NamesAreCutToLeaveTheirTerminatingZero) {
    NodeIdentity n = node();
    n.short_name = std::string(30, 'S');
    n.long_name = std::string(90, 'L');
    const auto r = parse_art_poll_reply(build_art_poll_replies(n, {1})[0]);
    EXPECT_EQ(r->short_name, std::string(17, 'S'));
    EXPECT_EQ(r->long_name, std::string(63, 'L'));
}

// Works like PollRow: an empty error means the reply must be accepted.
struct ReplyRow {
    std::string what;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    std::string error;
};

// A reply of 207 bytes stops right after the MAC and is accepted without the later fields. The
// port count is 16 bits, high byte first: bytes 1 and 0 mean 256, which a parser looking only at
// byte 173 would take for 0.
TEST(ArtPollReplyParse, RefusesShortLongAndLyingReplies) {
    const std::vector<ReplyRow> rows = {
        {"full", [](auto&) {}, ""},
        {"207 bytes: an old reply ending after the MAC", [](auto& d) { d.resize(207); }, ""},
        {"206 bytes", [](auto& d) { d.resize(206); }, "ArtPollReply of 206 bytes, shorter than 207"},
        {"513 bytes", [](auto& d) { d.resize(513); }, "ArtPollReply of 513 bytes, longer than 512"},
        {"five ports", [](auto& d) { d[173] = 5; }, "ArtPollReply claiming 5 ports, more than 4"},
        {"256 ports", [](auto& d) { d[172] = 1; d[173] = 0; }, "ArtPollReply claiming 256 ports, more than 4"},
        {"ArtPoll opcode", [](auto& d) { d[9] = 0x20; }, "not an ArtPollReply"},
    };
    // Universes 1 and 2 share Net and Sub-Net, so there is a single reply, and each row damages
    // its own copy of it.
    const auto built = build_art_poll_replies(node(), {1, 2});
    for (const ReplyRow& row : rows) {
        std::vector<std::uint8_t> d(built[0].begin(), built[0].end());
        row.mutate(d);
        const auto r = parse_art_poll_reply(d);
        EXPECT_EQ(r ? std::string() : r.error(), row.error) << row.what;
    }
}

TEST(ArtPollReplyParse, ReadsAnotherNodesPortsAndKeepsNamesPrintable) {
    auto d = std::vector<std::uint8_t>(kArtPollReplySize, 0);
    const auto header = hex("41 72 74 2d 4e 65 74 00 00 21 c0 a8 01 14 36 19");
    std::copy(header.begin(), header.end(), d.begin());
    // With the unused bits dropped, 0x83 gives Net 3 and 0x15 gives Sub-Net 5, so every port
    // address of this node starts from 0x0350.
    d[18] = 0x83;  // Net with its unused top bit set
    d[19] = 0x15;  // Sub-Net with unused high bits set
    const std::string name = "Node\xff\x01";
    std::copy(name.begin(), name.end(), d.begin() + 26);
    // The fourth port lies beyond this count and must not be listed.
    d[173] = 3;
    d[174] = 0x80;  // output
    d[175] = 0xC0;  // output and input
    d[176] = 0x40;  // input
    d[186 + 1] = 0x07;
    d[186 + 2] = 0x18;  // SwIn with high bits: only the low four count
    d[190 + 0] = 0x02;
    d[190 + 1] = 0x0A;
    d[211] = 3;
    const auto r = parse_art_poll_reply(d);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->address, (Ipv4{{192, 168, 1, 20}}));
    // The bytes 0xff and 0x01 are not printable, and each is replaced by one question mark.
    EXPECT_EQ(r->short_name, "Node??");
    // Ports 0 and 1 are outputs with SwOut 2 and 0xA, giving 0x0352 and 0x035A. Ports 1 and 2 are
    // inputs with SwIn 7 and 8, giving 0x0357 and 0x0358. Port 1 is both, so it appears in each
    // list with a different address.
    EXPECT_EQ(r->outputs, (std::vector<std::uint16_t>{0x0352, 0x035A}));
    EXPECT_EQ(r->inputs, (std::vector<std::uint16_t>{0x0357, 0x0358}));
    EXPECT_EQ(r->bind_index, 3);
}

TEST(ArtNetOpcode, ReadsOnlyDatagramsWithTheHeader) {
    EXPECT_EQ(art_net_opcode(build_art_poll()), kOpPoll);
    // Nine bytes hold the ID but only half of the opcode. The next datagram is long enough, but
    // its ID does not end in zero.
    EXPECT_EQ(art_net_opcode(hex("41 72 74 2d 4e 65 74 00 00")), std::nullopt);
    EXPECT_EQ(art_net_opcode(hex("41 72 74 2d 4e 65 74 01 00 20")), std::nullopt);
}

}  // namespace
}  // namespace plivon
