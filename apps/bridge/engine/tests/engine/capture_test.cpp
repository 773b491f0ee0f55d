// Captures: the datagram handlers driven directly, slot assignment, the capture key, and a few
// real capture threads receiving on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/capture.hpp"
#include "engine/port_receiver.hpp"
#include "engine_test_support.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

// The identity the sACN builders use unless a test passes another. Discovery checks compare
// against it, and it must differ from the engine's own identity in the echo test, where that
// difference decides whether a packet counts as input.
const Cid kSenderCid = make_cid(0x0102030405060708ull);

// Each packet a sender sends carries the next sequence number; receivers drop one that is not.
std::uint8_t next_sequence() {
    // One counter serves every universe and test in the process. The increment comes first, so the
    // first packet carries 1, and the 8-bit value wraps from 255 to 0. Datagrams for one universe
    // should therefore be delivered in the order they were built.
    static std::uint8_t sequence = 0;
    return ++sequence;
}

// Builds a valid data packet first and then patches single bytes, so a test can put values on the
// wire that the builder itself would not send.
std::vector<std::uint8_t> sacn_data(std::uint16_t universe, const Frame& frame, std::uint8_t priority = 100,
                                    std::uint8_t start_code = 0, const Cid& cid = kSenderCid) {
    // The priority of 100 given here is only a placeholder, since byte 108 is overwritten below.
    auto d = build_e131(universe, frame, next_sequence(), cid, 100);
    d[108] = priority;  // as a sender may put it on the wire, above the 200 we would send
    // Byte 125 is the DMX start code, directly before the first channel at byte 126. Zero marks
    // ordinary level data; other values are alternate start codes.
    d[125] = start_code;
    return {d.begin(), d.end()};
}

// Takes its number from the same counter as the data packets, so a termination placed between two
// of them keeps the sequence in order.
std::vector<std::uint8_t> sacn_terminated(std::uint16_t universe, const Cid& cid = kSenderCid) {
    auto d = build_e131_terminated(universe, cid, next_sequence());
    return {d.begin(), d.end()};
}

std::vector<std::uint8_t> art_dmx(std::uint16_t universe, const Frame& frame) {
    auto d = build_art_dmx(universe, 1, frame);
    return {d.begin(), d.end()};
}

// A well-formed Art-Net packet that is not DMX: the opcode 0x2000 is stored low byte first, the
// protocol version 14 high byte first. It shows that the handler selects by opcode and not just by
// the Art-Net identifier.
std::vector<std::uint8_t> art_poll() {
    std::vector<std::uint8_t> d = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0};
    return d;
}

// An MA-Net3 DMX datagram for `slot`: a full-frame block, or a channel list of (V, level) entries.
std::vector<std::uint8_t> manet3_header(std::size_t payload_size) {
    // Bytes not set here stay zero. The payload length goes low byte first into bytes 38 and 39:
    // the 594 bytes of a block payload (8 + 4 + 582) become 0x52, 0x02. Callers must finish the
    // payload before asking for the header, because the length is fixed here.
    std::vector<std::uint8_t> d(40, 0);
    d[0] = 'B';
    d[1] = 'S';
    d[36] = 11;
    d[38] = static_cast<std::uint8_t>(payload_size & 0xFF);
    d[39] = static_cast<std::uint8_t>(payload_size >> 8);
    return d;
}

// The slot is named by one set bit in bytes 4 to 7, low byte first. Slot 31 gives the mask
// 0x80000000 and so 0x80 in byte 7. The unsigned 1u keeps that top shift well defined.
std::vector<std::uint8_t> manet3_payload_start(unsigned slot) {
    std::vector<std::uint8_t> p(8, 0);
    const std::uint32_t mask = 1u << slot;
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<std::uint8_t>(mask >> (8 * i));
    return p;
}

std::vector<std::uint8_t> manet3_block(unsigned slot, const Frame& frame) {
    auto p = manet3_payload_start(slot);
    p.insert(p.end(), {0x44, 0x02, 0x00, 0x00});
    std::vector<std::uint8_t> block(6 + 32 * 18, 0);
    // Channels lie in 32 rows of 18 bytes after a 6-byte lead, with 16 levels per row and two
    // bytes left zero. Index 15 lands at offset 21, index 16 skips to 24, and index 511 lands at 6
    // + 18 * 31 + 15 = 579, so a reader that ignores the row gaps shifts everything after the
    // first 16 channels.
    for (std::size_t j = 0; j < 512; ++j) block[6 + 18 * (j / 16) + j % 16] = frame[j];
    p.insert(p.end(), block.begin(), block.end());
    auto d = manet3_header(p.size());
    d.insert(d.end(), p.begin(), p.end());
    return d;
}

