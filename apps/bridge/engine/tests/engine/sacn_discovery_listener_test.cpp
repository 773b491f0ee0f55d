// The sACN discovery listener on loopback: it lists what arrives on the discovery group, leaves out
// the engine's own announcements, and shares the sACN port with the engine's receivers without
// taking any of their traffic.
#include "engine/sacn_discovery_listener.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "engine_test_support.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

const Cid kConsole = make_cid(0xC0);
const Cid kOwn = make_cid(0xE16);

struct DiscoveryListener : ::testing::Test, CaptureRig {
    std::uint16_t port = free_port();
    SendSocket out = *make_send_socket("lo");

    void TearDown() override { stop_all_captures(captures); }

    void announce(const Cid& cid, const std::string& name, const std::vector<std::uint16_t>& universes) {
        for (const auto& page : build_sacn_discovery(cid, name, universes))
            ASSERT_TRUE(out.send_to(kSacnDiscoveryGroup, port, page));
    }
};

TEST_F(DiscoveryListener, ListsTheSendersHeardOnTheDiscoveryGroup) {
    SacnDiscoveryListener listener(port);
    ASSERT_TRUE(listener.start({"lo"})) << listener.error();
    listener.ignore(kOwn);
    std::vector<std::uint16_t> universes(600);  // two pages
    std::iota(universes.begin(), universes.end(), std::uint16_t{1});

    // Ours first: once the console's list is in, ours has been read and left out.
    announce(kOwn, "Plivon", {1});
    announce(kConsole, "Console", universes);
    ASSERT_TRUE(eventually([&] {
        const auto list = listener.list();
        return list.size() == 1 && list[0].universes.size() == universes.size();
    }));
    const SacnSenderSeen seen = listener.list().at(0);
    EXPECT_EQ(seen.name, "Console");
    EXPECT_EQ(seen.cid, kConsole);
    EXPECT_EQ(seen.universes, universes);
    EXPECT_EQ(seen.address, kLoopback);
    EXPECT_EQ(seen.iface, "lo");
}

TEST_F(DiscoveryListener, NamesTheInterfacesItCannotListenOn) {
    SacnDiscoveryListener listener(port);
    EXPECT_FALSE(listener.start({"plivon-none0"}));
    EXPECT_EQ(listener.error(), "sACN discovery: no interface to listen on (plivon-none0)");
    EXPECT_TRUE(listener.start({"plivon-none0", "lo"}));
    EXPECT_EQ(listener.error(), "sACN discovery: not listening on plivon-none0");
}

// The engine's sACN receiver and the listener hold the same port. Every unicast datagram must
// still reach the receiver (the system spreads a port's unicast over the sockets that may take it,
// by sender), multicast data goes to the receiver and discovery to the listener.
TEST_F(DiscoveryListener, SharesThePortWithTheEnginesReceiverAndTakesNothingFromIt) {
    RoutingGraph graph;
    graph.sources = {sacn_source(1, {1}, "lo", port)};
    graph.sources[0].universe_map = {UniverseTap{1, 0, true}};
    sync_captures(graph, captures, tables, true, context);
    SacnDiscoveryListener listener(port);
    ASSERT_TRUE(listener.start({"lo"})) << listener.error();

    constexpr std::uint64_t kConsoles = 24;
    std::vector<SendSocket> consoles;
    for (std::uint64_t i = 0; i < kConsoles; ++i) consoles.push_back(*make_send_socket("lo"));
    for (std::uint64_t i = 0; i < kConsoles; ++i) {
        // Universe 2: a universe keeps 8 senders, and these must not crowd out the console below.
        const auto packet = build_e131(2, frame_of(9), 1, make_cid(0x100 + i), 100);
        ASSERT_TRUE(consoles[i].send_to(kLoopback, port, packet));
    }
    ASSERT_TRUE(eventually([&] { return stats->packets.load() >= kConsoles; }));

    std::uint64_t sent = 0;
    ASSERT_TRUE(eventually([&] {
        out.send_to(sacn_group(1), port, build_e131(1, frame_of(42), std::uint8_t(++sent), kConsole, 100));
        return newest(*tables.at(1), 0) == frame_of(42);
    }));
    announce(kConsole, "Console", {1});
    ASSERT_TRUE(eventually([&] { return listener.list().size() == 1; }));
    // Give a stray datagram time to arrive before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stats->packets.load(), kConsoles + sent) << "every data packet and nothing else";
}

}  // namespace
}  // namespace plivon
