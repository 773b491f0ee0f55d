// Emission through a recording sink: exact packets, destinations, sequence numbers, the Art-Net
// refresh, the sACN termination triples and the send counters; and the real emitter's rebinding.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/emit.hpp"
#include "proto/artnet.hpp"
#include "proto/sacn.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {
namespace {

// One fixed sender id goes into the Emission under test and into the packets the tests build for
// comparison, so whole datagrams can be compared byte for byte.
const Cid kCid = make_cid(0x0102030405060708ull);
// Dereferences the parse result unchecked, so pass only well-formed dotted addresses.
Ipv4 ip(const char* text) { return *Ipv4::parse(text); }

struct Sent {
    std::string iface;
    Ipv4 dst;
    std::uint16_t port;
    std::vector<std::uint8_t> bytes;
};

// Stands in for the network behind Emission. It stores the datagram before answering, so a send
// refused through accept = false still shows up in sent; the counter test depends on that when it
// counts three Art-Net packets with one of them refused.
class Recorder final : public PacketSink {
public:
    bool send(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) override {
        // The span only views the caller's buffer, so the bytes are copied to stay readable after
        // the call.
        sent.push_back({std::string(iface), dst, port, {bytes.begin(), bytes.end()}});
        return accept;
    }
    std::vector<Sent> sent;
    bool accept = true;
};

// Byte 12 of an ArtDmx packet is its sequence. These readers use at(), so a packet that is too
// short throws and fails the test instead of reading past the end.
std::uint8_t artnet_seq(const Sent& p) { return p.bytes.at(12); }
// The last byte is the last DMX slot. It speaks for the whole frame only because level() fills all
// slots with one value.
std::uint8_t packet_level(const Sent& p) { return p.bytes.at(p.bytes.size() - 1); }
// Offsets 111 to 114 lie in the E1.31 framing layer: sequence, options, then the universe in two
// bytes.
std::uint8_t sacn_seq(const Sent& p) { return p.bytes.at(111); }
bool sacn_terminated_flag(const Sent& p) { return (p.bytes.at(112) & 0x40) != 0; }
// The universe is big-endian here: 300 arrives as 1 and 44, and 1 << 8 | 44 gives 300 again.
// Art-Net puts the low byte first, so the two protocols need different readers.
std::uint16_t sacn_universe(const Sent& p) { return static_cast<std::uint16_t>(p.bytes.at(113) << 8 | p.bytes.at(114)); }

template <std::size_t N>
std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Sets only what the tests vary. Enabled, priority, label and sync universe keep the defaults of
// Output, and the tests rely on an output being armed by default.
Output output(std::uint32_t id, OutputKind kind, Target target, std::uint16_t port, std::string iface = "") {
    Output o;
    o.id = id;
    o.kind = kind;
    o.target = target;
    o.port = port;
    o.iface = std::move(iface);
    return o;
}

// The output and universe given here are the primary target; mirrors are further targets that
// receive the same frame.
Route route(std::uint32_t id, std::uint32_t out, std::uint16_t universe, std::vector<RouteTarget> mirrors = {}) {
    Route r;
    r.id = id;
    r.output = out;
    r.out_universe = universe;
    r.mirrors = std::move(mirrors);
    return r;
}

// A uniform frame: two frames differ exactly when their levels differ, which is how the tests
// decide whether the emitter sees a change.
Frame level(std::uint8_t v) {
    Frame f;
    f.fill(v);
    return f;
}

// Each protocol gets its own recorder, so a packet sent through the wrong sink is noticed. The
// recorders are shared pointers because the test reads them while the emission uses them, and they
// are declared before emission because its initializer needs them already built.
struct Rig {
    std::shared_ptr<Recorder> art = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> sacn = std::make_shared<Recorder>();
    Emission emission{kCid, art, sacn};
};

// ---- Art-Net ------------------------------------------------------------------------------

struct RefreshRow {
    std::uint16_t universe;
    std::uint64_t tick_ms;
    std::vector<std::uint64_t> sends;  // now_ms of every packet within the first 3.1 s
};

// Sends one unchanging frame tick after tick, so whatever goes out after the first packet is a
// refresh.
class ArtNetRefresh : public ::testing::TestWithParam<RefreshRow> {};

TEST_P(ArtNetRefresh, ConstantFrameIsResentAfterItsInterval) {
    const RefreshRow& row = GetParam();
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), 6454)};
    g.routes = {route(1, 1, row.universe)};
    std::vector<std::uint64_t> times;
    // Time is simulated: emit() is handed t as the current time, so three seconds of refreshes run
    // without waiting.
    for (std::uint64_t t = 0; t <= 3100; t += row.tick_ms) {
        // emit() is not asked whether it sent; a recorder that has grown across the call marks
        // this tick as a sending one.
        const std::size_t before = rig.art->sent.size();
        rig.emission.emit(g.routes[0], level(40), g, t);
        if (rig.art->sent.size() != before) times.push_back(t);
    }
    EXPECT_EQ(times, row.sends);
    // Refreshes use up sequence numbers just like changes do: the packets count 1, 2, 3 and so on.
    for (std::size_t i = 0; i < rig.art->sent.size(); ++i) EXPECT_EQ(artnet_seq(rig.art->sent[i]), i + 1);
}

// The expected times fit an interval of 1000 + universe % 17 ms: universe 16 waits 1016 ms, 17 is
// back at 1000, and 33 % 17 = 16 gives 1016 again. With 23 ms ticks, universe 16 misses 1012 and
// goes out at 1035, then 2070; the next would be 3105, past the end of the loop.
INSTANTIATE_TEST_SUITE_P(Universes, ArtNetRefresh,
                         ::testing::Values(RefreshRow{0, 1, {0, 1000, 2000, 3000}},
                                           RefreshRow{16, 1, {0, 1016, 2032, 3048}},
                                           RefreshRow{17, 1, {0, 1000, 2000, 3000}},
                                           RefreshRow{33, 1, {0, 1016, 2032, 3048}},
                                           // At the tick rate the refresh waits for the next tick.
                                           RefreshRow{0, 23, {0, 1012, 2024, 3036}},
                                           RefreshRow{16, 23, {0, 1035, 2070}}));

