// The sACN discovery listener on loopback: it lists what arrives on the discovery group, leaves out
// the engine's own announcements, and shares the sACN port with the engine's receivers without
// taking any of their traffic.
#include "engine/sacn_discovery_listener.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "engine_test_support.hpp"
#include "netns.hpp"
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

// Two networks in namespaces of the test's own: a sender on each link is listed with the address
// it sent from and the interface its packets came in on; a listener named one interface lists only
// what came in there. The default port 5568 is free inside a fresh namespace.
TEST(DiscoveryListenerOnTwoLinks, ListsEachSenderWithItsInterface) {
    TwoLinks net;
    if (!net.ok()) GTEST_SKIP() << "network namespaces cannot be made here (ip netns add / veth failed)";
    std::array<std::optional<SendSocket>, 2> links;
    net.in_tx([&] {
        links[0] = make_send_socket("a1");
        links[1] = make_send_socket("a2");
    });
    ASSERT_TRUE(links[0] && links[1]);
    const auto announce = [&] {
        for (int link : {1, 2})
            for (const auto& page : build_sacn_discovery(make_cid(std::uint64_t(link)), "Desk " + std::to_string(link),
                                                         link == 1 ? std::vector<std::uint16_t>{1, 2}
                                                                   : std::vector<std::uint16_t>{7}))
                links[std::size_t(link - 1)]->send_to(kSacnDiscoveryGroup, 5568, page);
    };
    const auto names = [](const std::vector<SacnSenderSeen>& list) {
        std::string text;
        for (const auto& x : list) text += x.name + "@" + x.iface + " ";
        return text;
    };

    std::optional<SacnDiscoveryListener> listener;
    net.in_rx([&] {
        listener.emplace();
        EXPECT_TRUE(listener->start()) << listener->error();
    });
    ASSERT_TRUE(eventually([&] {
        announce();
        return listener->list().size() == 2;
    })) << names(listener->list());
    const auto seen = listener->list();
    EXPECT_EQ(seen[0].name, "Desk 1");
    EXPECT_EQ(seen[0].iface, "b1");
    EXPECT_EQ(seen[0].address, *Ipv4::parse("10.77.1.1"));
    EXPECT_EQ(seen[0].universes, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(seen[1].name, "Desk 2");
    EXPECT_EQ(seen[1].iface, "b2");
    EXPECT_EQ(seen[1].address, *Ipv4::parse("10.77.2.1"));
    EXPECT_EQ(seen[1].universes, (std::vector<std::uint16_t>{7}));
    listener.reset();

    net.in_rx([&] {
        listener.emplace();
        EXPECT_TRUE(listener->start({"b1"})) << listener->error();
    });
    ASSERT_TRUE(eventually([&] {
        announce();
        return !listener->list().empty();
    }));
    for (int i = 0; i < 5; ++i) announce();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(names(listener->list()), "Desk 1@b1 ");
    listener.reset();  // stopped before the namespaces go
}

}  // namespace
}  // namespace plivon
