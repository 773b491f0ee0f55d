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
#include "engine_test_support.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

const Cid kSenderCid = make_cid(0x0102030405060708ull);

std::vector<std::uint8_t> sacn_data(std::uint16_t universe, const Frame& frame, std::uint8_t priority = 100,
                                    std::uint8_t start_code = 0) {
    auto d = build_e131(universe, frame, 1, kSenderCid, 100);
    d[108] = priority;  // as a sender may put it on the wire, above the 200 we would send
    d[125] = start_code;
    return {d.begin(), d.end()};
}

std::vector<std::uint8_t> sacn_terminated(std::uint16_t universe) {
    auto d = build_e131_terminated(universe, kSenderCid);
    return {d.begin(), d.end()};
}

std::vector<std::uint8_t> art_dmx(std::uint16_t universe, const Frame& frame) {
    auto d = build_art_dmx(universe, 1, frame);
    return {d.begin(), d.end()};
}

std::vector<std::uint8_t> art_poll() {
    std::vector<std::uint8_t> d = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0};
    return d;
}

// An MA-Net3 DMX datagram for `slot`: a full-frame block, or a channel list of (V, level) entries.
std::vector<std::uint8_t> manet3_header(std::size_t payload_size) {
    std::vector<std::uint8_t> d(40, 0);
    d[0] = 'B';
    d[1] = 'S';
    d[36] = 11;
    d[38] = static_cast<std::uint8_t>(payload_size & 0xFF);
    d[39] = static_cast<std::uint8_t>(payload_size >> 8);
    return d;
}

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
    for (std::size_t j = 0; j < 512; ++j) block[6 + 18 * (j / 16) + j % 16] = frame[j];
    p.insert(p.end(), block.begin(), block.end());
    auto d = manet3_header(p.size());
    d.insert(d.end(), p.begin(), p.end());
    return d;
}

std::vector<std::uint8_t> manet3_list(unsigned slot, std::vector<std::pair<std::uint16_t, std::uint8_t>> entries) {
    auto p = manet3_payload_start(slot);
    p.resize(24, 0);
    p[20] = static_cast<std::uint8_t>(entries.size());
    for (auto [v, level] : entries) p.insert(p.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), level});
    auto d = manet3_header(p.size());
    d.insert(d.end(), p.begin(), p.end());
    return d;
}

// One source's table and counters, fed through a handler.
struct Feed {
    SourceCells table{1};
    InputStats stats;
    UniverseSlots slots;
    std::vector<Discovered> found;

    void sacn(const std::vector<std::uint8_t>& d, std::uint64_t now) {
        if (auto f = handle_sacn_datagram(d, now, 1, slots, table, stats)) found.push_back(*f);
    }
    void artnet(const std::vector<std::uint8_t>& d, std::uint64_t now) {
        if (auto f = handle_artnet_datagram(d, now, 1, slots, table, stats)) found.push_back(*f);
    }
};

TEST(SourceCells, StartsEmptyAndPublishesWholeFrames) {
    SourceCells table(4);
    EXPECT_EQ(table.source(), 4u);
    for (unsigned slot : {0u, 31u}) {
        EXPECT_EQ(newest(table, slot), Frame{});
        EXPECT_EQ(table.stamp(slot), 0u);
        EXPECT_EQ(table.priority(slot), 100);
        EXPECT_FALSE(table.terminated(slot));
    }
    table.write_full(3, frame_of(9), 0);
    EXPECT_EQ(table.stamp(3), 1u) << "a write at time 0 must not read as never";
    EXPECT_EQ(table.taken_stamp(3), 0u) << "the reader sees nothing before it takes";
    EXPECT_EQ(newest(table, 3), frame_of(9));
    EXPECT_EQ(table.taken_stamp(3), 1u);

    table.write_full(32, frame_of(1), 50);
    EXPECT_EQ(table.stamp(32), 0u);
    EXPECT_EQ(newest(table, 32), Frame{});
}

TEST(SourceCells, TheReaderKeepsTheFrameItTookWhateverTheWriterDoes) {
    SourceCells table(1);
    table.write_full(0, frame_of(1), 10);
    table.take_newest();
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
    Frame f;
    f[0] = static_cast<std::uint8_t>(i >> 8);
    f[1] = static_cast<std::uint8_t>(i);
    for (unsigned c = 2; c < f.size(); ++c) f[c] = static_cast<std::uint8_t>(i * 7 + c);
    return f;
}

