// The worker driven through handle() and tick() with chosen times: input freshness and holds,
// commands, new graphs, discoveries, and the stages wired in route order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/base64.hpp"
#include "engine/worker.hpp"
#include "engine_test_support.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;
using std::chrono::milliseconds;

// Picks the events of one kind out of a drained list, copying them in their original order. The
// list itself is left alone, so a test can drain once and then ask for several kinds.
template <class E>
std::vector<E> only(const std::vector<EngineEvent>& events) {
    std::vector<E> out;
    for (const auto& e : events)
        if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
}

// Runs the worker on the test's own thread: nothing happens until a test calls handle() or at(),
// so the order of commands, input and ticks is exactly the order written. Packets end up in the
// two recording sinks and reports in the events queue.
class WorkerTest : public ::testing::Test {
protected:
    std::shared_ptr<GraphHolder> holder = std::make_shared<GraphHolder>();
    std::shared_ptr<EngineFlags> flags = std::make_shared<EngineFlags>();
    std::shared_ptr<RecordingSink> artnet = std::make_shared<RecordingSink>();
    std::shared_ptr<RecordingSink> sacn = std::make_shared<RecordingSink>();
    Receiver<EngineEvent> events;
    std::unique_ptr<Worker> worker;

    // Stores the graph in the holder before building the worker on it. A test may boot more than
    // once: the receiver and worker are replaced, but the sinks and flags carry over, so packets
    // of the earlier worker stay in the sinks until cleared.
    void boot(RoutingGraph graph, bool start = true) {
        holder->store(std::make_shared<const RoutingGraph>(std::move(graph)));
        auto [tx, rx] = make_channel<EngineEvent>();
        events = std::move(rx);
        worker = std::make_unique<Worker>(holder, std::move(tx), flags, EngineClock::now(), make_cid(1),
                                          Worker::Sinks{artnet, sacn});
        if (start) worker->handle(command::Start{});
    }
    // Runs one tick at the given time since the engine's start. No real time passes, so a test can
    // jump over seconds at once.
    void at(std::uint64_t ms) { worker->tick(milliseconds(ms)); }
    // Writes a frame straight into the source's table, as if a capture had taken it at that time.
    // The time is on the same scale as at(), and the source must be in the worker's graph, because
    // its table is used without a check.
    void feed(std::uint32_t source, unsigned slot, const Frame& f, std::uint64_t ms) {
        worker->table(source)->write_full(slot, f, ms);
    }
    // Empties the queue, so each call returns only what was reported since the previous one.
    std::vector<EngineEvent> drain() {
        std::vector<EngineEvent> out;
        while (auto e = events.try_recv()) out.push_back(std::move(*e));
        return out;
    }
    // Needs at least one recorded packet, and the last one has to carry data. That holds after a
    // tick that sent data on an output without synchronization, since universe discovery goes out
    // ahead of the data.
    Frame last_sacn_frame() const { return packet_frame(sacn->packets.back()); }
};

// One source, one sACN output, one route reading slot 0.
RoutingGraph one_route(Source source, std::uint32_t ttl_ms = 0) {
    RoutingGraph g;
    g.sources = {std::move(source)};
    g.outputs = {sacn_output(10)};
    g.routes = {route_to(1, 10, 1, {input_from(1, 0)})};
    // The hold time: how long an input stays live after the last tick that found it fresh. With 0
    // it drops out at the first tick that finds it stale, and the route does not wait for its
    // first input either.
    g.routes[0].failover.ttl_ms = ttl_ms;
    return g;
}

struct FreshnessCase {
    const char* name;
    Source source;
    std::uint32_t ttl_ms;
    std::optional<std::uint64_t> terminated_at;  // sACN stream-terminated after this time
    std::vector<std::pair<std::uint64_t, bool>> ticks;  // (now_ms, live?)
};

class Freshness : public WorkerTest, public ::testing::WithParamInterface<FreshnessCase> {};

// A frame arrives at 1000 ms; the rows say at which ticks the input still counts as live.
TEST_P(Freshness, InputIsLiveWhileFreshThenForTheRoutesHold) {
    const auto& c = GetParam();
    boot(one_route(c.source, c.ttl_ms));
    feed(1, 0, frame_of(80), 1000);
    for (auto [ms, live] : c.ticks) {
        // The flag is set before the tick that has to see it. Setting it again on later rows
        // changes nothing.
        if (c.terminated_at && ms >= *c.terminated_at) worker->table(1)->set_terminated(0, true);
        at(ms);
        // Checks both the decision and its effect: the route's active input, and the frame on the
        // wire, which is black once nothing is live.
        EXPECT_EQ(worker->route_state(1)->active.has_value(), live) << "at " << ms << " ms";
        EXPECT_EQ(last_sacn_frame(), live ? frame_of(80) : Frame{}) << "at " << ms << " ms";
    }
}