// Entries start at payload byte 24, three bytes each: V low byte first, then the level. V is twice
// the channel number, so V=2 is channel 1 and V=6 is channel 3. The entry count is a single byte
// at offset 20, so a list must stay at 255 entries or fewer.
std::vector<std::uint8_t> manet3_list(unsigned slot, std::vector<std::pair<std::uint16_t, std::uint8_t>> entries) {
    auto p = manet3_payload_start(slot);
    p.resize(24, 0);
    p[20] = static_cast<std::uint8_t>(entries.size());
    for (auto [v, level] : entries) p.insert(p.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), level});
    auto d = manet3_header(p.size());
    d.insert(d.end(), p.begin(), p.end());
    return d;
}

// A datagram sent to the port's own address from another host.
Arrival unicast_arrival(std::size_t length) {
    // Equal destination and local addresses are what make this a unicast arrival. The interface
    // index keeps its default, which suits the subscriptions of Port because they name no
    // interface either. The length must be the datagram's real size, as the byte statistics are
    // checked against it.
    Arrival a;
    a.length = length;
    a.from = UdpEndpoint{*Ipv4::parse("10.0.0.9"), 6454};
    a.dst = a.local = *Ipv4::parse("10.0.0.1");
    return a;
}

// Sources of one port, as their receiver hands them datagrams.
struct Port {
    // The state that the delivery function works on, kept in one place: subscriptions, traffic
    // counters and the engine's own output are passed to each call, so successive deliveries build
    // on each other.
    Subscribers subs;
    InputStats stats;
    OwnOutput own;
    std::pair<Sender<Discovered>, Receiver<Discovered>> channel = make_channel<Discovered>();
    std::vector<Discovered> found;

    // The returned pointer shares the subscription with the port's list, so a test can change its
    // slots or read its table after adding it. With no taps mapped, the first unknown universe
    // takes slot 0.
    std::shared_ptr<Subscription> add(std::uint32_t source) {
        auto s = std::make_shared<Subscription>();
        s->source = source;
        s->table = std::make_shared<SourceCells>(source);
        subs.push_back(s);
        return s;
    }
    void deliver_to(CaptureProtocol protocol, const std::vector<std::uint8_t>& d, std::uint64_t now,
                    const Arrival& a) {
        // Discoveries come out through the channel. Emptying it right after each delivery lets a
        // test inspect found at once, in the order the reports were made.
        deliver(protocol, d, a, now, subs, own, stats, channel.first);
        while (auto f = channel.second.try_recv()) found.push_back(*f);
    }
    void sacn(const std::vector<std::uint8_t>& d, std::uint64_t now) {
        deliver_to(CaptureProtocol::sacn, d, now, unicast_arrival(d.size()));
    }
    void artnet(const std::vector<std::uint8_t>& d, std::uint64_t now) {
        deliver_to(CaptureProtocol::art_net, d, now, unicast_arrival(d.size()));
    }
    void manet3(const std::vector<std::uint8_t>& d, std::uint64_t now) {
        deliver_to(CaptureProtocol::manet3, d, now, unicast_arrival(d.size()));
    }
};

// One source alone on its port.
struct Feed : Port {
    // The order of these members matters: add needs the Port base, which is built first, and the
    // two references below need sub. They refer into the subscription itself, so assigning to
    // slots replaces the mapping that the next delivery uses.
    std::shared_ptr<Subscription> sub = add(1);
    SourceCells& table = *sub->table;
    UniverseSlots& slots = sub->slots;
};

TEST(SourceCells, StartsEmptyAndPublishesWholeFrames) {
    SourceCells table(4);
    EXPECT_EQ(table.source(), 4u);
    // The first and last valid slot, to cover both ends of the table.
    for (unsigned slot : {0u, 31u}) {
        EXPECT_EQ(newest(table, slot), Frame{});
        EXPECT_EQ(table.stamp(slot), 0u);
        EXPECT_EQ(table.priority(slot), 100);
        EXPECT_FALSE(table.terminated(slot));
    }
    // Stamp 0 stands for a slot that was never written, so a write at time 0 is recorded as 1. The
    // writer's stamp moves at once, while the reader's taken stamp follows only after a take.
    table.write_full(3, frame_of(9), 0);
    EXPECT_EQ(table.stamp(3), 1u) << "a write at time 0 must not read as never";
    EXPECT_EQ(table.taken_stamp(3), 0u) << "the reader sees nothing before it takes";
    EXPECT_EQ(newest(table, 3), frame_of(9));
    EXPECT_EQ(table.taken_stamp(3), 1u);

    // Slot 32 is one past the end. The write has to be ignored, and reading that slot must still
    // give stamp 0 and an empty frame.
    table.write_full(32, frame_of(1), 50);
    EXPECT_EQ(table.stamp(32), 0u);
    EXPECT_EQ(newest(table, 32), Frame{});
}

