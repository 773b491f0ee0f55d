// Art-Net discovery between two network namespaces the test makes: a controller on one side polls
// and sees the universes Plivon's sources tap; a node on that side answers Plivon's polls and
// shows up in its list. Port 6454 exists only inside the namespaces.
#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <vector>

#include "engine/capture.hpp"
#include "engine/discovery_service.hpp"
#include "engine_test_support.hpp"
#include "netns.hpp"
#include "proto/artnet_poll.hpp"
#include "proto/hwaddr.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

const Ipv4 kPlivon1{{10, 77, 1, 2}};
const Ipv4 kPlivon2{{10, 77, 2, 2}};
const Ipv4 kBroadcast1{{10, 77, 1, 255}};
const Ipv4 kBroadcast2{{10, 77, 2, 255}};

Source tapping(std::uint32_t id, std::string iface, std::vector<UniverseTap> taps, bool answer = true) {
    Source s = artnet_source(id, std::move(iface), kArtNetPort);
    std::get<ArtNetKind>(s.kind).answer_poll = answer;
    s.universe_map = std::move(taps);
    return s;
}

struct ArtNetDiscovery : ::testing::Test, CaptureRig {
    std::unique_ptr<TwoLinks> net;
    // The far side's Art-Net port: a controller polling Plivon and a node answering Plivon's polls.
    std::optional<PortSocket> wire;
    std::array<std::optional<SendSocket>, 2> controller;
    std::shared_ptr<DiscoveryService> discovery;

    void SetUp() override {
        net = std::make_unique<TwoLinks>();
        if (!net->ok()) GTEST_SKIP() << "network namespaces cannot be made here (ip netns add / veth failed)";
        net->in_tx([&] {
            wire = make_port_socket(kArtNetPort, true);
            controller[0] = make_send_socket("a1");
            controller[1] = make_send_socket("a2");
        });
        ASSERT_TRUE(wire && controller[0] && controller[1]);
        // Made in the namespace, its thread and sockets stay there.
        net->in_rx([&] { discovery = std::make_shared<DiscoveryService>(); });
        context.discovery = discovery;
    }
    void TearDown() override {
        if (net && net->ok()) net->in_rx([&] {
                stop_all_captures(captures);
                discovery.reset();
            });
    }
    void run(const std::vector<Source>& sources) {
        RoutingGraph graph;
        graph.sources = sources;
        net->in_rx([&] { sync_captures(graph, captures, tables, true, context); });
    }

    // Reads the far side's port for `ms`: Plivon's polls are answered as a node with universes
    // 3 and 4 would; Plivon's replies are kept.
    std::vector<ArtPollReply> pump(int ms) {
        std::vector<ArtPollReply> replies;
        ReceiveBatch batch(16, 1024);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{wire->fd(), POLLIN, 0};
            (void)::poll(&p, 1, 10);
            while (const std::size_t n = wire->receive(batch)) {
                for (std::size_t k = 0; k < n; ++k) {
                    const Arrival& a = batch.arrival(k);
                    const std::span<const std::uint8_t> bytes = batch.bytes(k);
                    if (a.from.addr != kPlivon1 && a.from.addr != kPlivon2) continue;
                    if (art_net_opcode(bytes) == kOpPollReply) {
                        if (auto r = parse_art_poll_reply(bytes)) replies.push_back(*r);
                    } else if (parse_art_poll(bytes)) {
                        const NodeIdentity node{Ipv4{{10, 77, 1, 1}}, MacAddress{2, 0, 0, 0, 0, 1}, "FarNode",
                                                "A node on the far side", "ok"};
                        for (const auto& reply : build_art_poll_replies(node, {3, 4}))
                            controller[0]->send_to(a.from.addr, kArtNetPort, reply);
                    }
                }
            }
        }
        return replies;
    }
    std::vector<ArtPollReply> poll_from(int link, const std::vector<std::uint8_t>& poll, int ms = 400) {
        controller[std::size_t(link - 1)]->send_to(link == 1 ? kBroadcast1 : kBroadcast2, kArtNetPort, poll);
        return pump(ms);
    }
};

std::vector<std::uint8_t> plain_poll() {
    const auto p = build_art_poll();
    return {p.begin(), p.end()};
}

std::vector<std::uint8_t> targeted_poll(std::uint16_t bottom, std::uint16_t top) {
    auto p = plain_poll();
    p[12] = 0x20;
    p[14] = std::uint8_t(top >> 8);
    p[15] = std::uint8_t(top);
    p[16] = std::uint8_t(bottom >> 8);
    p[17] = std::uint8_t(bottom);
    return p;
}

TEST_F(ArtNetDiscovery, AControllerSeesTheTappedUniversesOfEachAnsweringSource) {
    run({tapping(1, "b1", {{1, 0}, {2, 1}, {0x15, 2}, {9, 3, false}}),
         tapping(2, "b2", {{5, 0}}, /*answer=*/false)});
    MacAddress b1{};
    net->in_rx([&] { b1 = hardware_address("b1").value_or(MacAddress{}); });

    std::vector<ArtPollReply> replies;
    ASSERT_TRUE(eventually([&] {
        replies = poll_from(1, plain_poll(), 100);
        return !replies.empty();
    }));
    pump(1000);  // a poller is answered once a second
    replies = poll_from(1, plain_poll());
    ASSERT_EQ(replies.size(), 2u);
    // Universes 1 and 2 share Net and Sub-Net; 0x15 is of another Sub-Net; the disabled tap is not announced.
    EXPECT_EQ(replies[0].outputs, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(replies[1].outputs, (std::vector<std::uint16_t>{0x15}));
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].address, kPlivon1);
        EXPECT_EQ(replies[i].mac, b1);
        EXPECT_EQ(replies[i].bind_index, i + 1);
        EXPECT_EQ(replies[i].short_name, "Plivon");
        EXPECT_EQ(replies[i].style, 0x00);
    }

    // A second poll within the second is not answered: one answer per poller per second.
    EXPECT_TRUE(poll_from(1, plain_poll(), 200).empty());
    pump(1000);
    // Targeted at Sub-Net 1 only.
    replies = poll_from(1, targeted_poll(0x10, 0x1F));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].outputs, (std::vector<std::uint16_t>{0x15}));
    // The source on link 2 does not answer.
    EXPECT_TRUE(poll_from(2, plain_poll()).empty());
}

TEST_F(ArtNetDiscovery, PlivonListsTheNodesThatAnswerItsPollsButNotItself) {
    for (const bool engine_holds_port : {true, false}) {
        SCOPED_TRACE(engine_holds_port ? "through the engine's receiver" : "through the service's own socket");
        net->in_rx([&] { discovery = std::make_shared<DiscoveryService>(); });
        context.discovery = discovery;
        if (engine_holds_port) run({tapping(1, "b1", {{1, 0}})});
        else run({});
        discovery->want({"b1"});
        std::vector<ArtNetNodeSeen> nodes;
        ASSERT_TRUE(eventually([&] {
            pump(50);
            nodes = discovery->nodes();
            return !nodes.empty();
        }));
        pump(300);  // any reply Plivon sent itself would be in by now
        nodes = discovery->nodes();
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].name, "FarNode");
        EXPECT_EQ(nodes[0].address, (Ipv4{{10, 77, 1, 1}}));
        EXPECT_EQ(nodes[0].iface, "b1");
        EXPECT_EQ(nodes[0].outputs, (std::vector<std::uint16_t>{3, 4}));
        net->in_rx([&] { stop_all_captures(captures); });
    }
}

}  // namespace
}  // namespace plivon