TEST(SourceCells, AWriterAndTheReaderOnTwoThreadsNeverTearAFrame) {
    SourceCells table(1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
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
        ASSERT_GE(i, stamp) << "the frame taken is older than the stamp read with it";
        ASSERT_GE(stamp, last_stamp);
        ASSERT_GE(i, last_frame) << "an older frame came back";
        last_stamp = stamp;
        last_frame = i;
    }
    writer.join();
}

TEST(UniverseSlots, UnknownUniversesTakeTheSlotsAfterTheHighestMappedOne) {
    UniverseSlots slots({{1, 0}, {7, 5}});
    EXPECT_EQ(slots.find_or_assign(7)->slot, 5u);
    EXPECT_FALSE(slots.find_or_assign(7)->assigned_now);
    for (unsigned expected = 6; expected < 32; ++expected) {
        auto got = slots.find_or_assign(static_cast<std::uint16_t>(100 + expected));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->slot, expected);
        EXPECT_TRUE(got->assigned_now);
    }
    EXPECT_FALSE(slots.find_or_assign(999)) << "a full source drops new universes";
    EXPECT_EQ(slots.find_or_assign(1)->slot, 0u) << "known universes still land";
}

TEST(UniverseSlots, LaterTapOfTheSameWireUniverseWins) {
    UniverseSlots slots({{3, 2}, {3, 4}});
    EXPECT_EQ(slots.find_or_assign(3)->slot, 4u);
    EXPECT_EQ(slots.find_or_assign(9)->slot, 5u);
}

TEST(SacnCapture, FirstPacketOfAUniverseIsDiscoveredOnceAndStored) {
    Feed feed;
    feed.slots = UniverseSlots({{1, 0}});
    feed.sacn(sacn_data(1, frame_of(10)), 100);
    feed.sacn(sacn_data(9, frame_of(20), 250), 110);
    feed.sacn(sacn_terminated(9), 120);
    feed.sacn(sacn_data(9, frame_of(21), 120), 130);

    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0], (Discovered{1, 9, 1, kSenderCid, 250}));
    EXPECT_EQ(newest(feed.table, 0), frame_of(10));
    EXPECT_EQ(newest(feed.table, 1), frame_of(21));
    EXPECT_EQ(feed.table.priority(1), 120);
    EXPECT_EQ(feed.stats.packets, 4u);
    EXPECT_EQ(feed.stats.bytes, 3 * kE131Size + sacn_terminated(9).size());
    EXPECT_EQ(feed.stats.last_ms, 130u);
}

TEST(SacnCapture, PriorityAboveTwoHundredIsStoredAsTwoHundred) {
    Feed feed;
    feed.sacn(sacn_data(5, frame_of(1), 250), 10);
    EXPECT_EQ(feed.table.priority(0), 200);
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].priority, 250);
}

TEST(SacnCapture, TerminationLeavesFrameAndStampAndTheNextDataClearsIt) {
    Feed feed;
    feed.sacn(sacn_data(1, frame_of(50)), 100);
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
    feed.sacn(sacn_data(1, frame_of(5), 100, 0xDD), 10);  // per-address priority
    auto short_packet = sacn_data(1, frame_of(5));
    short_packet.resize(125);
    feed.sacn(short_packet, 20);
    feed.sacn(art_dmx(1, frame_of(5)), 30);
    EXPECT_EQ(feed.stats.packets, 0u);
    EXPECT_EQ(feed.stats.last_ms, 0u);
    EXPECT_EQ(feed.table.stamp(0), 0u);
    EXPECT_TRUE(feed.found.empty());
}

TEST(SacnCapture, ThirtyThirdUniverseIsCountedButDropped) {
    Feed feed;
    for (std::uint16_t u = 1; u <= 33; ++u) feed.sacn(sacn_data(u, frame_of(static_cast<std::uint8_t>(u))), u);
    EXPECT_EQ(feed.found.size(), 32u);
    EXPECT_EQ(feed.stats.packets, 33u);
    EXPECT_EQ(newest(feed.table, 31), frame_of(32));
}