// The level is t cut to eight bits, so neighbouring frames differ even where 255 is followed by 0.
// That makes all 257 ticks changes and leaves the refresh out of play.
TEST(ArtNetEmit, ChangedFramesGoOutEveryTickWithSequenceSkippingZero) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(3, OutputKind::art_net, Target::unicast(ip("127.0.0.9")), 6455, "lo")};
    // 258 is 0x0102, so the high and low parts of the universe differ and swapping them would fail
    // the byte comparison below.
    g.routes = {route(1, 3, 258)};
    for (std::uint64_t t = 0; t < 257; ++t) rig.emission.emit(g.routes[0], level(static_cast<std::uint8_t>(t)), g, t);
    ASSERT_EQ(rig.art->sent.size(), 257u);
    EXPECT_TRUE(rig.sacn->sent.empty());
    EXPECT_EQ(artnet_seq(rig.art->sent[0]), 1);
    EXPECT_EQ(artnet_seq(rig.art->sent[254]), 255);
    // After 255 comes 1. In Art-Net a sequence of 0 tells the receiver that sequencing is off, so
    // the counter has to step over it.
    EXPECT_EQ(artnet_seq(rig.art->sent[255]), 1);
    EXPECT_EQ(artnet_seq(rig.art->sent[256]), 2);
    const Sent& p = rig.art->sent[256];
    // Tick 256 wraps to level 0, and its sequence is 2 because 0 was skipped, hence the arguments
    // of the expected packet.
    EXPECT_EQ(p.bytes, bytes_of(build_art_dmx(258, 2, level(0))));
    EXPECT_EQ(p.dst, ip("127.0.0.9"));
    EXPECT_EQ(p.port, 6455);
    EXPECT_EQ(p.iface, "lo");
}

TEST(ArtNetEmit, AChangeGoesOutAtOnceAndRestartsTheRefreshInterval) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), 6454)};
    g.routes = {route(1, 1, 5)};
    std::vector<std::uint64_t> times;
    for (std::uint64_t t = 0; t <= 2600; t += 1) {
        const std::size_t before = rig.art->sent.size();
        rig.emission.emit(g.routes[0], level(t < 500 ? 1 : 2), g, t);
        if (rig.art->sent.size() != before) times.push_back(t);
    }
    // Universe 5 refreshes after 1005 ms. The change at 500 restarts that count, giving 1505 and
    // 2510; an interval still counted from the first packet would have sent at 1005.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 500, 1505, 2510}));
    EXPECT_EQ(packet_level(rig.art->sent.back()), 2);
}

// The named interface must not exist on the machine running the test. With no address to work out
// a subnet broadcast from, the packet goes to 255.255.255.255.
TEST(ArtNetEmit, BroadcastWithoutInterfaceAddressGoesToLimitedBroadcast) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::art_net, Target::broadcast(), 6454, "no-such-iface0")};
    g.routes = {route(1, 1, 0)};
    rig.emission.emit(g.routes[0], level(1), g, 0);
    ASSERT_EQ(rig.art->sent.size(), 1u);
    EXPECT_EQ(rig.art->sent[0].dst, ip("255.255.255.255"));
}

// ---- sACN ---------------------------------------------------------------------------------

TEST(SacnEmit, StreamsEveryTickWithWrappingSequenceAndCappedPriority) {
    Rig rig;
    RoutingGraph g;
    Output o = output(2, OutputKind::sacn, Target::multicast(), 5568, "lo");
    // 255 is above the E1.31 maximum of 200. The cap shows only in the packet, where both the
    // rebuilt datagram and byte 108 must say 200.
    o.priority = 255;
    g.outputs = {o};
    g.routes = {route(1, 2, 300)};
    // The frame stays the same for all 257 ticks. Unlike Art-Net, the sACN path has no refresh
    // interval to wait for and sends on each of them.
    for (std::uint64_t t = 0; t < 257; ++t) rig.emission.emit(g.routes[0], level(9), g, t * 23);
    ASSERT_EQ(rig.sacn->sent.size(), 257u) << "constant frames still go out every tick";
    EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 1);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[254]), 255);
    // Here the sequence wraps through 0, since E1.31 gives that value no special meaning. This is
    // the difference from the Art-Net counter, which goes from 255 to 1.
    EXPECT_EQ(sacn_seq(rig.sacn->sent[255]), 0);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[256]), 1);
    const Sent& p = rig.sacn->sent[0];
    EXPECT_EQ(p.bytes, bytes_of(build_e131(300, level(9), 1, kCid, 200)));
    EXPECT_EQ(p.bytes.at(108), 200);
    // The multicast group carries the universe in its last two bytes: 300 = 1 * 256 + 44, so
    // 239.255.1.44.
    EXPECT_EQ(p.dst, ip("239.255.1.44"));
    EXPECT_EQ(p.port, 5568);
    EXPECT_EQ(p.iface, "lo");
}

// The universe decides the address only for multicast; unicast and broadcast ignore it. 63999 =
// 249 * 256 + 255 is the highest universe E1.31 allows for data. The odd port 5600 shows that the
// port comes from the output and is not a fixed 5568.
TEST(SacnEmit, DestinationByTarget) {
    struct Row {
        Target target;
        std::uint16_t universe;
        Ipv4 want;
    };
    const Row rows[] = {
        {Target::multicast(), 1, ip("239.255.0.1")},
        {Target::multicast(), 63999, ip("239.255.249.255")},
        {Target::unicast(ip("127.0.0.2")), 7, ip("127.0.0.2")},
        {Target::broadcast(), 7, ip("255.255.255.255")},
    };
    for (const Row& r : rows) {
        Rig rig;
        RoutingGraph g;
        g.outputs = {output(1, OutputKind::sacn, r.target, 5600)};
        g.routes = {route(1, 1, r.universe)};
        rig.emission.emit(g.routes[0], level(1), g, 0);
        ASSERT_EQ(rig.sacn->sent.size(), 1u);
        EXPECT_EQ(rig.sacn->sent[0].dst, r.want) << r.universe;
        EXPECT_EQ(rig.sacn->sent[0].port, 5600);
    }
}

// ---- Targets ------------------------------------------------------------------------------

class Observed final : public TargetObserver {
public:
    void on_target(std::uint32_t output, std::uint16_t universe, const Frame&) override {
        seen.push_back({output, universe});
    }
    std::vector<StreamKey> seen;
};