TEST(SourceCells, TheReaderKeepsTheFrameItTookWhateverTheWriterDoes) {
    SourceCells table(1);
    table.write_full(0, frame_of(1), 10);
    table.take_newest();
    // A reference and not a copy: the later comparison only proves something because it looks at
    // the table's own buffer. It has to be checked before the next take, which may move the reader
    // to another buffer.
    const Frame& taken = table.frame(0);
    // Enough writes to have cycled through every buffer of the slot.
    for (std::uint8_t v = 2; v < 9; ++v) table.write_full(0, frame_of(v), 10 + v);
    EXPECT_EQ(taken, frame_of(1));
    EXPECT_EQ(table.newest_written(0), frame_of(8));
    EXPECT_EQ(newest(table, 0), frame_of(8)) << "the next take gets the newest, skipping the ones between";
    EXPECT_EQ(newest(table, 0), frame_of(8)) << "a take with nothing new keeps it";
}

// Frame number i in its first two channels and a pattern of i in all the others.
Frame numbered(unsigned i) {
    // Makes every frame recognisable from its own content: the reader gets i back as f[0] * 256 +
    // f[1] and can rebuild the rest. For i = 300 the first two channels are 1 and 44, and index 2
    // holds (2100 + 2) mod 256 = 54. Mixing two frames would break the pattern.
    Frame f;
    f[0] = static_cast<std::uint8_t>(i >> 8);
    f[1] = static_cast<std::uint8_t>(i);
    for (unsigned c = 2; c < f.size(); ++c) f[c] = static_cast<std::uint8_t>(i * 7 + c);
    return f;
}

// The writer stores frame i with stamp i while the reader keeps taking. The reader rebuilds the
// expected frame from the number it finds, so a torn frame, a stamp ahead of its frame or a step
// backwards in time shows up without any locking in the test.
TEST(SourceCells, AWriterAndTheReaderOnTwoThreadsNeverTearAFrame) {
    SourceCells table(1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Counting starts at 1 so that 0 can mean nothing written, and 20000 still fits the two
        // number channels.
        for (unsigned i = 1; i <= 20000; ++i) table.write_full(0, numbered(i), i);
        done = true;
    });
    std::uint64_t last_stamp = 0;
    unsigned last_frame = 0;
    while (!done.load()) {
        table.take_newest();
        const Frame& f = table.frame(0);
        const unsigned i = f[0] * 256u + f[1];
        if (i == 0 && f == Frame{}) continue;  // nothing written yet
        ASSERT_EQ(f, numbered(i)) << "a torn frame";
        const std::uint64_t stamp = table.taken_stamp(0);
        // At least and not equal: the stamp may lag behind the frame taken with it, but must not
        // be ahead, or old levels would pass for fresher ones.
        ASSERT_GE(i, stamp) << "the frame taken is older than the stamp read with it";
        ASSERT_GE(stamp, last_stamp);
        ASSERT_GE(i, last_frame) << "an older frame came back";
        last_stamp = stamp;
        last_frame = i;
    }
    writer.join();
}

TEST(UniverseSlots, UnknownUniversesTakeTheSlotsAfterTheHighestMappedOne) {
    // The highest mapped slot is 5, so new universes start at 6 and the gap from 1 to 4 stays
    // unused. Universes 106 to 131 then fill slots 6 to 31.
    UniverseSlots slots({{1, 0}, {7, 5}});
    EXPECT_EQ(slots.find_or_assign(7)->slot, 5u);
    EXPECT_FALSE(slots.find_or_assign(7)->assigned_now);
    for (unsigned expected = 6; expected < 32; ++expected) {
        auto got = slots.find_or_assign(static_cast<std::uint16_t>(100 + expected));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->slot, expected);
        EXPECT_TRUE(got->assigned_now);
    }
    // A full source answers with no value and does not fall back to the free slots below the
    // highest tap, so callers must test the result before using it.
    EXPECT_FALSE(slots.find_or_assign(999)) << "a full source drops new universes";
    EXPECT_EQ(slots.find_or_assign(1)->slot, 0u) << "known universes still land";
}

TEST(UniverseSlots, UniversesKeepTheirSlotsWhateverTheOrderTheyCameIn) {
    UniverseSlots slots({{50, 0}, {10, 1}});
    // Below, between and above the taps, and in no order: each takes the next slot.
    const std::pair<std::uint16_t, unsigned> found[] = {{30, 2}, {5, 3}, {70, 4}, {20, 5}, {60, 6}, {1, 7}};
    for (const auto& [wire, slot] : found) {
        const auto got = slots.find_or_assign(wire);
        ASSERT_TRUE(got) << wire;
        EXPECT_EQ(got->slot, slot) << wire;
        EXPECT_TRUE(got->assigned_now) << wire;
    }
    // The same universes again in ascending order, now all known. Each must give the slot it had
    // before, which would fail if adding a lower universe later had moved the existing
    // assignments.
    const std::pair<std::uint16_t, unsigned> known[] = {{1, 7},  {5, 3},  {10, 1}, {20, 5},
                                                        {30, 2}, {50, 0}, {60, 6}, {70, 4}};
    for (const auto& [wire, slot] : known) {
        const auto got = slots.find_or_assign(wire);
        ASSERT_TRUE(got) << wire;
        EXPECT_EQ(got->slot, slot) << wire;
        EXPECT_FALSE(got->assigned_now) << wire;
    }
}

