// Sources on two interfaces of one port, in network namespaces the test makes: two veth links
// join a sending namespace to a receiving one, and nothing leaves them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>

#include "engine/capture.hpp"
#include "engine/handle.hpp"
#include "engine_test_support.hpp"
#include "netns.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

struct TwoInterfaces : ::testing::Test, CaptureRig {
    std::unique_ptr<TwoLinks> net;
    static constexpr std::uint16_t kPort = 40123;  // inside the namespaces only

    void SetUp() override {
        net = std::make_unique<TwoLinks>();
        if (!net->ok()) GTEST_SKIP() << "network namespaces cannot be made here (ip netns add / veth failed)";
    }
    void TearDown() override {
        if (net && net->ok()) net->in_rx([&] { stop_all_captures(captures); });
    }
    void run(const std::vector<Source>& sources) {
        RoutingGraph graph;
        graph.sources = sources;
        net->in_rx([&] { sync_captures(graph, captures, tables, true, context); });
    }
    // Sends out of interface a<link> of the sending namespace; one socket per link, as one console
    // per link would (a socket stays in the namespace it was made in).
    void send(int link, Ipv4 dst, const std::vector<std::uint8_t>& bytes) {
        auto& out = links[std::size_t(link - 1)];
        if (!out) net->in_tx([&] { out = make_send_socket("a" + std::to_string(link)); });
        ASSERT_TRUE(out);
        out->send_to(dst, kPort, bytes);
    }
    std::array<std::optional<SendSocket>, 2> links;
    bool holds(std::uint32_t source, unsigned slot, std::uint8_t level) const {
        return newest(*tables.at(source), slot) == frame_of(level);
    }
};

TEST_F(TwoInterfaces, SacnGroupIsTakenOnlyOnTheSourcesInterface) {
    run({sacn_source(1, {1}, "b1", kPort), sacn_source(2, {1}, "b2", kPort)});
    const Cid console = make_cid(5);
    std::uint8_t sequence = 0;
    auto universe1 = [&](std::uint8_t level) {
        auto d = build_e131(1, frame_of(level), ++sequence, console, 100);
        return std::vector<std::uint8_t>(d.begin(), d.end());
    };
    // Both captures are up once each has taken something.
    ASSERT_TRUE(eventually([&] {
        send(1, sacn_group(1), universe1(1));
        send(2, sacn_group(1), universe1(1));
        return tables[1]->stamp(0) != 0 && tables[2]->stamp(0) != 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last of those are in

    const auto before = stats->packets.load();
    send(1, sacn_group(1), universe1(11));
    send(2, sacn_group(1), universe1(21));
    EXPECT_TRUE(eventually([&] { return holds(1, 0, 11) && holds(2, 0, 21); }));
    // A source that also took the other link's datagram would hold its level, and count it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(holds(1, 0, 11));
    EXPECT_TRUE(holds(2, 0, 21));
    EXPECT_EQ(stats->packets.load(), before + 2);
}

// A console on network 1 must not play into a source of network 2 because both listen on one
// port; a source whose interface is not there (no index) still takes everything.
TEST_F(TwoInterfaces, ArtNetUnicastAndBroadcastAreTakenOnlyOnTheSourcesInterface) {
    run({artnet_source(1, "b1", kPort), artnet_source(2, "b2", kPort), artnet_source(3, "absent0", kPort)});
    auto art = [](std::uint16_t universe) {
        auto d = build_art_dmx(universe, 1, frame_of(1));
        return std::vector<std::uint8_t>(d.begin(), d.end());
    };
    std::set<std::pair<std::uint32_t, std::uint16_t>> found;
    auto stamped = [&](std::uint32_t source, unsigned slots) {
        for (unsigned slot = 0; slot < slots; ++slot)
            if (tables[source]->stamp(slot) == 0) return false;
        return true;
    };
    ASSERT_TRUE(eventually([&] {
        send(1, *Ipv4::parse("10.77.1.2"), art(1));
        send(2, *Ipv4::parse("10.77.2.2"), art(2));
        send(2, *Ipv4::parse("10.77.2.255"), art(3));
        return stamped(1, 1) && stamped(2, 2) && stamped(3, 3);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // anything taken wrongly is in by now
    while (auto d = discoveries.second.try_recv()) found.emplace(d->source, d->wire);
    const std::set<std::pair<std::uint32_t, std::uint16_t>> expected = {{1, 1}, {2, 2}, {2, 3},
                                                                        {3, 1}, {3, 2}, {3, 3}};
    EXPECT_EQ(found, expected);
}

// The engine on network 1 sends what it receives back onto that network: an Art-Net broadcast is
// delivered to its own sockets and sACN multicast loops back to the host. Neither may come back in
// as a universe of its sources, while a console on the same network still does.
TEST_F(TwoInterfaces, TheEnginesOwnOutputNeverComesBackIn) {
    constexpr std::uint16_t kSacnPort = kPort + 1;
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "b1", kPort), sacn_source(2, {7, 8}, "b1", kSacnPort)};
    Output art_out = artnet_output(10, Target::broadcast(), kPort);
    art_out.iface = "b1";
    Output sacn_out = sacn_output(11, Target::multicast(), kSacnPort);
    sacn_out.iface = "b1";
    graph.outputs = {art_out, sacn_out};
    graph.routes = {route_to(1, 10, 8, {input_from(1, 0)}), route_to(2, 11, 8, {input_from(2, 0)})};

    std::shared_ptr<EngineHandle> engine;
    std::optional<Receiver<EngineEvent>> events;
    net->in_rx([&] {
        auto [handle, rx] = EngineHandle::spawn(graph);
        engine = std::move(handle);
        events.emplace(std::move(rx));
    });
    engine->send(command::Start{});

    std::uint8_t sequence = 0;
    std::set<std::pair<std::uint32_t, std::uint16_t>> found;
    auto console = [&] {
        auto art = build_art_dmx(1, 1, frame_of(5));
        send(1, *Ipv4::parse("10.77.1.2"), {art.begin(), art.end()});
        auto sacn = build_e131(7, frame_of(6), ++sequence, make_cid(5), 100);
        auto& out = links[0];
        out->send_to(sacn_group(7), kSacnPort, sacn);
        while (auto e = events->try_recv())
            if (const auto* d = std::get_if<event::SourceDiscovered>(&*e)) found.emplace(d->payload.source, d->payload.wire);
    };
    // A second and a half of output: the stream's packets come back many times over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        console();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    engine->shutdown();
    console();
    const std::set<std::pair<std::uint32_t, std::uint16_t>> expected = {{1, 1}, {2, 7}};
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace plivon