// The limits are exclusive. A frame from 1000 ms is fresh for 2000 ms on Art-Net, so 2999 is live
// and 3000 is not; sACN has 2500 ms and ends at 3500. A hold of 500 runs from the last fresh tick:
// 2999 + 500 makes 3499 the first dead one. In the row that ticks only at 1000 and 3400, the hold
// already ended at 1500; counted from the end of freshness it would have lasted until 3500. A
// stream terminated at 1500 was last fresh at 1400, so 300 ms of hold end at 1700.
INSTANTIATE_TEST_SUITE_P(
    Worker, Freshness,
    ::testing::Values(
        FreshnessCase{"artnet_two_seconds", artnet_source(1), 0, {}, {{1000, true}, {2999, true}, {3000, false}}},
        FreshnessCase{"manet3_two_seconds", manet3_source(1), 0, {}, {{2999, true}, {3000, false}}},
        FreshnessCase{"sacn_data_loss_time", sacn_source(1), 0, {}, {{3499, true}, {3500, false}}},
        FreshnessCase{"artnet_hold_after_last_fresh_tick",
                      artnet_source(1),
                      500,
                      {},
                      {{2999, true}, {3000, true}, {3498, true}, {3499, false}}},
        FreshnessCase{"sacn_hold_after_last_fresh_tick", sacn_source(1), 500, {}, {{3499, true}, {3998, true}, {3999, false}}},
        FreshnessCase{"hold_counts_from_the_tick_not_the_packet", artnet_source(1), 500, {}, {{1000, true}, {3400, false}}},
        FreshnessCase{"terminated_stream_ends_at_once", sacn_source(1), 0, 1500, {{1400, true}, {1500, false}}},
        FreshnessCase{"terminated_stream_held_through_ttl",
                      sacn_source(1),
                      300,
                      1500,
                      {{1400, true}, {1500, true}, {1699, true}, {1700, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FirstFrameCase {
    const char* name;
    std::uint32_t ttl_ms;
    std::optional<std::uint64_t> input_at;                    // the first frame (80) arrives then
    // An empty frame means that the tick must send no data at all, which differs from Frame{}, a
    // black frame that is sent.
    std::vector<std::pair<std::uint64_t, std::optional<Frame>>> ticks;  // (now_ms, frame sent, if any)
};

class FirstFrame : public WorkerTest, public ::testing::WithParamInterface<FirstFrameCase> {};

// Receivers that hold the look of the engine that ran before must not see it blacked out by the
// first ticks, which run before any input can have arrived.
TEST_P(FirstFrame, ARouteWaitsForItsInputsUpToItsHoldTime) {
    const auto& c = GetParam();
    boot(one_route(sacn_source(1), c.ttl_ms));
    // The output's universe discovery goes out while the route waits: it does not touch the look.
    const auto data_packets = [&] {
        // Counts only packets that parse as sACN data, so the discovery packet sent during the
        // wait does not look like output of the route.
        return std::count_if(sacn->packets.begin(), sacn->packets.end(),
                             [](const auto& p) { return parse_e131(p.bytes).has_value(); });
    };
    for (const auto& [ms, sent] : c.ticks) {
        // Feeds the input once, at the first row that reaches its arrival time; the zero stamp
        // marks a slot not yet written. The frame carries its arrival time and not the tick's, so
        // the one from 300 ms is still fresh at 2000.
        if (c.input_at && ms >= *c.input_at && worker->table(1)->stamp(0) == 0) feed(1, 0, frame_of(80), *c.input_at);
        const auto before = data_packets();
        at(ms);
        if (!sent) {
            EXPECT_EQ(data_packets(), before) << "at " << ms << " ms";
            // There is no frame to compare here: the sink may be empty or hold only a discovery
            // packet.
            continue;
        }
        // Exactly one data packet per tick, and a fatal check, because reading the last frame
        // below relies on it having just been sent.
        ASSERT_EQ(data_packets(), before + 1) << "at " << ms << " ms";
        EXPECT_EQ(last_sacn_frame(), *sent) << "at " << ms << " ms";
    }
}

// With a hold of 1000 ms and no input the route is silent at 900 and gives up waiting by 1100,
// sending black from then on. An input at 300 ends the wait early, and a hold of 0 sends black at
// the very first tick.
INSTANTIATE_TEST_SUITE_P(
    Worker, FirstFrame,
    ::testing::Values(
        FirstFrameCase{"nothing_arrives", 1000, {}, {{0, {}}, {900, {}}, {1100, Frame{}}, {1123, Frame{}}}},
        FirstFrameCase{"input_arrives_within_the_hold", 1000, 300, {{0, {}}, {300, frame_of(80)}, {2000, frame_of(80)}}},
        FirstFrameCase{"no_hold_sends_at_once", 0, {}, {{0, Frame{}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ticks lie close to time zero, where an empty slot could pass for one written just now. The
// hold of 5000 ms outlasts both of them, so a single wrong "fresh" would keep the input live and
// fail the test.
TEST_F(WorkerTest, SlotNeverWrittenIsNeverLive) {
    boot(one_route(artnet_source(1), 5000));
    at(0);
    at(100);
    EXPECT_FALSE(worker->route_state(1)->active);
}

TEST_F(WorkerTest, StoppedWorkerEvaluatesNothingButStillReports) {
    boot(one_route(artnet_source(1)), false);
    // A fresh input is present, so the missing packets and levels come from the worker being
    // stopped and not from a lack of signal.
    feed(1, 0, frame_of(5), 10);
    // The loop includes 1000 ms itself, and the whole run yields exactly one statistics report.
    // Universe reports go out as well, while the route's state is not even created.
    for (std::uint64_t ms = 0; ms <= 1000; ms += 25) at(ms);
    EXPECT_TRUE(sacn->packets.empty());
    EXPECT_EQ(worker->route_state(1), nullptr);
    const auto ev = drain();
    EXPECT_TRUE(only<event::Levels>(ev).empty());
    EXPECT_FALSE(only<event::Universes>(ev).empty());
    const auto stats = only<event::Stats>(ev);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_FALSE(stats[0].payload.running);
}

// Both commands may be repeated or arrive in any state; a second start leaves the flag as it is.
// No tick runs here, so a packet in the sink could only have come from handling the commands.
TEST_F(WorkerTest, StartAndStopToggleRunning) {
    boot(one_route(artnet_source(1)), false);
    worker->handle(command::Start{});
    EXPECT_TRUE(flags->running);
    worker->handle(command::Start{});
    EXPECT_TRUE(flags->running);
    worker->handle(command::Stop{});
    EXPECT_FALSE(flags->running);
    EXPECT_TRUE(sacn->packets.empty()) << "stopping sends no termination";
}

TEST_F(WorkerTest, RefusedGraphReportsOnceAndKeepsTheRunningGraph) {
    boot(one_route(artnet_source(1)));
    const auto before = worker->graph();
    // The bad graph names another interface than the running one, so the report's input_iface
    // shows that it describes the refused graph.
    RoutingGraph bad = one_route(artnet_source(1, "en1"));
    bad.routes[0].output = 99;
    worker->handle(make_set_graph(bad));

    const auto ev = drain();
    EXPECT_TRUE(only<event::GraphChanged>(ev).empty());
    const auto stats = only<event::Stats>(ev);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].payload.error, "route 1 references missing output 99");
    EXPECT_EQ(stats[0].payload.input_iface, "en1");
    EXPECT_FALSE(stats[0].payload.running);
    // Compares the pointers, not the contents: the worker must go on with the very same graph
    // object, not with an equal copy.
    EXPECT_EQ(worker->graph(), before);
}

TEST_F(WorkerTest, AcceptedGraphIsAdoptedAndReported) {
    boot(one_route(artnet_source(1)));
    RoutingGraph next = one_route(artnet_source(1));
    next.sources.push_back(sacn_source(2));
    worker->handle(make_set_graph(next));
    EXPECT_EQ(*worker->graph(), next);
    // The table exists as soon as the command has been handled, before any tick, so a capture or
    // monitor of the new source has somewhere to go.
    EXPECT_NE(worker->table(2), nullptr) << "a new source id gets its table";
    const auto changed = only<event::GraphChanged>(drain());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(*changed[0].payload, next);
}

TEST_F(WorkerTest, RemovedRouteForgetsItsLastLook) {
    RoutingGraph g = one_route(artnet_source(1));
    g.routes[0].failover.on_signal_loss = OnSignalLoss::hold_last_look;
    boot(g);
    feed(1, 0, frame_of(120), 100);
    at(100);
    // The frame from 100 ms is 2400 ms old here, past the 2000 ms of Art-Net, so what is sent
    // comes from the stored look and not from the input.
    at(2500);
    EXPECT_EQ(last_sacn_frame(), frame_of(120)) << "held through the loss";

    RoutingGraph without = g;
    without.routes.clear();
    // Taking the route out of the graph erases its state, unlike disabling it, which keeps the
    // state. When the same id comes back it starts without history; at 2600 the input is still
    // stale, so hold_last_look has only black to send.
    worker->handle(make_set_graph(without));
    EXPECT_EQ(worker->route_state(1), nullptr);
    worker->handle(make_set_graph(g));
    at(2600);
    EXPECT_EQ(last_sacn_frame(), Frame{}) << "the route came back without a look to hold";
}

TEST_F(WorkerTest, RouteWithMoreInputsStartsItsLivenessOver) {
    RoutingGraph g = one_route(artnet_source(1), 1000);
    boot(g);
    feed(1, 0, frame_of(1), 100);
    at(100);
    // The new input reads slot 1, which is never written, so it cannot be the reason for the route
    // being live.
    g.routes[0].inputs.push_back(input_from(1, 1));
    worker->handle(make_set_graph(g));
    at(2200);  // input 0 no longer fresh; its hold was forgotten with the old input list
    EXPECT_FALSE(worker->route_state(1)->active);
    // There is one last-live time per input, so the list has to grow together with the route's
    // inputs.
    EXPECT_EQ(worker->route_state(1)->last_live.size(), 2u);
}

TEST_F(WorkerTest, DisarmingAnSacnOutputTerminatesItsStream) {
    boot(one_route(artnet_source(1)));
    at(0);
    sacn->packets.clear();
    RoutingGraph disarmed = one_route(artnet_source(1));
    disarmed.outputs[0].enabled = false;
    worker->handle(make_set_graph(disarmed));
    // The three termination packets are sent while the command is handled, with no tick in
    // between. Clearing the sink beforehand removed the discovery and data of the first tick, so
    // the count is exact.
    ASSERT_EQ(sacn->packets.size(), 3u);
    for (const auto& p : sacn->packets) {
        EXPECT_TRUE(sacn_terminated(p));
        EXPECT_EQ(sacn_universe(p), 1);
    }
    at(25);
    EXPECT_EQ(sacn->packets.size(), 3u) << "nothing after the termination";
}

// Each tick: the output's data, then one synchronization packet; the discovery list goes out at
// the first tick and every 10 s; a stopped engine sends neither.
TEST_F(WorkerTest, ASyncedOutputSendsOneSyncPacketAfterEachTicksData) {
    RoutingGraph g = one_route(artnet_source(1));
    g.outputs[0].sync_universe = 900;
    g.routes.push_back(route_to(2, 10, 2, {input_from(1, 0)}));
    boot(g);
    // Turns the packets since the last call into a short string in sending order: D for discovery,
    // S for synchronization, otherwise the universe number. A data packet gets a "!" unless its
    // synchronization address, high byte first in bytes 109 and 110, is 900 (3 * 256 + 132). The
    // sink is then emptied for the next tick.
    const auto kinds = [&] {
        std::string out;
        for (const auto& p : sacn->packets) {
            if (parse_sacn_sync(p.bytes)) out += "S";
            else if (parse_sacn_discovery(p.bytes)) out += "D";
            else if (const auto d = parse_e131(p.bytes)) out += std::to_string(d->universe) + (p.bytes[109] == 0x03 && p.bytes[110] == 0x84 ? "" : "!");
        }
        sacn->packets.clear();
        return out;
    };
    at(0);
    EXPECT_EQ(kinds(), "D12S");
    // The last tick of the loop is at 9982 ms, so none of them may repeat the discovery list. The
    // one at 10'005 is the first past ten seconds and has to carry it again.
    for (std::uint64_t t = 23; t < 10'000; t += 23) {
        at(t);
        ASSERT_EQ(kinds(), "12S") << t;
    }
    at(10'005);
    EXPECT_EQ(kinds(), "D12S");
    worker->handle(command::Stop{});
    at(10'028);
    EXPECT_EQ(kinds(), "");
}

TEST_F(WorkerTest, ShutdownTerminatesStreamsAndEndsTheLoop) {
    boot(one_route(artnet_source(1)));
    at(0);
    sacn->packets.clear();
    // Handling the command does all the work itself: it clears the alive flag, which ends the
    // worker's loop, and sends the terminations at once, since no further tick would come to send
    // them.
    worker->handle(command::Shutdown{});
    EXPECT_FALSE(flags->alive);
    ASSERT_EQ(sacn->packets.size(), 3u);
    EXPECT_TRUE(sacn_terminated(sacn->packets[0]));
}

TEST_F(WorkerTest, CapturesStartedBehindShutdownDoNotOutliveTheWorker) {
    boot(one_route(artnet_source(1, "lo", 0)), false);
    worker->handle(command::Shutdown{});
    worker->handle(command::Start{});  // queued behind the shutdown: handled like any command
    ASSERT_EQ(worker->captures().size(), 1u);
    // Taken before the worker is destroyed, because its captures cannot be asked for afterwards.
    // The flag turning false shows that the destructor stops captures even when they began after
    // the shutdown had been handled.
    const auto flag = worker->captures().begin()->second.run_flag;
    worker.reset();
    EXPECT_FALSE(flag->load()) << "the worker's end stops and joins what is still running";
}

TEST_F(WorkerTest, DiscoveriesAddTapsAndPublishTheGraphOnce) {
    RoutingGraph g = one_route(sacn_source(1, {1, 2, 3}));
    g.sources[0].universe_map = {{1, 0, true}};
    // The worker stays stopped: discoveries are taken in by the tick whether or not it is running.
    boot(g, false);
    const Cid cid = make_cid(7);
    // The first three values are the source, the wire universe and the slot given to it, so this
    // one becomes the tap {2, 1, true}.
    worker->discovery_sender().send({1, 2, 1, cid, 100});
    worker->discovery_sender().send({9, 5, 0, std::nullopt, std::nullopt});  // no such source
    worker->discovery_sender().send({1, 1, 0, cid, 100});                   // tap already there
    worker->discovery_sender().send({1, 3, 2, cid, 90});
    at(10);

    const auto ev = drain();
    const auto found = only<event::SourceDiscovered>(ev);
    // Every discovery is reported, even one for a missing source or an existing tap. The graph is
    // published once for the whole tick, with both new taps in it, rather than once per tap.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].payload, (SourceDiscovered{1, 2, 1, cid_hex(cid), 100}));
    EXPECT_EQ(found[1].payload, (SourceDiscovered{9, 5, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(found[3].payload.wire, 3);

    const auto changed = only<event::GraphChanged>(ev);
    ASSERT_EQ(changed.size(), 1u);
    const std::vector<UniverseTap> taps = {{1, 0, true}, {2, 1, true}, {3, 2, true}};
    EXPECT_EQ(changed[0].payload->sources[0].universe_map, taps);
    EXPECT_EQ(worker->graph()->sources[0].universe_map, taps);

    at(40);
    EXPECT_TRUE(only<event::GraphChanged>(drain()).empty());
}

// A tap edit gives the running capture a new slot map; what the old map numbered is void.
TEST_F(WorkerTest, DiscoveriesOfAReplacedCaptureAreDropped) {
    RoutingGraph g = one_route(artnet_source(1, "lo", free_port()));
    g.sources[0].universe_map = {{1, 0, true}};
    boot(g);
    // Each capture has its own number, and a discovery carries the number of the capture that made
    // it. This lets the worker tell late messages of a replaced capture from those of the running
    // one.
    const std::uint64_t replaced = worker->captures().at(1).capture;
    g.sources[0].universe_map = {{2, 0, true}};
    worker->handle(command::SetGraph{std::make_shared<const RoutingGraph>(g)});
    const std::uint64_t current = worker->captures().at(1).capture;
    ASSERT_NE(current, replaced);
    // Throws away the reports of the graph change, so the next drain holds only what the tick
    // makes of the two discoveries.
    drain();

    // Both messages claim slot 1. If the stale one were taken, wire 1 would get the tap that the
    // new capture has given to wire 5, and graph and capture would disagree about the slot.
    worker->discovery_sender().send({1, 1, 1, std::nullopt, std::nullopt, replaced});
    worker->discovery_sender().send({1, 5, 1, std::nullopt, std::nullopt, current});
    at(10);
    const auto found = only<event::SourceDiscovered>(drain());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].payload.wire, 5);
    const std::vector<UniverseTap> taps = {{2, 0, true}, {5, 1, true}};
    EXPECT_EQ(worker->graph()->sources[0].universe_map, taps);

    // The graph as published matches the capture's map: sending it back replaces nothing.
    worker->handle(command::SetGraph{worker->graph()});
    // An unchanged number means that the capture was not restarted. A user interface that sends
    // back the graph it was given must not interrupt the input.
    EXPECT_EQ(worker->captures().at(1).capture, current);
}

// With no valid discovery in the same tick, this shows that an unknown source alone is reported
// but publishes no graph.
TEST_F(WorkerTest, DiscoveryOfAnUnknownSourceChangesNoGraph) {
    boot(one_route(artnet_source(1)), false);
    worker->discovery_sender().send({4, 0, 0, std::nullopt, std::nullopt});
    at(10);
    const auto ev = drain();
    EXPECT_EQ(only<event::SourceDiscovered>(ev).size(), 1u);
    EXPECT_TRUE(only<event::GraphChanged>(ev).empty());
}

TEST_F(WorkerTest, BlackoutOverrideSilencesEveryRouteUntilReleased) {
    boot(one_route(artnet_source(1)));
    feed(1, 0, frame_of(200), 10);
    worker->handle(command::SetBlackout{true});
    at(10);
    // The input is live at this tick, and a black frame is still sent: the override changes the
    // levels and does not stop the stream. After the release the next tick shows the input again
    // without it being fed anew.
    EXPECT_EQ(last_sacn_frame(), Frame{});
    worker->handle(command::SetBlackout{false});
    at(40);
    EXPECT_EQ(last_sacn_frame(), frame_of(200));
}

TEST_F(WorkerTest, SubscriptionsReplaceTheSetAndCollapseDuplicates) {
    boot(one_route(artnet_source(1)), false);
    // Each call replaces the whole set, so a client always sends its complete list. The double 7
    // collapses, and an empty list, as at the end, unsubscribes from everything.
    worker->handle(command::SetRouteDmx{{7, 7, 3}});
    worker->handle(command::SetSourceDmx{{1}});
    worker->handle(command::SetOutputDmx{{2, 2}});
    worker->handle(command::SetDmxSubscribe{true, std::nullopt});
    EXPECT_EQ(worker->subscriptions().routes, (std::set<std::uint32_t>{3, 7}));
    EXPECT_EQ(worker->subscriptions().outputs, (std::set<std::uint32_t>{2}));
    EXPECT_TRUE(worker->subscriptions().dmx);
    EXPECT_EQ(worker->subscriptions().dmx_source, std::nullopt);
    worker->handle(command::SetDmxSubscribe{true, 4});
    EXPECT_EQ(worker->subscriptions().dmx_source, 4u);
    // a later call without a source goes back to the first source
    worker->handle(command::SetDmxSubscribe{false, std::nullopt});
    EXPECT_EQ(worker->subscriptions().dmx_source, std::nullopt);
    worker->handle(command::SetRouteDmx{{}});
    EXPECT_TRUE(worker->subscriptions().routes.empty());
}

TEST_F(WorkerTest, RouteFramesFollowTheSubscriptionWhileRunning) {
    boot(one_route(artnet_source(1)));
    feed(1, 0, frame_of(3), 0);
    // Route 99 does not exist: it is accepted in the subscription and simply yields no frames.
    worker->handle(command::SetRouteDmx{{1, 99}});
    at(0);  // the report period counts from the engine's start
    at(45);
    at(90);
    auto frames = only<event::RouteFrames>(drain());
    // Three ticks give two reports, as the one at 0 comes before the first period is over. At 135
    // another period has passed, so only the emptied subscription can be the reason for the
    // silence there.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload.route, 1u);
    worker->handle(command::SetRouteDmx{{}});
    at(135);
    EXPECT_TRUE(only<event::RouteFrames>(drain()).empty());
}

TEST_F(WorkerTest, AConsumerFallingBehindSkipsPicturesButNeverReports) {
    boot(one_route(artnet_source(1)));
    feed(1, 0, frame_of(3), 0);
    worker->handle(command::SetRouteDmx{{1}});
    // Nobody takes the events for a minute of ticks: far more frames than the queue may hold.
    const std::uint64_t ticks = 60'000 / 23;
    for (std::uint64_t i = 0; i < ticks; ++i) at(i * 23);
    EXPECT_GT(worker->display_skipped(), 0u);
    auto waiting = drain();
    // The queue stays bounded although nobody reads it: pictures are dropped near 1024 waiting
    // events, and the extra 64 leave room for reports that are still let in.
    EXPECT_LE(waiting.size(), 1024u + 64u);
    // The once-a-second statistics are never the ones skipped.
    EXPECT_GE(only<event::Stats>(waiting).size(), 59u);
    // Once the consumer has caught up, the next tick's frame goes out again.
    at(ticks * 23);
    EXPECT_EQ(only<event::RouteFrames>(drain()).size(), 1u);
}

TEST_F(WorkerTest, MonitorsSeeTheWorkersTablesAndTargets) {
    RoutingGraph g = one_route(artnet_source(1));
    // Wire universe 5 is mapped to slot 2, and the route reads slot 2. The reports below are all
    // keyed by the slot, so a mix-up with the wire number would show at once.
    g.sources[0].universe_map = {{5, 2, true}};
    g.routes[0].inputs = {input_from(1, 2)};
    boot(g);
    feed(1, 2, frame_with({{1, 40}, {2, 90}}), 100);
    worker->handle(command::SetSourceDmx{{1}});
    worker->handle(command::SetOutputDmx{{10}});
    at(100);

    const auto ev = drain();
    const auto universes = only<event::Universes>(ev);
    ASSERT_EQ(universes.size(), 1u);
    // Two channels are above zero and the higher one is at 90, which is also the level reported
    // for the route.
    EXPECT_EQ(universes[0].payload.at(2), (UniverseStatus{2, true, 2, 90, 2, 1}));
    const auto levels = only<event::Levels>(ev);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].payload, (std::vector<RouteLevel>{{1, 1, 2, 90}}));
    const auto sources = only<event::SourceFrames>(ev);
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(sources[0].payload.universes.size(), 1u);
    EXPECT_EQ(sources[0].payload.universes[0].first, 2);
    EXPECT_EQ(sources[0].payload.universes[0].second, base64_encode(frame_with({{1, 40}, {2, 90}})));
    const auto outputs = only<event::OutputFrames>(ev);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].payload.id, 10u);
}

TEST_F(WorkerTest, ActiveSourceIsReportedOncePerChange) {
    RoutingGraph g = one_route(artnet_source(1));
    g.routes[0].inputs.push_back(input_from(1, 1));
    boot(g);
    feed(1, 0, frame_of(1), 0);
    feed(1, 1, frame_of(2), 0);
    for (std::uint64_t ms : {0, 25, 50}) at(ms);
    // Renews only input 1, which is then fresh until 3500, while input 0 runs out at 2000. That
    // makes 2100 a failover and 4000 a complete loss.
    feed(1, 1, frame_of(2), 1500);
    at(2100);  // input 0 is gone, input 1 takes over
    at(4000);  // nothing is live
    std::vector<ActiveSource> seen;
    for (const auto& e : only<event::ActiveSource>(drain())) seen.push_back(e.payload);
    // Five ticks give three reports: the repeats at 25 and 50 change nothing and stay silent, and
    // losing every input is reported as a change too, with no source and the reason "none".
    const std::vector<ActiveSource> expected = {
        {1, 0u, "priority"}, {1, 1u, "failover"}, {1, std::nullopt, "none"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(WorkerTest, DisabledRouteSendsNothingAndKeepsItsState) {
    RoutingGraph g = one_route(artnet_source(1));
    boot(g);
    feed(1, 0, frame_of(9), 0);
    at(0);
    g.routes[0].enabled = false;
    worker->handle(make_set_graph(g));  // disarms the stream: its termination goes out here
    // Counted after the graph change, so the termination packets are included and any later packet
    // would be one too many.
    const auto packets = sacn->packets.size();
    at(25);
    at(3000);
    EXPECT_EQ(sacn->packets.size(), packets);
    ASSERT_NE(worker->route_state(1), nullptr);
    // At 3000 the input is long stale, so a route that was still evaluated would have lost its
    // active input. Keeping 0 proves that it was skipped.
    EXPECT_EQ(worker->route_state(1)->active, 0u) << "untouched while disabled";
}

// The worker looks each route's inputs and targets up once per graph; an edit of the running graph
// must still show at the very next tick.
TEST_F(WorkerTest, EveryEditOfTheRunningGraphShowsAtTheNextTick) {
    // One change to the standard graph, with the universe and frame it must lead to. The row
    // without a change is the baseline the others differ from.
    struct Edit {
        const char* name;
        std::function<void(RoutingGraph&)> change;
        std::uint16_t universe;  // of the packet sent at the next tick
        Frame frame;
    };
    const std::vector<Edit> edits = {
        {"nothing changed", [](RoutingGraph&) {}, 1, frame_of(90)},
        {"source switched off", [](RoutingGraph& g) { g.sources[0].enabled = false; }, 1, Frame{}},
        {"tap of the slot switched off", [](RoutingGraph& g) { g.sources[0].universe_map = {{5, 0, false}}; }, 1,
         Frame{}},
        {"input switched off", [](RoutingGraph& g) { g.routes[0].inputs[0].enabled = false; }, 1, Frame{}},
        {"input moved to another slot", [](RoutingGraph& g) { g.routes[0].inputs[0].local_universe = 1; }, 1,
         frame_of(40)},
        {"input scaled", [](RoutingGraph& g) { g.routes[0].inputs[0].scale = 128; }, 1, frame_of(45)},
        {"route sent to another universe", [](RoutingGraph& g) { g.routes[0].out_universe = 7; }, 7, frame_of(90)},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        RoutingGraph g = one_route(artnet_source(1));
        // With snap_zero an edit that cuts off the input shows as black at the very next tick;
        // holding or fading would still send the old look and hide whether the edit was noticed.
        g.routes[0].failover.on_signal_loss = OnSignalLoss::snap_zero;
        boot(g);
        feed(1, 0, frame_of(90), 0);
        feed(1, 1, frame_of(40), 0);
        // This tick makes the worker evaluate the unedited graph first. Without it no earlier
        // lookup could be left over, and the test would prove nothing.
        at(0);
        e.change(g);
        worker->handle(make_set_graph(g));
        // Drops everything sent by the first tick and by the graph change itself, so the checks
        // see only what the tick at 25 sends.
        sacn->packets.clear();
        at(25);
        ASSERT_FALSE(sacn->packets.empty());
        EXPECT_EQ(sacn_universe(sacn->packets.back()), e.universe);
        EXPECT_EQ(last_sacn_frame(), e.frame);
    }
}

// The next deadline is one period after the previous one, or the present moment if that is later.
// After an overrun of three periods and 1 ms the next tick is due at once and the missed ones are
// dropped; otherwise a stall would be followed by a burst of ticks.
TEST(Pacing, AdvancesByOnePeriodAndNeverCatchesUp) {
    const EngineClock::time_point t0{};
    struct Row {
        const char* name;
        EngineClock::duration now_after_start;
        EngineClock::time_point expected;
    };
    for (const Row& r : std::vector<Row>{
             {"on time", milliseconds(5), t0 + kTickPeriod},
             {"just before the deadline", kTickPeriod - std::chrono::nanoseconds(1), t0 + kTickPeriod},
             {"exactly at the deadline", kTickPeriod, t0 + kTickPeriod},
             {"overran by three periods", 3 * kTickPeriod + milliseconds(1), t0 + 3 * kTickPeriod + milliseconds(1)}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(next_deadline(t0, t0 + r.now_after_start), r.expected);
    }
    // One second divided by 44, rounded to whole nanoseconds: 1'000'000'000 / 44 = 22'727'272.7.
    EXPECT_EQ(kTickPeriod.count(), 22'727'273);
}

// The time fills the last eight bytes, so 0x0102030405060708 ends up as 8, 7, 6 and so on down to
// 1. A clock set before 1970 gives the same id as the number 0 instead of wrapping round to a huge
// value.
TEST(EngineCid, TagThenWallClockNanosecondsLeastSignificantFirst) {
    const Cid cid = engine_cid(std::chrono::system_clock::time_point(std::chrono::nanoseconds(0x0102030405060708)));
    const Cid expected = {'C', 'O', 'R', 'V', 'A', 'N', 'E', 'X', 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(cid, expected);
    EXPECT_EQ(engine_cid(std::chrono::system_clock::time_point(-std::chrono::seconds(5))), make_cid(0));
}

}  // namespace
}  // namespace plivon