TEST(UniverseSlots, LaterTapOfTheSameWireUniverseWins) {
    // Both taps name universe 3, and lookup has to settle on slot 4. The next unknown universe
    // then takes 5, one above the highest mapped slot.
    UniverseSlots slots({{3, 2}, {3, 4}});
    EXPECT_EQ(slots.find_or_assign(3)->slot, 4u);
    EXPECT_EQ(slots.find_or_assign(9)->slot, 5u);
}

TEST(SacnCapture, FirstPacketOfAUniverseIsDiscoveredOnceAndStored) {
    Feed feed;
    // Universe 1 is already tapped, so its packet brings no discovery. Universe 9 is unknown and
    // takes slot 1; the termination and the second data packet that follow must not report it
    // again.
    feed.slots = UniverseSlots({{1, 0}});
    feed.sacn(sacn_data(1, frame_of(10)), 100);
    feed.sacn(sacn_data(9, frame_of(20), 250), 110);
    feed.sacn(sacn_terminated(9), 120);
    feed.sacn(sacn_data(9, frame_of(21), 120), 130);

    ASSERT_EQ(feed.found.size(), 1u);
    // In order: source 1, wire universe 9, local slot 1, the sender's identity and the priority of
    // the first packet. The later priority of 120 reaches the table but not this report.
    EXPECT_EQ(feed.found[0], (Discovered{1, 9, 1, kSenderCid, 250}));
    EXPECT_EQ(newest(feed.table, 0), frame_of(10));
    EXPECT_EQ(newest(feed.table, 1), frame_of(21));
    EXPECT_EQ(feed.table.priority(1), 120);
    EXPECT_EQ(feed.stats.packets, 4u);
    // Three data packets and one termination arrived. Terminations count as traffic like data
    // does.
    EXPECT_EQ(feed.stats.bytes, 3 * kE131Size + sacn_terminated(9).size());
    EXPECT_EQ(feed.stats.last_ms, 130u);
}

TEST(SacnCapture, PriorityAboveTwoHundredIsStoredAsTwoHundred) {
    Feed feed;
    feed.sacn(sacn_data(5, frame_of(1), 250), 10);
    EXPECT_EQ(feed.table.priority(0), 200);
    ASSERT_EQ(feed.found.size(), 1u);
    // The report keeps the 250 seen on the wire, while the table holds the value limited to 200.
    EXPECT_EQ(feed.found[0].priority, 250);
}

TEST(SacnCapture, TerminationLeavesFrameAndStampAndTheNextDataClearsIt) {
    Feed feed;
    feed.sacn(sacn_data(1, frame_of(50)), 100);
    // A termination only raises a flag. The stamp stays at 100, the time of the last data, so a
    // sender's goodbye does not make old levels look fresh.
    feed.sacn(sacn_terminated(1), 200);
    EXPECT_TRUE(feed.table.terminated(0));
    EXPECT_EQ(feed.table.stamp(0), 100u);
    EXPECT_EQ(newest(feed.table, 0), frame_of(50));
    feed.sacn(sacn_data(1, frame_of(60)), 300);
    EXPECT_FALSE(feed.table.terminated(0));
    EXPECT_EQ(feed.table.stamp(0), 300u);
}

TEST(SacnCapture, ForeignAndMalformedDatagramsAreNeitherCountedNorStored) {
    Feed feed;
    feed.sacn(sacn_data(1, frame_of(5), 100, 0x17), 10);  // text packet (an alternate start code)
    auto short_packet = sacn_data(1, frame_of(5));
    // Cut to 125 bytes, the packet ends just before the start code at offset 125, so it has
    // neither a start code nor levels.
    short_packet.resize(125);
    feed.sacn(short_packet, 20);
    // An Art-Net packet handed to the sACN handler: whatever else arrives on the port has to be
    // ignored without touching the counters.
    feed.sacn(art_dmx(1, frame_of(5)), 30);
    EXPECT_EQ(feed.stats.packets, 0u);
    EXPECT_EQ(feed.stats.last_ms, 0u);
    EXPECT_EQ(feed.table.stamp(0), 0u);
    EXPECT_TRUE(feed.found.empty());
}

TEST(SacnCapture, ThirtyThirdUniverseIsCountedButDropped) {
    Feed feed;
    // Universes 1 to 32 fill slots 0 to 31. The 33rd finds no slot, so it adds to the packet count
    // but is neither reported nor allowed to overwrite slot 31.
    for (std::uint16_t u = 1; u <= 33; ++u) feed.sacn(sacn_data(u, frame_of(static_cast<std::uint8_t>(u))), u);
    EXPECT_EQ(feed.found.size(), 32u);
    EXPECT_EQ(feed.stats.packets, 33u);
    EXPECT_EQ(newest(feed.table, 31), frame_of(32));
}