TEST(SacnCapture, TapBeyondTheTableCountsButWritesNothing) {
    Feed feed;
    feed.slots = UniverseSlots({{4, 40}});
    feed.sacn(sacn_data(4, frame_of(7)), 10);
    feed.sacn(sacn_data(5, frame_of(7)), 20);
    EXPECT_EQ(feed.stats.packets, 2u);
    EXPECT_TRUE(feed.found.empty()) << "slots after 40 do not exist";
    for (unsigned s = 0; s < NU; ++s) EXPECT_EQ(feed.table.stamp(s), 0u);
}

TEST(ArtNetCapture, DiscoversWithoutIdentityAndStoresAtPriorityHundred) {
    Feed feed;
    feed.table.set_priority(0, 180);
    feed.table.set_terminated(0, true);
    feed.artnet(art_dmx(0x0102, frame_of(33)), 40);
    feed.artnet(art_poll(), 50);
    ASSERT_EQ(feed.found.size(), 1u);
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

TEST(Manet3Capture, CountsEveryDatagramButOnlySignedOnesShowLife) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> datagram;
        std::uint64_t last_ms;
    };
    auto signed35 = manet3_header(0);
    signed35.resize(35);
    auto signed40 = manet3_header(0);
    std::vector<std::uint8_t> foreign(60, 0x11);
    for (const Row& r : std::vector<Row>{{"signature but too short", signed35, 0},
                                         {"header without payload", signed40, 500},
                                         {"foreign bytes", foreign, 0}}) {
        SCOPED_TRACE(r.name);
        SourceCells table(1);
        InputStats stats;
        handle_manet3_datagram(r.datagram, 500, table, stats);
        EXPECT_EQ(stats.packets, 1u);
        EXPECT_EQ(stats.bytes, r.datagram.size());
        EXPECT_EQ(stats.last_ms, r.last_ms);
        for (unsigned s = 0; s < NU; ++s) EXPECT_EQ(table.stamp(s), 0u);
    }
}

TEST(Manet3Capture, BlockWritesTheSlotNamedByTheMask) {
    SourceCells table(1);
    InputStats stats;
    handle_manet3_datagram(manet3_block(31, frame_with({{1, 255}, {512, 7}})), 42, table, stats);
    EXPECT_EQ(newest(table, 31), frame_with({{1, 255}, {512, 7}}));
    EXPECT_EQ(table.stamp(31), 42u);
    EXPECT_EQ(table.priority(31), 100);
}

TEST(Manet3Capture, ChannelListChangesTheCurrentFrameAndUnchangedListsOnlyRefreshTheStamp) {
    SourceCells table(1);
    InputStats stats;
    table.write_full(2, frame_with({{1, 10}, {2, 20}}), 5);
    handle_manet3_datagram(manet3_list(2, {{6, 99}}), 10, table, stats);  // V=6 -> channel 3
    EXPECT_EQ(newest(table, 2), frame_with({{1, 10}, {2, 20}, {3, 99}}));

    const Frame* before = &table.frame(2);
    handle_manet3_datagram(manet3_list(2, {{2, 10}, {4, 20}}), 20, table, stats);
    table.take_newest();
    EXPECT_EQ(&table.frame(2), before) << "no value changed, so no new frame is published";
    EXPECT_EQ(table.stamp(2), 20u);
}

TEST(CaptureKey, NamesExactlyTheSocketSettings) {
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
    void TearDown() override { stop_all_captures(captures); }
};

TEST_F(LiveCaptures, ArtNetCaptureReceivesOnLoopbackAndReportsTheNewUniverse) {
    const auto port = free_port();
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", port)};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 1u);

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
    const auto flag1 = captures.at(1).run_flag;
    const auto flag2 = captures.at(2).run_flag;

    graph.sources[0].label = "renamed";
    graph.sources[0].universe_map = {{4, 2, false}};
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
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);

    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", ntohs(addr.sin_port))};
    sync_captures(graph, captures, tables, true, context);
    ASSERT_EQ(captures.size(), 1u);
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
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    for (auto& [id, c] : captures) flags.push_back(c.run_flag);
    stop_all_captures(captures);
    EXPECT_TRUE(captures.empty());
    for (auto& f : flags) EXPECT_FALSE(f->load());
}

}  // namespace
}  // namespace plivon