// Each case checks two things: which streams were sent, taken from the packets, and in which order
// they were handled, taken from the observer. The observer must hear of exactly the targets that
// were sent, not of the skipped ones.
TEST(EmitTargets, OnlyEnabledTargetsOfArmedOutputsReceive) {
    struct Row {
        std::string name;
        Route route;
        std::vector<StreamKey> want;  // in processing order
    };
    // output_enabled switches off the primary target alone; the route itself stays on, so its
    // mirrors still receive.
    auto with_primary_off = [] {
        Route r = route(1, 1, 1, {{1, 2, true}, {2, 3, true}});
        r.output_enabled = false;
        return r;
    };
    // A skipped target must not stop the ones after it. Output 3 is in the graph but disarmed and
    // output 9 is not in it at all; in both cases the mirror on output 2 still gets its frame.
    const std::vector<Row> rows = {
        {"primary_then_mirrors", route(1, 1, 1, {{2, 5, true}, {1, 2, true}}), {{1, 1}, {2, 5}, {1, 2}}},
        {"disabled_mirror", route(1, 1, 1, {{1, 2, false}, {2, 3, true}}), {{1, 1}, {2, 3}}},
        {"primary_off_mirrors_still_send", with_primary_off(), {{1, 2}, {2, 3}}},
        {"disarmed_output_skipped", route(1, 3, 1, {{2, 3, true}}), {{2, 3}}},
        {"missing_output_skipped", route(1, 9, 1, {{2, 3, true}}), {{2, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        RoutingGraph g;
        Output disarmed = output(3, OutputKind::sacn, Target::multicast(), 5568);
        disarmed.enabled = false;
        g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568),
                     output(2, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), 6454), disarmed};
        g.routes = {row.route};
        Observed seen;
        rig.emission.emit(g.routes[0], level(3), g, 0, &seen);
        std::vector<StreamKey> sent;
        // A packet does not name its output. The key can be filled in as 1 because output 3, the
        // only other sACN output here, is disarmed; Art-Net packets can likewise come only from
        // output 2.
        for (const Sent& p : rig.sacn->sent) sent.push_back({1, sacn_universe(p)});
        // ArtDmx stores the universe low byte first, in bytes 14 and 15.
        for (const Sent& p : rig.art->sent) sent.push_back({2, static_cast<std::uint16_t>(p.bytes.at(14) | p.bytes.at(15) << 8)});
        // Gathering the packets per recorder loses their order across protocols, so both lists are
        // sorted before comparing. The unsorted row.want is compared with the observer instead.
        std::vector<StreamKey> want_sorted = row.want;
        std::sort(want_sorted.begin(), want_sorted.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, want_sorted);
        EXPECT_EQ(seen.seen, row.want);
    }
}

// The sequence belongs to the pair of output and universe, not to the route. Were it kept per
// route, both packets would carry 1 and a receiver would take the second for a repeat and drop it.
TEST(EmitTargets, RoutesSharingAStreamShareItsSequence) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568)};
    g.routes = {route(1, 1, 4), route(2, 1, 4)};
    rig.emission.emit(g.routes[0], level(1), g, 0);
    rig.emission.emit(g.routes[1], level(2), g, 0);
    ASSERT_EQ(rig.sacn->sent.size(), 2u);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 1);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[1]), 2);
}

// The graph is edited in place without adopt_graph(), so emit() itself has to notice that the
// output's kind no longer matches the stream's state.
TEST(EmitTargets, AnOutputThatChangesProtocolStartsAFreshStream) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::unicast(ip("127.0.0.1")), 5568)};
    g.routes = {route(1, 1, 1)};
    for (std::uint64_t t = 0; t < 3; ++t) rig.emission.emit(g.routes[0], level(5), g, t * 23);

    // Same id and universe, now Art-Net: its first packet goes out at once, as sequence 1.
    g.outputs[0].kind = OutputKind::art_net;
    // The level is still 5. Had the stream's old state been kept, the frame could pass for
    // unchanged and be held back.
    rig.emission.emit(g.routes[0], level(5), g, 69);
    ASSERT_EQ(rig.art->sent.size(), 1u);
    EXPECT_EQ(artnet_seq(rig.art->sent[0]), 1);

    g.outputs[0].kind = OutputKind::sacn;
    rig.sacn->sent.clear();
    rig.emission.emit(g.routes[0], level(5), g, 92);
    ASSERT_EQ(rig.sacn->sent.size(), 1u);
    // Three sACN packets went out before the switch, yet the sequence is 1 and not 4: going to
    // Art-Net and back does not bring the earlier state back.
    EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 1);
}

// ---- Counting -----------------------------------------------------------------------------

TEST(EmitCounters, CountOnlyAcceptedDatagrams) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568),
                 output(2, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), 6454)};
    // The mirror sends each frame over Art-Net as well, so one emit() moves both pairs of
    // counters.
    g.routes = {route(1, 1, 1, {{2, 1, true}})};
    rig.emission.emit(g.routes[0], level(1), g, 0);
    rig.emission.emit(g.routes[0], level(2), g, 23);
    EXPECT_EQ(rig.emission.counters().sacn_packets, 2u);
    // A full E1.31 packet is 126 header bytes plus 512 slots, 638 in all; an ArtDmx packet is 18 +
    // 512 = 530.
    EXPECT_EQ(rig.emission.counters().sacn_bytes, 2u * 638);
    EXPECT_EQ(rig.emission.counters().artnet_packets, 2u);
    EXPECT_EQ(rig.emission.counters().artnet_bytes, 2u * 530);

    rig.emission.clear_counters();
    rig.art->accept = false;
    rig.sacn->accept = false;
    rig.emission.emit(g.routes[0], level(3), g, 46);
    EXPECT_EQ(rig.emission.counters().sacn_packets, 0u);
    EXPECT_EQ(rig.emission.counters().artnet_bytes, 0u);
    // A refused send still advances the stream: the unchanged frame waits for its refresh.
    rig.art->accept = true;
    rig.emission.emit(g.routes[0], level(3), g, 69);
    // Two accepted packets and the refused one. The call at 69 ms adds nothing, because level 3
    // was already tried at 46 ms and its refresh is still far off.
    EXPECT_EQ(rig.art->sent.size(), 3u);
    // The stored value is the last sequence used, so the refused packet took number 3.
    EXPECT_EQ(rig.emission.streams().at({2, 1}).artnet_seq, 3);
}

// ---- Termination --------------------------------------------------------------------------