TEST(SacnCapture, TapBeyondTheTableCountsButWritesNothing) {
    Feed feed;
    // The tap points at slot 40 of a table with 32. Universe 4 therefore has nowhere to be
    // written, and the unknown universe 5 would need slot 41, which does not exist either.
    feed.slots = UniverseSlots({{4, 40}});
    feed.sacn(sacn_data(4, frame_of(7)), 10);
    feed.sacn(sacn_data(5, frame_of(7)), 20);
    EXPECT_EQ(feed.stats.packets, 2u);
    EXPECT_TRUE(feed.found.empty()) << "slots after 40 do not exist";
    for (unsigned s = 0; s < NU; ++s) EXPECT_EQ(feed.table.stamp(s), 0u);
}

TEST(ArtNetCapture, DiscoversWithoutIdentityAndStoresAtPriorityHundred) {
    Feed feed;
    // Preset with values Art-Net cannot carry. The packet must reset the priority to 100 and clear
    // the termination, or leftovers would go on influencing the slot.
    feed.table.set_priority(0, 180);
    feed.table.set_terminated(0, true);
    feed.artnet(art_dmx(0x0102, frame_of(33)), 40);
    feed.artnet(art_poll(), 50);
    ASSERT_EQ(feed.found.size(), 1u);
    // Art-Net DMX names neither a sender identity nor a priority, so both are reported as absent.
    EXPECT_EQ(feed.found[0], (Discovered{1, 0x0102, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(newest(feed.table, 0), frame_of(33));
    EXPECT_EQ(feed.table.priority(0), 100);
    EXPECT_FALSE(feed.table.terminated(0));
    EXPECT_EQ(feed.stats.packets, 1u) << "an ArtPoll is not DMX";
    EXPECT_EQ(feed.stats.bytes, kArtDmxSize);
}

// Universes no sender may use would become taps that make the graph invalid, and every later
// edit would then be refused; they are counted like any DMX packet but get no slot.
TEST(Capture, UniversesOutsideTheProtocolsRangeAreCountedButGetNoSlot) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
        bool sacn;
    };
    auto art_net_high = [](std::uint8_t net, std::uint8_t sub_uni) {
        auto d = art_dmx(0, frame_of(5));
        // Bytes 14 and 15 hold SubUni and Net. They are patched after building because a
        // port-address has only 15 bits, 0 to 32767, and Net 0x80 sets the bit above them.
        d[14] = sub_uni;
        d[15] = net;  // the top bit of Net is no part of a port-address
        return d;
    };
    const std::vector<Case> cases = {
        {"sACN universe 0", sacn_data(0, frame_of(5)), true},
        {"sACN universe 64000", sacn_data(64000, frame_of(5)), true},
        {"sACN universe 65535", sacn_data(65535, frame_of(5)), true},
        {"sACN universe 0 terminated", sacn_terminated(0), true},
        {"Art-Net Net 0x80", art_net_high(0x80, 0x00), false},
        {"Art-Net Net 0xFF SubUni 0xFF", art_net_high(0xFF, 0xFF), false},
    };
    // Each case gets a fresh Feed, so the first valid universe afterwards must land in slot 0. The
    // values used for that are the highest valid ones, 63999 for sACN and 32767 for Art-Net, which
    // checks the limit from both sides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        c.sacn ? feed.sacn(c.datagram, 10) : feed.artnet(c.datagram, 10);
        EXPECT_EQ(feed.stats.packets, 1u);
        EXPECT_TRUE(feed.found.empty());
        for (unsigned s = 0; s < NU; ++s) EXPECT_EQ(feed.table.stamp(s), 0u);

        // The slot it did not take goes to the first real universe.
        c.sacn ? feed.sacn(sacn_data(63999, frame_of(6)), 20) : feed.artnet(art_dmx(32767, frame_of(6)), 20);
        ASSERT_EQ(feed.found.size(), 1u);
        EXPECT_EQ(feed.found[0].local, 0);
    }
}

