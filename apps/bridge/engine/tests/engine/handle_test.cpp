// The engine on its real threads: spawn, start and stop, a frame bridged over loopback, shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/handle.hpp"
#include "engine_test_support.hpp"
#include "listen_socket.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;
using namespace std::chrono_literals;

// A loopback listener on a port of its own.
struct Listener {
    // Port 0 lets the system pick a free port. The socket must stay declared before port, whose
    // initialiser asks the bound socket for its number; members are initialised in declaration
    // order.
    ListenSocket socket = *make_listen_socket("lo", 0, {}, false);
    std::uint16_t port = port_of(socket);

    // Waits about five seconds in all for one datagram and returns only the bytes received, or
    // nothing if none came.
    std::optional<std::vector<std::uint8_t>> next() {
        std::array<std::uint8_t, 2048> buf{};
        for (int tries = 0; tries < 50; ++tries)  // 100 ms receive time-out each
            if (auto n = socket.receive(buf)) return std::vector<std::uint8_t>(buf.begin(), buf.begin() + *n);
        return std::nullopt;
    }
};

// Hides the helper of the same name in plivon::testing, which takes no limit: a name in this
// unnamed namespace is found before one brought in by the using-directive.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look, so a condition met during the final sleep still counts.
    return done();
}

// The first event of kind E within the limit.
template <class E>
std::optional<E> next_event(Receiver<EngineEvent>& events, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // Events of other kinds are taken off the channel and dropped, so the order in which a
        // test asks for kinds matters. The short wait lets the loop notice the deadline on a
        // silent channel.
        auto e = events.recv_for(100ms);
        if (e)
            if (auto* x = std::get_if<E>(&*e)) return *x;
    }
    return std::nullopt;
}

TEST(EngineHandle, SpawnsStoppedAndReportsStatistics) {
    RoutingGraph graph;
    graph.sources = {artnet_source(1, "lo", 0)};
    auto [engine, events] = EngineHandle::spawn(graph);
    EXPECT_FALSE(engine->running());
    EXPECT_TRUE(engine->alive());
    EXPECT_TRUE(next_event<event::Universes>(events));
    auto stats = next_event<event::Stats>(events);
    ASSERT_TRUE(stats);
    EXPECT_FALSE(stats->payload.running);
    EXPECT_FALSE(stats->payload.error);
    engine->shutdown();
}

TEST(EngineHandle, StartAndStopToggleTheRunningFlag) {
    auto [engine, events] = EngineHandle::spawn(RoutingGraph{});
    engine->send(command::Start{});
    // The command is carried out on the worker's thread, so the flag is polled and not read once.
    EXPECT_TRUE(eventually([&] { return engine->running(); }));
    engine->send(command::Stop{});
    EXPECT_TRUE(eventually([&] { return !engine->running(); }));
    engine->shutdown();
}

TEST(EngineHandle, BridgesSacnInToArtNetOutOverLoopback) {
    Listener artnet_rx;
    // The graph needs the sACN port number before the engine exists. The probe obtains a free one,
    // and assigning an empty socket releases it for the engine to bind.
    auto probe = *make_listen_socket("lo", 0, {}, false);
    const std::uint16_t sacn_port = port_of(probe);
    probe = ListenSocket();

    RoutingGraph graph;
    graph.sources = {sacn_source(1, {7}, "lo", sacn_port)};
    graph.outputs = {artnet_output(2, Target::unicast(kLoopback), artnet_rx.port)};
    // The path under test is sACN universe 7 into slot 0 of source 1, then route 5, then universe
    // 3 on output 2.
    graph.routes = {route_to(5, 2, 3, {input_from(1, 0)})};
    auto [engine, events] = EngineHandle::spawn(graph);
    engine->send(command::Start{});

    auto sender = *make_send_socket("lo");
    auto datagram = build_e131(7, frame_with({{1, 255}, {512, 12}}), 1, make_cid(9), 100);
    std::optional<ArtDmxPacket> got;
    // Sends again in each round, since the first datagrams may leave before the engine listens.
    // The sequence number moves on because E1.31 receivers discard repeated ones. Only a packet
    // with channel 1 at 255 ends the wait, so an output frame sent before the input took effect is
    // passed over.
    ASSERT_TRUE(eventually([&] {
        sender.send_to(kLoopback, sacn_port, datagram);
        ++datagram[111];  // the sender's next sequence number
        if (auto bytes = artnet_rx.next())
            if (auto p = parse_art_dmx(*bytes); p && (*p).data[0] == 255) got = p;
        return got.has_value();
    }));
    EXPECT_EQ(got->universe, 3);
    EXPECT_EQ(got->data, frame_with({{1, 255}, {512, 12}}));

    // The discovery was queued while the frames were being bridged; earlier events of other kinds
    // are skipped to reach it.
    auto found = next_event<event::SourceDiscovered>(events);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->payload.wire, 7);
    EXPECT_EQ(found->payload.cid, cid_hex(make_cid(9)));
    engine->shutdown();
}

TEST(EngineHandle, ShutdownTerminatesStreamsJoinsAndClosesTheEvents) {
    Listener sacn_rx;
    RoutingGraph graph;
    graph.outputs = {sacn_output(3, Target::unicast(kLoopback), sacn_rx.port)};
    // A route without inputs still streams, which is enough to have something to terminate.
    graph.routes = {route_to(1, 3, 9, {})};
    auto [engine, events] = EngineHandle::spawn(graph);
    engine->send(command::Start{});
    ASSERT_TRUE(sacn_rx.next()) << "the stream runs";

    engine->shutdown();
    EXPECT_FALSE(engine->alive());
    // Drain what was on the wire; the last three packets are the termination.
    std::vector<std::vector<std::uint8_t>> tail;
    std::array<std::uint8_t, 2048> buf{};
    while (auto n = sacn_rx.socket.receive(buf)) tail.emplace_back(buf.begin(), buf.begin() + *n);
    // Must stop the test here: with fewer than three packets, the unsigned subtraction below would
    // wrap round.
    ASSERT_GE(tail.size(), 3u);
    for (std::size_t i = tail.size() - 3; i < tail.size(); ++i) {
        auto p = parse_e131(tail[i]);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->terminated);
        EXPECT_EQ(p->universe, 9);
    }

    // Queued events are read off first, because recv would return them before it could report the
    // closed channel.
    while (events.try_recv()) {
    }
    EXPECT_FALSE(events.recv()) << "the worker's end closed the event channel";
    engine->send(command::Start{});  // dropped without complaint
    engine->shutdown();              // returns at once
    EXPECT_FALSE(engine->alive());
}

TEST(EngineHandle, AWorkerThatDiesReadsAsNotRunning) {
    // A worker that had started output and then failed: nothing is sent any more, so the shell's
    // quit text and get_running must not say output runs.
    auto [engine, events] = EngineHandle::spawn(
        RoutingGraph{}, [](std::shared_ptr<GraphHolder>, Receiver<Command>, Sender<EngineEvent>,
                           std::shared_ptr<EngineFlags> flags) {
            // The worker never clears this flag, so the false running() below has to come from how
            // the engine handles the worker's end.
            flags->running.store(true);
            throw std::runtime_error("worker failed");
        });
    // An empty result means either five quiet seconds or a closed channel; the closed() check
    // afterwards tells them apart.
    while (events.recv_for(5s)) {
    }
    ASSERT_TRUE(events.closed()) << "the worker ended";
    EXPECT_FALSE(engine->running());
    EXPECT_FALSE(engine->alive());
    engine->shutdown();  // returns at once
}

}  // namespace
}  // namespace plivon