RoutingGraph sacn_graph(std::vector<Route> routes) {
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568, "lo"),
                 output(2, OutputKind::sacn, Target::unicast(ip("127.0.0.3")), 5570),
                 output(3, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), 6454)};
    g.routes = std::move(routes);
    return g;
}

// Every datagram must be a termination triple; returns the streams in order, one per triple.
std::vector<std::uint16_t> terminated_universes(const std::vector<Sent>& sent) {
    std::vector<std::uint16_t> out;
    // EXPECT and not ASSERT, as a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(sent.size() % 3, 0u);
    // The bound i + 2 < size leaves out an incomplete triple at the end, so the inner loop stays
    // inside the vector even after the size check has failed.
    for (std::size_t i = 0; i + 2 < sent.size(); i += 3) {
        const std::uint16_t u = sacn_universe(sent[i]);
        for (std::size_t k = i; k < i + 3; ++k) {
            // The expected packet is rebuilt from the universe and sequence found in the recorded
            // one, so this line checks all other bytes; the next one checks that the sequences
            // follow each other.
            EXPECT_EQ(sent[k].bytes, bytes_of(build_e131_terminated(u, kCid, sacn_seq(sent[k]))));
            // The cast wraps the sum at 256 just as the sequence does: a triple starting at 255
            // must continue with 0 and 1.
            EXPECT_EQ(sacn_seq(sent[k]), static_cast<std::uint8_t>(sacn_seq(sent[i]) + (k - i)));
            // Compares the whole options byte, so the termination bit must be the only one set.
            EXPECT_EQ(sent[k].bytes.at(112), 0x40);
            EXPECT_EQ(sent[k].dst.to_string(), sent[i].dst.to_string());
        }
        out.push_back(u);
    }
    return out;
}

// What counts is the difference between the two graphs. No frame is emitted before adopt_graph(),
// so a stream is terminated for having been armed, even if it never carried data.
TEST(Termination, NewGraphTerminatesStreamsItNoLongerArms) {
    struct Row {
        std::string name;
        std::vector<Route> before, after;
        std::vector<std::uint16_t> terminated;
        std::vector<Ipv4> dst;
    };
    // Disabling the route and disabling its primary target look alike but differ here: the first
    // drops the route's targets, mirrors included, and ends their streams, while the second only
    // stops the data and keeps the stream armed.
    auto disabled = [](Route r) { r.enabled = false; return r; };
    auto primary_off = [](Route r) { r.output_enabled = false; return r; };
    const std::vector<Row> rows = {
        {"universe_moved", {route(1, 1, 1)}, {route(1, 1, 2)}, {1}, {ip("239.255.0.1")}},
        {"route_disabled", {route(1, 1, 1, {{2, 9, true}})}, {disabled(route(1, 1, 1, {{2, 9, true}}))},
         {1, 9}, {ip("239.255.0.1"), ip("127.0.0.3")}},
        {"route_removed", {route(1, 2, 5)}, {}, {5}, {ip("127.0.0.3")}},
        {"only_the_target_disabled_keeps_it_armed", {route(1, 1, 1)}, {primary_off(route(1, 1, 1))}, {}, {}},
        {"disabled_mirror_stays_armed", {route(1, 1, 1, {{2, 3, true}})}, {route(1, 1, 1, {{2, 3, false}})}, {}, {}},
        {"art_net_is_never_terminated", {route(1, 3, 1)}, {}, {}, {}},
        {"unchanged", {route(1, 1, 1)}, {route(1, 1, 1)}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.emission.adopt_graph(sacn_graph(row.before), sacn_graph(row.after));
        EXPECT_EQ(terminated_universes(rig.sacn->sent), row.terminated);
        // Packet 3 * i opens triple i, and the triple check has already compared the other two
        // destinations with it. The second condition guards the index if fewer packets arrived
        // than expected.
        for (std::size_t i = 0; i < row.dst.size() && 3 * i < rig.sacn->sent.size(); ++i)
            EXPECT_EQ(rig.sacn->sent[3 * i].dst, row.dst[i]);
        EXPECT_TRUE(rig.art->sent.empty());
    }
}

// Route 2 runs on the untouched output 2, so its universe 8 must not appear among the terminated
// ones.
TEST(Termination, DisarmingAnOutputTerminatesEachOfItsUniversesWithItsOwnSettings) {
    Rig rig;
    RoutingGraph before = sacn_graph({route(1, 1, 1, {{1, 2, true}}), route(2, 2, 8)});
    RoutingGraph after = before;
    after.outputs[0].enabled = false;
    after.outputs[0].iface = "eth9";  // the old record's interface is the one the stream used
    rig.emission.adopt_graph(before, after);
    EXPECT_EQ(terminated_universes(rig.sacn->sent), (std::vector<std::uint16_t>{1, 2}));
    for (const Sent& p : rig.sacn->sent) {
        EXPECT_EQ(p.iface, "lo");
        EXPECT_EQ(p.port, 5568);
    }
    // And no data afterwards.
    rig.sacn->sent.clear();
    // Same route, but its output is now disarmed: a data packet here would revive a stream that
    // receivers were just told has ended.
    rig.emission.emit(after.routes[0], level(1), after, 0);
    EXPECT_TRUE(rig.sacn->sent.empty());
}

// Output id and universe stay the same, so the stream keeps its key while its packets go
// elsewhere. Receivers at the old place would otherwise just stop hearing it, so the termination
// has to use the old interface, address and port.
TEST(Termination, AStreamMovedElsewhereEndsWhereItWas) {
    struct Row {
        std::string name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*move)(Output&);
        bool terminated;
    };
    const std::vector<Row> rows = {
        {"other_interface", [](Output& o) { o.iface = "eth1"; }, true},
        {"other_port", [](Output& o) { o.port = 5569; }, true},
        {"multicast_to_unicast", [](Output& o) { o.target = Target::unicast(ip("10.0.0.9")); }, true},
        {"to_broadcast", [](Output& o) { o.target = Target::broadcast(); }, true},
        {"only_the_priority", [](Output& o) { o.priority = 150; }, false},
        {"only_the_label", [](Output& o) { o.label = "Stage"; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        const RoutingGraph before = sacn_graph({route(1, 1, 4)});
        // Five data packets use sequences 1 to 5, which the check at the end of the loop builds
        // on.
        for (std::uint64_t t = 0; t < 5; ++t) rig.emission.emit(before.routes[0], level(9), before, t * 23);
        RoutingGraph after = before;
        row.move(after.outputs[0]);
        rig.sacn->sent.clear();
        rig.emission.adopt_graph(before, after);
        if (!row.terminated) {
            EXPECT_TRUE(rig.sacn->sent.empty());
            // A change of priority or label leaves the packets going to the same place, so there
            // is nothing to end and the checks below do not apply.
            continue;
        }
        EXPECT_EQ(terminated_universes(rig.sacn->sent), (std::vector<std::uint16_t>{4}));
        for (const Sent& p : rig.sacn->sent) {
            EXPECT_EQ(p.iface, "lo");
            EXPECT_EQ(p.dst, ip("239.255.0.4"));
            EXPECT_EQ(p.port, 5568);
        }
        // The stream goes on at its new place after the three packets, its sequence continuing.
        rig.sacn->sent.clear();
        rig.emission.emit(after.routes[0], level(9), after, 200);
        ASSERT_EQ(rig.sacn->sent.size(), 1u);
        // 1 to 5 were data and 6 to 8 the termination, so the first packet at the new place
        // carries 9.
        EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 9);
        EXPECT_FALSE(sacn_terminated_flag(rig.sacn->sent[0]));
    }
}

// Universe 1 is replaced by 2 while 7 stays in both graphs. After three ticks both old streams
// stand at sequence 3, so a new stream (1) and a kept one (4) are easy to tell apart.
TEST(Termination, NewStreamStartsAtSequenceOneAndKeptStreamsContinue) {
    Rig rig;
    RoutingGraph a = sacn_graph({route(1, 1, 1), route(2, 1, 7)});
    for (std::uint64_t t = 0; t < 3; ++t)
        for (const Route& r : a.routes) rig.emission.emit(r, level(1), a, t);
    RoutingGraph b = sacn_graph({route(1, 1, 2), route(2, 1, 7)});
    rig.emission.adopt_graph(a, b);
    // adopt_graph() has just sent the termination of universe 1; clearing it leaves only the data
    // packets to be counted.
    rig.sacn->sent.clear();
    for (const Route& r : b.routes) rig.emission.emit(r, level(1), b, 3);
    ASSERT_EQ(rig.sacn->sent.size(), 2u);
    EXPECT_EQ(sacn_universe(rig.sacn->sent[0]), 2);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 1);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[1]), 4) << "universe 7 keeps its sequence across graphs";
    // The dropped stream's state is erased along with its termination, which is why it starts at 1
    // when the first graph comes back below.
    EXPECT_FALSE(rig.emission.streams().count({1, 1}));

    // Dropped and later targeted again: a fresh stream.
    rig.emission.adopt_graph(b, a);
    rig.sacn->sent.clear();
    rig.emission.emit(a.routes[0], level(1), a, 4);
    EXPECT_EQ(sacn_seq(rig.sacn->sent.at(0)), 1);
}