// Sources of one port share its datagrams, but the traffic is what arrived: a datagram counts once.
TEST(PortDelivery, ADatagramTakenBySeveralSourcesCountsOnce) {
    struct Case {
        const char* name;
        CaptureProtocol protocol;
        std::vector<std::uint8_t> datagram;
    };
    for (const Case& c : {Case{"sacn", CaptureProtocol::sacn, sacn_data(1, frame_of(5))},
                          Case{"art_net", CaptureProtocol::art_net, art_dmx(1, frame_of(5))},
                          Case{"manet3", CaptureProtocol::manet3, manet3_block(0, frame_of(5))}}) {
        SCOPED_TRACE(c.name);
        // Two subscriptions with separate tables share one set of counters. Both must hold the
        // frame, yet packets stays at 1 and bytes at one datagram's size. All three datagrams land
        // in slot 0, so the checks are the same for each protocol.
        Port port;
        auto first = port.add(1);
        auto second = port.add(2);
        port.deliver_to(c.protocol, c.datagram, 30, unicast_arrival(c.datagram.size()));
        EXPECT_EQ(newest(*first->table, 0), frame_of(5));
        EXPECT_EQ(newest(*second->table, 0), frame_of(5));
        EXPECT_EQ(port.stats.packets, 1u);
        EXPECT_EQ(port.stats.bytes, c.datagram.size());
        EXPECT_EQ(port.stats.last_ms, 30u);
    }
}

// The engine's own output comes back to its receivers (multicast loop, broadcast to the sender).
// It is counted apart and goes to no source; a console that only shares a port number with one of
// our sockets is no echo.
TEST(PortDelivery, TheEnginesOwnOutputIsNeitherInputNorDiscovery) {
    // sACN echoes are recognised by the identity inside the packet, whatever address they come
    // from. Art-Net packets carry no such identity, so the sender's address and port have to
    // decide.
    const Cid own_cid = make_cid(0xC1D);
    const UdpEndpoint art_socket{*Ipv4::parse("10.0.0.1"), 50123};
    const UdpEndpoint unbound_socket{Ipv4{}, 50124};
    auto from = [](const UdpEndpoint& sender, std::size_t length) {
        Arrival a = unicast_arrival(length);
        a.from = sender;
        return a;
    };
    struct Case {
        const char* name;
        CaptureProtocol protocol;
        std::vector<std::uint8_t> datagram;
        UdpEndpoint sender;
        bool own;
    };
    const UdpEndpoint console{*Ipv4::parse("10.0.0.9"), 6454};
    const std::vector<Case> cases = {
        {"our sACN identity", CaptureProtocol::sacn, sacn_data(1, frame_of(5), 100, 0, own_cid), console, true},
        {"our sACN identity, terminating", CaptureProtocol::sacn, sacn_terminated(1, own_cid), console, true},
        {"another sACN identity", CaptureProtocol::sacn, sacn_data(1, frame_of(5)), console, false},
        {"from our Art-Net socket", CaptureProtocol::art_net, art_dmx(1, frame_of(5)), art_socket, true},
        {"from our socket bound to no address", CaptureProtocol::art_net, art_dmx(1, frame_of(5)),
         UdpEndpoint{*Ipv4::parse("10.0.0.7"), 50124}, true},
        {"a console on our port number", CaptureProtocol::art_net, art_dmx(1, frame_of(5)),
         UdpEndpoint{*Ipv4::parse("10.0.0.9"), 50123}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        feed.own.cid = own_cid;
        feed.own.endpoints = {art_socket, unbound_socket};
        feed.deliver_to(c.protocol, c.datagram, 30, from(c.sender, c.datagram.size()));
        // An echo raises looped and leaves packets, discoveries and the table alone; any other
        // datagram does the reverse.
        EXPECT_EQ(feed.stats.packets, c.own ? 0u : 1u);
        EXPECT_EQ(feed.stats.looped, c.own ? 1u : 0u);
        EXPECT_EQ(feed.found.size(), c.own ? 0u : 1u);
        EXPECT_EQ(feed.table.stamp(0) != 0, !c.own);
    }
}

// Which datagrams a source on interface 3 (address 10.0.0.1, group 239.255.0.1) takes.
TEST(PortDelivery, ASourceTakesOnlyWhatArrivedOnItsInterface) {
    const Ipv4 own_addr = *Ipv4::parse("10.0.0.1");
    const Ipv4 group = sacn_group(1);
    auto arrival = [](Ipv4 dst, Ipv4 local, unsigned ifindex) {
        Arrival a;
        a.dst = dst;
        a.local = local;
        a.ifindex = ifindex;
        return a;
    };
    struct Case {
        const char* name;
        Arrival a;
        bool on_iface3;   // a source on interface 3
        bool anywhere;    // a source whose interface has no index
    };
    const std::vector<Case> cases = {
        {"unicast on its interface", arrival(own_addr, own_addr, 3), true, true},
        {"unicast to another address, on another interface", arrival(*Ipv4::parse("10.1.0.1"), *Ipv4::parse("10.1.0.1"), 4), false, true},
        {"broadcast on its interface", arrival(*Ipv4::parse("10.0.0.255"), own_addr, 3), true, true},
        {"broadcast on another interface", arrival(*Ipv4::parse("10.1.0.255"), *Ipv4::parse("10.1.0.1"), 4), false, true},
        {"sent to its address from this host (loopback)", arrival(own_addr, own_addr, 1), true, true},
        {"its group on its interface", arrival(group, own_addr, 3), true, false},
        {"its group on another interface", arrival(group, *Ipv4::parse("10.1.0.1"), 4), false, false},
        {"another group on its interface", arrival(sacn_group(2), own_addr, 3), false, false},
    };
    // For this source the interface index decides, with one exception: a packet sent to its own
    // address is taken even when it arrived on another index, because traffic from the same host
    // comes in over loopback. Multicast must also match one of its groups.
    Subscription on_iface3;
    on_iface3.ifindex = 3;
    on_iface3.iface_addr = own_addr;
    on_iface3.groups = {group};
    // Without an index this source takes unicast and broadcast from any interface, but multicast
    // only for groups it joined. Groups 1 and 2 in the table are refused for that reason, and
    // group 9 is accepted on interface 7 below.
    Subscription anywhere;
    anywhere.groups = {sacn_group(9)};  // joined with no interface known: takes its groups wherever
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(on_iface3.takes(c.a), c.on_iface3);
        EXPECT_EQ(anywhere.takes(c.a), c.anywhere);
    }
    Arrival its_group_elsewhere = arrival(sacn_group(9), own_addr, 7);
    EXPECT_TRUE(anywhere.takes(its_group_elsewhere));
}

