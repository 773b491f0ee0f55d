// The whole engine while its interface changes under it, in network namespaces the test makes:
// the engine's namespace holds b1, the show network's side holds a1 (10.77.1.1/24), a veth pair.
// The interface is re-addressed, removed and made again, or given its address only after start,
// as DHCP, a re-plugged adapter or a rebuilt VLAN do.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/handle.hpp"
#include "engine_test_support.hpp"
#include "listen_socket.hpp"
#include "netns.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;
using namespace std::chrono_literals;

constexpr std::uint16_t kFeedPort = 6454;  // the engine's Art-Net input, on its own loopback

struct Heard {
    Ipv4 from;
    std::vector<std::uint8_t> bytes;
};

// One datagram from a listening socket (it gives up after its 100 ms time-out), with its sender.
std::optional<Heard> hear(const ListenSocket& s) {
    std::array<std::uint8_t, 2048> buf{};
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(s.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;
    return Heard{Ipv4::from_host_u32(ntohl(from.sin_addr.s_addr)), {buf.begin(), buf.begin() + n}};
}

struct ChangingInterface : ::testing::Test {
    NetNamespace eng{"eng"}, peer{"peer"};
    std::shared_ptr<EngineHandle> engine;
    std::optional<Receiver<EngineEvent>> events;
    std::optional<SendSocket> feeder;  // in the engine's namespace, to its Art-Net input

    void SetUp() override {
        if (!eng.ok() || !peer.ok() || !plug())
            GTEST_SKIP() << "network namespaces cannot be made here (ip netns add / veth failed)";
    }
    void TearDown() override {
        if (engine) engine->shutdown();
    }

    // The veth pair, made (again): a1 with its address, b1 up without one.
    bool plug() {
        return peer.ip("link add a1 type veth peer name b1 netns " + eng.name()) &&
               peer.ip("addr add 10.77.1.1/24 dev a1") && peer.ip("link set a1 up") && eng.ip("link set b1 up");
    }
    bool unplug() { return peer.ip("link del a1"); }

    // An Art-Net source on the engine's loopback (universe 0 to slot 0) feeding route 5, which
    // sends universe 1 of `out`.
    void start(const Output& out) {
        RoutingGraph graph;
        Source in = artnet_source(1, "lo", kFeedPort);
        in.universe_map = {{0, 0, true}};
        graph.sources = {in};
        graph.outputs = {out};
        graph.routes = {route_to(5, out.id, 1, {input_from(1, 0)})};
        start(std::move(graph));
    }
    void start(RoutingGraph graph) {
        eng.in([&] {
            auto [handle, rx] = EngineHandle::spawn(std::move(graph));
            engine = std::move(handle);
            events.emplace(std::move(rx));
            feeder = make_send_socket("lo");
        });
        engine->send(command::Start{});
    }
    void feed(std::uint8_t level) {
        const auto d = build_art_dmx(0, 1, frame_of(level));
        feeder->send_to(kLoopback, kFeedPort, d);
    }

    ListenSocket listen_on_peer(std::uint16_t port, const std::vector<Ipv4>& groups) {
        std::optional<ListenSocket> s;
        peer.in([&] { s = make_listen_socket("a1", port, groups, true); });
        EXPECT_TRUE(s);
        return std::move(*s);
    }

    // Feeds `level` until the peer hears an sACN packet of universe 1 carrying it; its sender.
    std::optional<Ipv4> peer_hears_sacn(const ListenSocket& s, std::uint8_t level) {
        std::optional<Ipv4> from;
        eventually([&] {
            feed(level);
            for (int i = 0; i < 8; ++i) {
                auto h = hear(s);
                if (!h) break;
                auto p = parse_e131(h->bytes);
                if (p && p->universe == 1 && !p->terminated && p->data == frame_of(level)) from = h->from;
            }
            return from.has_value();
        });
        return from;
    }

    // Whether a statistics report of the running engine comes whose error satisfies `want` (they
    // come once a second); the last error seen is kept for the failure message.
    bool stats_say(const std::function<bool(const std::optional<std::string>&)>& want) {
        const auto until = std::chrono::steady_clock::now() + 6s;
        while (std::chrono::steady_clock::now() < until) {
            auto e = events->recv_for(200ms);
            const auto* stats = e ? std::get_if<event::Stats>(&*e) : nullptr;
            if (!stats || !stats->payload.running) continue;
            last_error = stats->payload.error.value_or("none");
            if (want(stats->payload.error)) return true;
        }
        return false;
    }
    std::string last_error;
};

const Ipv4 kUniverse1 = sacn_group(1);

Output sacn_out_on_b1() {
    Output o = sacn_output(10);
    o.iface = "b1";
    return o;
}

TEST_F(ChangingInterface, SacnOutputFollowsANewAddress) {
    ASSERT_TRUE(eng.ip("addr add 10.77.1.2/24 dev b1"));
    start(sacn_out_on_b1());
    const ListenSocket rx = listen_on_peer(5568, {kUniverse1});
    EXPECT_EQ(peer_hears_sacn(rx, 7), Ipv4::parse("10.77.1.2"));

    // A renewal that hands out another address: the old one is gone.
    ASSERT_TRUE(eng.ip("addr flush dev b1") && eng.ip("addr add 10.77.1.3/24 dev b1"));
    EXPECT_EQ(peer_hears_sacn(rx, 8), Ipv4::parse("10.77.1.3"));
}

TEST_F(ChangingInterface, SacnOutputResumesOnAnInterfaceMadeAgainAndReportsItMissingMeanwhile) {
    ASSERT_TRUE(eng.ip("addr add 10.77.1.2/24 dev b1"));
    start(sacn_out_on_b1());
    {
        const ListenSocket rx = listen_on_peer(5568, {kUniverse1});
        ASSERT_EQ(peer_hears_sacn(rx, 7), Ipv4::parse("10.77.1.2"));
    }
    ASSERT_TRUE(unplug());
    EXPECT_TRUE(stats_say([](const auto& e) { return e == "output `sACN out`: interface `b1` is missing"; }))
        << last_error;

    ASSERT_TRUE(plug() && eng.ip("addr add 10.77.1.2/24 dev b1"));
    const ListenSocket rx = listen_on_peer(5568, {kUniverse1});
    EXPECT_EQ(peer_hears_sacn(rx, 9), Ipv4::parse("10.77.1.2"));
    EXPECT_TRUE(stats_say([](const auto& e) { return !e.has_value(); })) << "the error clears: " << last_error;
}

TEST_F(ChangingInterface, SacnOutputStartsWhenItsInterfaceGetsItsAddressAfterStart) {
    start(sacn_out_on_b1());
    EXPECT_TRUE(stats_say([](const auto& e) { return e == "output `sACN out`: interface `b1` has no IPv4 address"; }))
        << last_error;

    ASSERT_TRUE(eng.ip("addr add 10.77.1.2/24 dev b1"));
    const ListenSocket rx = listen_on_peer(5568, {kUniverse1});
    EXPECT_EQ(peer_hears_sacn(rx, 7), Ipv4::parse("10.77.1.2"));
    EXPECT_TRUE(stats_say([](const auto& e) { return !e.has_value(); })) << "the error clears: " << last_error;
}

TEST_F(ChangingInterface, ArtNetBroadcastGoesToTheSubnetWhenNoBroadcastIsConfigured) {
    // Two addresses, neither with a broadcast configured: the first is the interface's address.
    ASSERT_TRUE(eng.ip("addr add 10.2.0.1/24 dev b1") && eng.ip("addr add 192.168.50.1/24 dev b1"));
    ASSERT_TRUE(peer.ip("addr add 10.2.0.2/24 brd + dev a1"));
    Output out = artnet_output(10, Target::broadcast(), 6455);
    out.iface = "b1";
    start(out);
    const ListenSocket rx = listen_on_peer(6455, {});
    std::optional<Heard> got;
    EXPECT_TRUE(eventually([&] {
        feed(4);
        for (int i = 0; i < 8 && !got; ++i) {
            auto h = hear(rx);
            if (!h) break;
            if (auto p = parse_art_dmx(h->bytes); p && p->universe == 1) got = h;
        }
        return got.has_value();
    }));
    if (got) {
        EXPECT_EQ(got->from, Ipv4::parse("10.2.0.1"));
    }
}

TEST_F(ChangingInterface, SacnSourceResumesOnAnInterfaceMadeAgain) {
    ASSERT_TRUE(eng.ip("addr add 10.77.1.2/24 dev b1"));
    // The output is a unicast stream to a listener on the engine's own loopback.
    std::optional<ListenSocket> out_rx;
    eng.in([&] { out_rx = make_listen_socket("lo", 0, {}, false); });
    ASSERT_TRUE(out_rx);
    RoutingGraph graph;
    Source in = sacn_source(1, {1}, "b1");
    in.universe_map = {{1, 0, true}};
    graph.sources = {in};
    graph.outputs = {sacn_output(10, Target::unicast(kLoopback), port_of(*out_rx))};
    graph.routes = {route_to(5, 10, 1, {input_from(1, 0)})};
    start(std::move(graph));

    const Cid console = make_cid(42);
    auto console_sends = [&](std::uint8_t level) {
        std::optional<SendSocket> tx;
        peer.in([&] { tx = make_send_socket("a1"); });
        std::uint8_t seq = 0;
        return eventually([&] {
            tx->send_to(kUniverse1, 5568, build_e131(1, frame_of(level), ++seq, console, 100));
            // The stream comes every tick, so reading is bounded per round.
            for (int i = 0; i < 8; ++i) {
                auto h = hear(*out_rx);
                if (!h) break;
                if (auto p = parse_e131(h->bytes); p && !p->terminated && p->data == frame_of(level)) return true;
            }
            return false;
        });
    };
    ASSERT_TRUE(console_sends(5));

    ASSERT_TRUE(unplug() && plug() && eng.ip("addr add 10.77.1.2/24 dev b1"));
    EXPECT_TRUE(console_sends(6)) << "multicast arrives again on the interface made again";
}

}  // namespace
}  // namespace plivon
