// The whole engine on real sockets: an sACN and an Art-Net capture on loopback feed one HTP route
// whose result leaves as Art-Net and as sACN to unicast loopback receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/handle.hpp"
#include "engine_test_support.hpp"
#include "listen_socket.hpp"
#include "proto/net.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;
using namespace std::chrono_literals;

// A port nobody listens on right now, for a capture to take.
std::uint16_t free_port() {
    auto probe = make_listen_socket("lo", 0, {}, false);
    return probe ? port_of(*probe) : 0;
}

struct Receiver {
    ListenSocket socket = *make_listen_socket("lo", 0, {}, false);
    std::uint16_t port = port_of(socket);
    std::vector<std::vector<std::uint8_t>> got;

    // Reads for a while; a 44 Hz stream never lets the receive time out, so the time is bounded.
    void drain(std::chrono::milliseconds for_at_most = 60ms) {
        const auto until = std::chrono::steady_clock::now() + for_at_most;
        std::array<std::uint8_t, 2048> buf{};
        while (std::chrono::steady_clock::now() < until) {
            auto n = socket.receive(buf);
            if (!n) break;
            got.emplace_back(buf.begin(), buf.begin() + *n);
        }
    }
};

TEST(EngineLoopback, MergesSacnAndArtNetInputsAndSendsBothProtocols) {
    Receiver art_rx, sacn_rx;
    const std::uint16_t sacn_in = free_port();
    const std::uint16_t art_in = free_port();
    ASSERT_NE(sacn_in, 0);
    ASSERT_NE(art_in, 0);

    RoutingGraph graph;
    Source s = sacn_source(1, {7}, "lo", sacn_in);
    s.universe_map = {{7, 0, true}};
    Source a = artnet_source(2, "lo", art_in);
    a.universe_map = {{3, 0, true}};
    graph.sources = {s, a};
    Output art_out = artnet_output(10, Target::unicast(kLoopback), art_rx.port);
    Output sacn_out = sacn_output(11, Target::unicast(kLoopback), sacn_rx.port);
    sacn_out.priority = 150;
    graph.outputs = {art_out, sacn_out};
    Route r = route_to(5, 10, 4, {input_from(1, 0), input_from(2, 0)});
    r.policy = MergePolicy::htp;
    r.mirrors = {{11, 9, true}};
    graph.routes = {r};

    auto [engine, events] = EngineHandle::spawn(graph);
    engine->send(command::Start{});

    const Frame sacn_frame = frame_with({{1, 200}, {2, 10}, {512, 1}});
    const Frame art_frame = frame_with({{1, 50}, {2, 90}});
    const Frame merged = frame_with({{1, 200}, {2, 90}, {512, 1}});
    auto sender = *make_send_socket("lo");
    auto sacn_dgram = build_e131(7, sacn_frame, 1, make_cid(77), 100);
    const auto art_dgram = build_art_dmx(3, 1, art_frame);

    auto has_merged_artnet = [&] {
        for (const auto& bytes : art_rx.got)
            if (auto p = parse_art_dmx(bytes); p && p->universe == 4 && p->data == merged) return true;
        return false;
    };
    auto has_merged_sacn = [&] {
        for (const auto& bytes : sacn_rx.got)
            if (auto p = parse_e131(bytes); p && p->universe == 9 && p->data == merged) return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(has_merged_artnet() && has_merged_sacn()) && std::chrono::steady_clock::now() < until) {
        sender.send_to(kLoopback, sacn_in, sacn_dgram);
        ++sacn_dgram[111];  // the sender's next sequence number
        sender.send_to(kLoopback, art_in, art_dgram);
        art_rx.drain();
        sacn_rx.drain();
    }
    ASSERT_TRUE(has_merged_artnet()) << "Art-Net datagrams received: " << art_rx.got.size();
    ASSERT_TRUE(has_merged_sacn()) << "sACN datagrams received: " << sacn_rx.got.size();

    // The unicast output announces its universe to its receiver once as it starts (the next one is
    // 10 s later); the rest is the stream.
    const auto announcement = std::find_if(sacn_rx.got.begin(), sacn_rx.got.end(),
                                           [](const auto& bytes) { return parse_sacn_discovery(bytes).ok(); });
    ASSERT_NE(announcement, sacn_rx.got.end()) << "no universe discovery packet";
    const auto listed = parse_sacn_discovery(*announcement);
    EXPECT_EQ(listed->universes, std::vector<std::uint16_t>{9});
    EXPECT_EQ(listed->source_name, "Plivon");
    sacn_rx.got.erase(announcement);

    // The sACN stream: one sender identity, our priority, consecutive sequence numbers.
    std::optional<std::uint8_t> prev;
    for (const auto& bytes : sacn_rx.got) {
        auto p = parse_e131(bytes);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->priority, 150);
        EXPECT_EQ(p->universe, 9);
        EXPECT_FALSE(p->terminated);
        EXPECT_NE(p->cid, make_cid(77)) << "the engine sends with its own identity";
        if (prev) {
            EXPECT_EQ(bytes.at(111), static_cast<std::uint8_t>(*prev + 1));
        }
        prev = bytes.at(111);
    }
    const Cid engine_cid = parse_e131(sacn_rx.got.front())->cid;
    EXPECT_EQ(listed->cid, engine_cid);

    engine->shutdown();
    sacn_rx.got.clear();
    sacn_rx.drain(2s);  // the stream has ended: this reads up to the time-out after its last packet
    ASSERT_GE(sacn_rx.got.size(), 3u);
    const std::size_t first_end = sacn_rx.got.size() - 3;
    // The termination continues the stream's sequence, or receivers may discard it.
    const std::uint8_t before = first_end > 0 ? sacn_rx.got[first_end - 1].at(111)
                                              : static_cast<std::uint8_t>(sacn_rx.got[first_end].at(111) - 1);
    for (std::size_t i = first_end; i < sacn_rx.got.size(); ++i) {
        auto p = parse_e131(sacn_rx.got[i]);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->terminated);
        EXPECT_EQ(p->universe, 9);
        EXPECT_EQ(p->cid, engine_cid);
        EXPECT_EQ(sacn_rx.got[i].at(111), static_cast<std::uint8_t>(before + (i - first_end) + 1));
    }

    // The route reported its active input once it had one: input 0, the first live one.
    std::vector<ActiveSource> changes;
    while (auto e = events.try_recv())
        if (auto* a = std::get_if<event::ActiveSource>(&*e)) changes.push_back(a->payload);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), (ActiveSource{5, 0, "priority"}));
}

}  // namespace
}  // namespace plivon