TEST(Manet3Capture, CountsEveryDatagramButOnlySignedOnesShowLife) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> datagram;
        std::uint64_t last_ms;
    };
    auto signed35 = manet3_header(0);
    // Shortened to 35 bytes, the datagram keeps its signature but ends before the rest of the
    // header. It counts as a packet, while last_ms stays 0 because nothing valid was heard.
    signed35.resize(35);
    auto signed40 = manet3_header(0);
    std::vector<std::uint8_t> foreign(60, 0x11);
    for (const Row& r : std::vector<Row>{{"signature but too short", signed35, 0},
                                         {"header without payload", signed40, 500},
                                         {"foreign bytes", foreign, 0}}) {
        SCOPED_TRACE(r.name);
        Feed feed;
        feed.manet3(r.datagram, 500);
        EXPECT_EQ(feed.stats.packets, 1u);
        EXPECT_EQ(feed.stats.bytes, r.datagram.size());
        EXPECT_EQ(feed.stats.last_ms, r.last_ms);
        for (unsigned s = 0; s < NU; ++s) EXPECT_EQ(feed.table.stamp(s), 0u);
    }
}

TEST(Manet3Capture, BlockWritesTheSlotNamedByTheMask) {
    Feed feed;
    SourceCells& table = feed.table;
    // Slot 31 uses the top bit of the mask. Channels 1 and 512 are the first and last levels of
    // the block, so an error in the row layout would show at one end or the other.
    feed.manet3(manet3_block(31, frame_with({{1, 255}, {512, 7}})), 42);
    EXPECT_EQ(newest(table, 31), frame_with({{1, 255}, {512, 7}}));
    EXPECT_EQ(table.stamp(31), 42u);
    EXPECT_EQ(table.priority(31), 100);
}

TEST(Manet3Capture, ChannelListChangesTheCurrentFrameAndUnchangedListsOnlyRefreshTheStamp) {
    Feed feed;
    SourceCells& table = feed.table;
    // A list carries only changed channels, so it needs a frame to build on. Channels 1 and 2 must
    // survive when the list sets channel 3.
    table.write_full(2, frame_with({{1, 10}, {2, 20}}), 5);
    feed.manet3(manet3_list(2, {{6, 99}}), 10);  // V=6 -> channel 3
    EXPECT_EQ(newest(table, 2), frame_with({{1, 10}, {2, 20}, {3, 99}}));

    // Compares addresses, not contents: a newly published frame would make the take switch to
    // another buffer. The list repeats levels 10 and 20, so the buffer stays and only the stamp
    // moves to 20, showing that the source is still alive.
    const Frame* before = &table.frame(2);
    feed.manet3(manet3_list(2, {{2, 10}, {4, 20}}), 20);
    table.take_newest();
    EXPECT_EQ(&table.frame(2), before) << "no value changed, so no new frame is published";
    EXPECT_EQ(table.stamp(2), 20u);
}

TEST(CaptureKey, NamesExactlyTheSocketSettings) {
    // The key starts with a letter for the protocol, followed by the settings the socket depends
    // on. The source's id is not part of it. sACN lists its universes because they decide which
    // groups are joined; Art-Net has nothing like that, so its key ends with the port.
    Source console = manet3_source(1, "en0", 30020);
    console.kind = Manet3Kind{{*Ipv4::parse("236.4.1.0"), *Ipv4::parse("236.4.1.3")}, 30020};
    EXPECT_EQ(capture_key(console), "m|en0|[236.4.1.0, 236.4.1.3]|30020");
    EXPECT_EQ(capture_key(artnet_source(2, "eth1", 6454)), "a|eth1|6454");
    EXPECT_EQ(capture_key(sacn_source(3, {1, 2, 3}, "lo", 5568)), "s|lo|5568|[1, 2, 3]");
    EXPECT_EQ(capture_key(sacn_source(3, {}, "", 5568)), "s||5568|[]");

    Source relabelled = artnet_source(2, "eth1", 6454);
    relabelled.label = "other";
    relabelled.universe_map = {{5, 0, false}};
    EXPECT_EQ(capture_key(relabelled), capture_key(artnet_source(2, "eth1", 6454)));
}