TEST(Termination, ContinuesTheStreamSequenceSoReceiversAcceptIt) {
    // Receivers drop a packet up to 19 behind the last one and some drop one more than 20 ahead:
    // the three packets must follow the last data packet, whatever its sequence.
    struct Row {
        int data_packets;
        std::array<std::uint8_t, 3> expected;
    };
    const std::vector<Row> rows = {
        {0, {1, 2, 3}},        // armed but never sent
        {1, {2, 3, 4}},
        {19, {20, 21, 22}},
        {100, {101, 102, 103}},
        {254, {255, 0, 1}},    // wraps like data
        {256, {1, 2, 3}},      // the data counter wrapped to 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.data_packets) + " data packets");
        Rig rig;
        RoutingGraph g = sacn_graph({route(1, 1, 1)});
        // The data packets use sequences 1 to n modulo 256, so the three terminations must be n +
        // 1 to n + 3: after 100 packets 101, 102, 103, and after 254 packets 255, 0, 1.
        for (int t = 0; t < row.data_packets; ++t) rig.emission.emit(g.routes[0], level(1), g, std::uint64_t(t) * 23);
        rig.sacn->sent.clear();
        // Only the routes are gone from the new graph, its outputs are the same: a stream ends
        // when no route targets it any more, even if its output stays armed.
        rig.emission.adopt_graph(g, sacn_graph({}));
        ASSERT_EQ(rig.sacn->sent.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(sacn_seq(rig.sacn->sent[k]), row.expected[k]);
    }
}

// Unlike a stream whose route was removed, one whose output is merely disarmed keeps its state,
// because the route still names it. Arming the output again therefore continues the count instead
// of starting at 1.
TEST(Termination, StreamThatStartsAgainContinuesAfterItsTermination) {
    Rig rig;
    RoutingGraph armed = sacn_graph({route(1, 1, 1)});
    RoutingGraph disarmed = armed;
    disarmed.outputs[0].enabled = false;
    for (std::uint64_t t = 0; t < 5; ++t) rig.emission.emit(armed.routes[0], level(1), armed, t * 23);
    rig.emission.adopt_graph(armed, disarmed);  // 6, 7, 8; the route still targets the stream
    rig.emission.adopt_graph(disarmed, armed);
    rig.sacn->sent.clear();
    rig.emission.emit(armed.routes[0], level(1), armed, 200);
    ASSERT_EQ(rig.sacn->sent.size(), 1u);
    EXPECT_EQ(sacn_seq(rig.sacn->sent[0]), 9) << "a sequence behind the termination would be dropped";
}

// shutdown() works from the graph alone, so streams that never sent data are terminated too. It
// goes target by target without merging: two routes on one stream give two triples, six packets,
// where adopt_graph() compares sets of streams.
TEST(Termination, ShutdownTerminatesEveryArmedTargetOncePerTarget) {
    struct Row {
        std::string name;
        std::vector<Route> routes;
        std::vector<std::uint16_t> terminated;
    };
    auto primary_off = [](Route r) { r.output_enabled = false; return r; };
    // A disabled route arms nothing, so it has nothing to terminate; with primary_off the route is
    // still on, and both its primary and its disabled mirror get their triple.
    auto disabled = [](Route r) { r.enabled = false; return r; };
    const std::vector<Row> rows = {
        {"one_route", {route(1, 1, 1)}, {1}},
        {"shared_stream_twice", {route(1, 1, 1), route(2, 1, 1)}, {1, 1}},
        {"disabled_target_still_terminated", {primary_off(route(1, 1, 4, {{1, 5, false}}))}, {4, 5}},
        {"disabled_route_not", {disabled(route(1, 1, 1))}, {}},
        {"art_net_not", {route(1, 3, 1)}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.emission.shutdown(sacn_graph(row.routes));
        EXPECT_EQ(terminated_universes(rig.sacn->sent), row.terminated);
        EXPECT_EQ(rig.emission.counters().sacn_packets, 0u) << "termination is not counted";
    }
}

// ---- Synchronization ------------------------------------------------------------------------

Output synced(Output o, std::uint16_t sync) {
    o.sync_universe = sync;
    return o;
}

// Outputs 1 and 2 share sync universe 700 but send to different places, and output 3 has none.
// Data packets name the sync universe so that receivers can hold the frame until the matching sync
// packet.
TEST(SacnSync, DataCarriesTheSyncAddressAndTheSyncPacketGoesToTheSyncUniverse) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {synced(output(1, OutputKind::sacn, Target::multicast(), 5568, "lo"), 700),
                 synced(output(2, OutputKind::sacn, Target::unicast(ip("10.0.0.9")), 5569), 700),
                 output(3, OutputKind::sacn, Target::multicast(), 5568)};
    g.routes = {route(1, 1, 5), route(2, 2, 6), route(3, 3, 7)};
    for (const Route& r : g.routes) rig.emission.emit(r, level(1), g, 0);
    ASSERT_EQ(rig.sacn->sent.size(), 3u);
    // Bytes 109 and 110 hold the sync address, high byte first: 700 is 2 and 188. Output 3 must
    // carry 0, which in E1.31 means the data is not synchronized.
    const std::vector<int> sync_address = {700, 700, 0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rig.sacn->sent[i].bytes.at(109) << 8 | rig.sacn->sent[i].bytes.at(110), sync_address[i]) << i;

    rig.sacn->sent.clear();
    // sync() is called for output 3 as well and must send nothing, so two ticks give four packets,
    // not six.
    for (int tick = 0; tick < 2; ++tick)
        for (const Output& o : g.outputs) rig.emission.sync(o);
    ASSERT_EQ(rig.sacn->sent.size(), 4u) << "one per output with a sync universe";
    struct Expected {
        std::string iface;
        Ipv4 dst;
        std::uint16_t port;
        std::uint8_t sequence;
    };
    // Both outputs sync universe 700 and count its sequence together.
    const std::vector<Expected> expected = {{"lo", sacn_group(700), 5568, 1}, {"", ip("10.0.0.9"), 5569, 2},
                                            {"lo", sacn_group(700), 5568, 3}, {"", ip("10.0.0.9"), 5569, 4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Sent& p = rig.sacn->sent[i];
        EXPECT_EQ(p.iface, expected[i].iface) << i;
        EXPECT_EQ(p.dst, expected[i].dst) << i;
        EXPECT_EQ(p.port, expected[i].port) << i;
        const auto sync = parse_sacn_sync(p.bytes);
        ASSERT_TRUE(sync) << sync.error();
        EXPECT_EQ(sync->sequence, expected[i].sequence) << i;
        EXPECT_EQ(sync->sync_address, 700) << i;
        EXPECT_EQ(sync->cid, kCid);
    }
    // Sync packets count as sACN traffic, unlike terminations: three data packets plus four syncs.
    EXPECT_EQ(rig.emission.counters().sacn_packets, 3u + 4u);
}

// A sync universe is set here, so it is the protocol alone that keeps the packet from going out.
TEST(SacnSync, AnArtNetOutputSendsNoSync) {
    Rig rig;
    rig.emission.sync(synced(output(1, OutputKind::art_net, Target::broadcast(), 6454), 7));
    EXPECT_TRUE(rig.sacn->sent.empty());
    EXPECT_TRUE(rig.art->sent.empty());
}

// ---- Universe discovery ---------------------------------------------------------------------

std::vector<std::uint16_t> announced(const Announcement& a) {
    std::vector<std::uint16_t> out;
    for (const auto& p : a.pages) {
        const auto page = parse_sacn_discovery(p);
        EXPECT_TRUE(page) << page.error();
        // EXPECT_TRUE lets the function go on after a failure, so an unparsable page has to be
        // skipped before it is dereferenced.
        if (page) out.insert(out.end(), page->universes.begin(), page->universes.end());
    }
    return out;
}

// Outputs are grouped by where their packets go. Outputs 1 and 2 share a place and yield one
// merged, ascending list: 9 from route 1, 3 from its mirror on output 2 and 1 from route 2.
// Art-Net, disarmed outputs, disabled routes and disabled mirrors add nothing.
TEST(SacnAnnouncements, ListTheUniversesEachPlaceReceives) {
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568, "eth0"),
                 output(2, OutputKind::sacn, Target::multicast(), 5568, "eth0"),  // same place as 1
                 output(3, OutputKind::sacn, Target::unicast(ip("10.0.0.9")), 5568, "eth0"),
                 output(4, OutputKind::sacn, Target::multicast(), 5568, "eth1"),
                 output(5, OutputKind::art_net, Target::broadcast(), 6454, "eth0"),
                 output(6, OutputKind::sacn, Target::multicast(), 5568, "eth2")};
    // Position 5 is output 6, the only one on eth2. Disarmed, it must not produce a place of its
    // own, not even an empty one.
    g.outputs[5].enabled = false;
    g.routes = {route(1, 1, 9, {{2, 3}, {3, 4}, {4, 5, false}}),  // a disarmed mirror is not sent
                route(2, 2, 1), route(3, 5, 2), route(4, 6, 8), route(5, 4, 11), route(6, 1, 12)};
    // Position 5 is route 6; were it counted, universe 12 would show up in the eth0 multicast
    // list.
    g.routes[5].enabled = false;
    const auto list = sacn_announcements(g, kCid);
    // ASSERT, because the lines below index the list. They also fix its order: by interface first,
    // then by destination address.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].iface, "eth0");
    EXPECT_EQ(list[0].dst, ip("10.0.0.9")) << "a unicast output announces to its receiver";
    EXPECT_EQ(announced(list[0]), (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(list[1].iface, "eth0");
    EXPECT_EQ(list[1].dst, kSacnDiscoveryGroup);
    EXPECT_EQ(list[1].port, 5568);
    EXPECT_EQ(announced(list[1]), (std::vector<std::uint16_t>{1, 3, 9}));
    EXPECT_EQ(list[2].iface, "eth1");
    // Only 11, from route 5: the mirror with universe 5 on this output is disabled.
    EXPECT_EQ(announced(list[2]), (std::vector<std::uint16_t>{11}));
    const auto first = parse_sacn_discovery(list[1].pages[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cid, kCid);
    EXPECT_EQ(first->source_name, "Plivon");
}

// Two calls share the work: plan_announcements() rebuilds the lists from a graph, and announce()
// sends them when they are due or have changed.
TEST(SacnAnnouncements, GoOutEveryTenSecondsAndAtOnceWhenTheyChange) {
    Rig rig;
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::multicast(), 5568, "lo")};
    g.routes = {route(1, 1, 1)};
    rig.emission.plan_announcements(g);
    std::vector<std::uint64_t> times;
    const auto tick = [&](std::uint64_t t) {
        const std::size_t before = rig.sacn->sent.size();
        rig.emission.announce(t);
        if (rig.sacn->sent.size() != before) times.push_back(t);
    };
    for (std::uint64_t t = 0; t <= 20'010; t += 23) tick(t);
    // The times are the first ticks at or after ten seconds from the last send: 435 * 23 = 10005,
    // then 870 * 23 = 20010.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 10'005, 20'010}));

    // A graph with the same lists (a level moved) changes nothing; another universe goes out at once.
    times.clear();
    // A new plan must be compared with the old one by content. If planning alone triggered a send,
    // each move of the master would put announcements on the wire.
    g.master.level = 10;
    rig.emission.plan_announcements(g);
    tick(20'033);
    g.routes.push_back(route(2, 1, 2));
    rig.emission.plan_announcements(g);
    tick(20'056);
    tick(20'079);
    // The new universe goes out at 20056, and the tick after it is silent again, so a change
    // causes one send and not a run of them.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{20'056}));
    EXPECT_EQ(announced(rig.emission.announcements().at(0)), (std::vector<std::uint16_t>{1, 2}));
    const Sent& last = rig.sacn->sent.back();
    EXPECT_EQ(last.dst, kSacnDiscoveryGroup);
    EXPECT_EQ(last.iface, "lo");
}

// Armed is wider than sending: the disabled mirror on output 2 counts. The Art-Net mirror, the
// mirror on the disarmed output 4 and the disabled route 2 do not.
TEST(ArmedSacn, EveryTargetOfEnabledRoutesOnArmedSacnOutputs) {
    RoutingGraph g = sacn_graph({route(1, 1, 1, {{2, 2, false}, {3, 3, true}, {4, 4, true}})});
    Route off = route(2, 1, 9);
    off.enabled = false;
    g.routes.push_back(off);
    Output disarmed = output(4, OutputKind::sacn, Target::multicast(), 5568);
    disarmed.enabled = false;
    g.outputs.push_back(disarmed);
    EXPECT_EQ(armed_sacn(g), (std::set<StreamKey>{{1, 1}, {2, 2}}));
}

// ---- Outputs and their interfaces ---------------------------------------------------------

TEST(OutputInterfaces, AnEnabledOutputWhoseInterfaceIsMissingOrUnaddressedIsAProblem) {
    // Builds one line of an interface listing. Only the IPv4 entry passes an address; the others
    // keep 0.0.0.0.
    auto entry = [](const char* name, AddrEntry::Family family, const char* addr = "0.0.0.0") {
        AddrEntry e;
        e.name = name;
        e.family = family;
        e.addr = ip(addr);
        e.netmask = ip("255.255.255.0");
        return e;
    };
    // eth0 has its address, eth1 only a link-layer and an IPv6 entry, eth9 is not there at all.
    const std::vector<AddrEntry> entries = {entry("eth0", AddrEntry::Family::other),
                                            entry("eth0", AddrEntry::Family::ipv4, "10.0.0.2"),
                                            entry("eth1", AddrEntry::Family::other),
                                            entry("eth1", AddrEntry::Family::ipv6)};
    // All outputs made here have the same id, so the messages can tell them apart only by label.
    auto named = [](std::string label, std::string iface, bool enabled = true) {
        Output o = output(1, OutputKind::sacn, Target::multicast(), 5568, std::move(iface));
        o.label = std::move(label);
        o.enabled = enabled;
        return o;
    };
    struct Row {
        std::string name;
        std::vector<Output> outputs;
        std::optional<std::string> expected;
    };
    // An output that names no interface has none to miss, and a disabled one sends nothing, so
    // neither is reported. Several problems are joined with semicolons in the order of the
    // outputs, leaving out the healthy ones.
    const std::vector<Row> rows = {
        {"addressed", {named("Stage", "eth0")}, std::nullopt},
        {"no_interface_named", {named("Stage", "")}, std::nullopt},
        {"missing", {named("Stage", "eth9")}, "output `Stage`: interface `eth9` is missing"},
        {"without_ipv4", {named("Stage", "eth1")}, "output `Stage`: interface `eth1` has no IPv4 address"},
        {"disabled_output", {named("Stage", "eth9", false)}, std::nullopt},
        {"each_output_named",
         {named("Stage", "eth9"), named("FOH", "eth0"), named("Truss", "eth1")},
         "output `Stage`: interface `eth9` is missing; output `Truss`: interface `eth1` has no IPv4 address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RoutingGraph g;
        g.outputs = row.outputs;
        // The entries are passed in, so the result does not depend on the interfaces of the
        // machine running the test.
        EXPECT_EQ(output_interface_problems(g, entries), row.expected);
    }
}

// ---- The real emitter ---------------------------------------------------------------------

class LoopbackReceiver {
public:
    LoopbackReceiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at 0, so the system picks a free one and test runs do not collide;
        // getsockname() then tells which it was.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Reads give up after two seconds, so a datagram that does not arrive fails the test
        // instead of hanging it.
        timeval tv{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LoopbackReceiver() { ::close(fd_); }
    // Whether a datagram is waiting now.
    bool waiting() const {
        std::uint8_t byte = 0;
        // MSG_PEEK leaves the datagram in the queue for the next read, and MSG_DONTWAIT overrides
        // the two-second time-out. One byte of room is enough, as only its presence matters.
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
    }
    std::uint16_t port() const { return port_; }
    // Source port of the next datagram, 0 on time-out.
    std::uint16_t next_source_port(std::vector<std::uint8_t>* payload = nullptr) {
        // Larger than both packet sizes used here, 638 and 530 bytes, so no datagram is cut short
        // and its size can be trusted to tell the protocols apart.
        std::vector<std::uint8_t> buf(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // On a time-out the payload is left as it was. 0 can serve as the failure value because
        // the emitter's sockets send from real ports.
        if (n < 0) return 0;
        if (payload) payload->assign(buf.begin(), buf.begin() + n);
        return ntohs(from.sin_port);
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(UdpEmitter, KeepsOneSocketPerInterfaceAcrossAlternatingSends) {
    LoopbackReceiver rx;
    UdpEmitter emitter;
    // Sockets are opened by the first send on an interface, not by the constructor.
    EXPECT_EQ(emitter.sockets(), 0u);
    const std::array<std::uint8_t, 3> datagram{1, 2, 3};
    const Ipv4 lo = ip("127.0.0.1");

    ASSERT_TRUE(emitter.send("lo", lo, rx.port(), datagram));

    // send() only queues the datagram; without the flush the receiver would wait out its time-out.
    emitter.flush();
    std::vector<std::uint8_t> got;
    const std::uint16_t first = rx.next_source_port(&got);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(emitter.send("lo", lo, rx.port(), datagram));
    emitter.flush();
    EXPECT_EQ(rx.next_source_port(), first) << "same interface, same socket";

    // No interface name is a key of its own, separate from lo, although both datagrams reach the
    // same receiver.
    ASSERT_TRUE(emitter.send("", lo, rx.port(), datagram));

    emitter.flush();
    // Both sockets are open at once, so the system gives them different source ports; that is what
    // makes the comparison meaningful.
    const std::uint16_t second = rx.next_source_port();
    EXPECT_NE(second, first) << "another interface has a socket of its own";

    // Two outputs of one protocol on different interfaces alternate within every tick: each keeps
    // its socket, none is made again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(emitter.send("lo", lo, rx.port(), datagram));
        emitter.flush();
        EXPECT_EQ(rx.next_source_port(), first);
        ASSERT_TRUE(emitter.send("", lo, rx.port(), datagram));
        emitter.flush();
        EXPECT_EQ(rx.next_source_port(), second);
    }
    // Five sends on lo and four without a name still leave two sockets, one per interface name.
    EXPECT_EQ(emitter.sockets(), 2u);
}

// A bound socket keeps the address its interface had when it was opened. After
// interfaces_changed() the sockets are gone, and the next send opens one with the current address.
TEST(UdpEmitter, MakesItsSocketsAgainWhenInterfacesChange) {
    LoopbackReceiver rx;
    UdpEmitter emitter;
    const std::array<std::uint8_t, 1> datagram{7};
    ASSERT_TRUE(emitter.send("lo", ip("127.0.0.1"), rx.port(), datagram));
    emitter.flush();
    rx.next_source_port();
    emitter.interfaces_changed();
    EXPECT_EQ(emitter.sockets(), 0u) << "sockets bound to the addresses of then are closed";
    ASSERT_TRUE(emitter.send("lo", ip("127.0.0.1"), rx.port(), datagram));
    emitter.flush();
    rx.next_source_port();
    EXPECT_EQ(emitter.sockets(), 1u);
}

// A tick's datagrams wait for the flush and then all leave, in order, even when the system refuses
// one among them (UDP to port 0); only the accepted ones are counted.
TEST(UdpEmitter, ATicksDatagramsLeaveAtTheFlushAndARefusedOneIsNotCounted) {
    LoopbackReceiver rx;
    // Built without sinks, so this emission uses its own UDP emitters instead of recorders.
    Emission emission(kCid);
    RoutingGraph g;
    g.outputs = {output(1, OutputKind::sacn, Target::unicast(ip("127.0.0.1")), rx.port(), "lo"),
                 output(2, OutputKind::sacn, Target::unicast(ip("127.0.0.1")), 0, "lo"),
                 output(3, OutputKind::art_net, Target::unicast(ip("127.0.0.1")), rx.port(), "lo")};
    // Route 3 goes to the output with port 0 and sits in the middle, so accepted datagrams lie on
    // both sides of the refused one.
    g.routes = {route(1, 1, 1), route(2, 1, 2), route(3, 2, 3), route(4, 1, 4), route(5, 3, 5), route(6, 1, 6)};
    std::vector<ResolvedTarget> targets;
    for (const Route& r : g.routes) {
        // The vector is reused from route to route, so it is emptied first and each route starts
        // without the targets of the one before.
        targets.clear();
        emission.resolve(r, g, targets);
        // This overload takes targets already resolved, so working out destinations and sending a
        // frame are separate steps.
        emission.emit(targets, level(9), 0);
    }
    EXPECT_FALSE(rx.waiting()) << "nothing leaves before the flush";
    emission.flush();

    std::vector<std::uint16_t> sacn_universes;
    std::size_t artnet = 0;
    // Five of the six routes must arrive: four sACN datagrams and one Art-Net. The refused one
    // uses up no turn, as it does not reach the receiver.
    for (int i = 0; i < 5; ++i) {
        std::vector<std::uint8_t> got;
        ASSERT_NE(rx.next_source_port(&got), 0) << "datagram " << i;
        // The size tells the protocols apart, 638 bytes for sACN against 530 for Art-Net.
        if (got.size() == kE131Size)
            sacn_universes.push_back(static_cast<std::uint16_t>(got.at(113) << 8 | got.at(114)));
        else
            ++artnet;
    }
    // Order is checked within sACN only; where the Art-Net datagram falls among the others is left
    // open. Universe 3 is the refused one, and 4 and 6 after it show that the batch went on.
    EXPECT_EQ(sacn_universes, (std::vector<std::uint16_t>{1, 2, 4, 6}));
    EXPECT_EQ(artnet, 1u);
    EXPECT_FALSE(rx.waiting());
    // The counters are read after the flush, since only then is it known which datagrams the
    // system accepted.
    EXPECT_EQ(emission.counters().sacn_packets, 4u) << "the refused datagram is not counted";
    EXPECT_EQ(emission.counters().sacn_bytes, 4u * kE131Size);
    EXPECT_EQ(emission.counters().artnet_packets, 1u);
}

}  // namespace
}  // namespace plivon