// ---- Real threads on loopback --------------------------------------------------------------

struct LiveCaptures : ::testing::Test, CaptureRig {
    // Stops the capture threads even when a failed assertion ended the test early, and before the
    // rig's tables and channels that they use are destroyed.
    void TearDown() override { stop_all_captures(captures); }
};

TEST_F(LiveCaptures, ArtNetCaptureReceivesOnLoopbackAndReportsTheNewUniverse) {
    const auto port = free_port();
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", port)};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 1u);

    // Sent again on each try, since a datagram that arrives before the capture thread has opened
    // its socket is simply lost. The content is the same each time, so repeats do not change the
    // result.
    ASSERT_TRUE(eventually([&] {
        send_to_loopback(port, art_dmx(3, frame_of(77)));
        return tables[1]->stamp(0) != 0;
    }));
    EXPECT_EQ(newest(*tables[1], 0), frame_of(77));
    auto found = discoveries.second.recv_for(std::chrono::seconds(1));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->wire, 3);
    EXPECT_EQ(found->local, 0);
}

TEST_F(LiveCaptures, OnlySourcesThatAreEnabledAndHaveAnInterfaceRun) {
    RoutingGraph graph;
    Source off = artnet_source(2, "lo", free_port());
    off.enabled = false;
    // Source 1 is enabled but has no interface and source 2 has one but is disabled, so each fails
    // for a single reason. Only source 3 meets both conditions.
    graph.sources = {artnet_source(1, "", free_port()), off, sacn_source(3, {1}, "lo", free_port())};
    sync_captures(graph, captures, tables, true, context);
    EXPECT_EQ(captures.size(), 1u);
    EXPECT_TRUE(captures.contains(3));

    sync_captures(graph, captures, tables, false, context);
    EXPECT_TRUE(captures.empty()) << "a stopped engine captures nothing";
}

TEST_F(LiveCaptures, RestartsExactlyWhenTheKeyChanges) {
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", free_port()), sacn_source(2, {1}, "lo", free_port())};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 2u);
    // The flags are shared pointers, so comparing them tells whether it is the same capture as
    // before or a new one. Holding a copy also lets the test read the old flag after its capture
    // has been replaced.
    const auto flag1 = captures.at(1).run_flag;
    const auto flag2 = captures.at(2).run_flag;

    graph.sources[0].label = "renamed";
    graph.sources[0].universe_map = {{4, 2, false}};
    // Keeps the port and adds universe 2, so the list of universes is the only part of the key
    // that changes, from [1] to [1, 2].
    graph.sources[1].kind = SacnKind{std::get<SacnKind>(graph.sources[1].kind).port, {1, 2}};
    sync_captures(graph, captures, tables, true, context);

    EXPECT_EQ(captures.at(1).run_flag, flag1) << "label and taps are not socket settings";
    EXPECT_TRUE(flag1->load());
    EXPECT_NE(captures.at(2).run_flag, flag2);
    EXPECT_FALSE(flag2->load()) << "the old capture was stopped";
    EXPECT_EQ(captures.at(2).key, capture_key(graph.sources[1]));
}

TEST_F(LiveCaptures, CaptureWhoseSocketCannotOpenEndsAndStaysRegistered) {
    // Another program holds the port without sharing it.
    const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was, in
    // network byte order.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);

    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", ntohs(addr.sin_port))};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 1u);
    // The socket is opened on the capture's own thread, so the failure shows only later, as a
    // cleared run flag. The entry has to stay in the map: its unchanged key is what keeps the next
    // sync from starting it again.
    EXPECT_TRUE(eventually([&] { return !captures.at(1).run_flag->load(); }));
    const auto flag = captures.at(1).run_flag;
    sync_captures(graph, captures, tables, true, context);
    EXPECT_EQ(captures.at(1).run_flag, flag) << "not retried while the key is the same";
    ::close(blocker);
}

TEST_F(LiveCaptures, StopAllJoinsEveryThread) {
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", free_port()), artnet_source(2, "lo", free_port()),
                     manet3_source(3, "lo", free_port())};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 3u);
    // The map is empty after stopping, so the flags are copied first; the shared pointers keep
    // them readable.
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    for (auto& [id, c] : captures) flags.push_back(c.run_flag);
    stop_all_captures(captures);
    EXPECT_TRUE(captures.empty());
    for (auto& f : flags) EXPECT_FALSE(f->load());
}

}  // namespace
}  // namespace plivon
