// Cost of one worker tick and of one received datagram, the two paths that run 44 times a second
// per route and once per packet. The tick is timed alone: the frames the captures publish between
// ticks are written outside the timed region, and the time is the thread's CPU time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <string>
#include <vector>

#include "engine/capture.hpp"
#include "engine/port_receiver.hpp"
#include "engine/worker.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"
#include "bench_support.hpp"
#include "listen_socket.hpp"

namespace {

using namespace plivon;
using namespace plivon::bench;

// The real emitter, every datagram redirected to a loopback port nobody reads: the sockets are
// made and used as for the real destinations, yet nothing leaves the machine.
class LoopbackEmitter final : public PacketSink {
public:
    LoopbackEmitter() : drain_(*make_listen_socket("lo", 0, {}, false)) {}
    bool send(std::string_view iface, Ipv4, std::uint16_t, std::span<const std::uint8_t> bytes) override {
        return emitter_.send(iface, kLoopback, port_, bytes);
    }
    void flush() override { emitter_.flush(); }

private:
    static inline const Ipv4 kLoopback = *Ipv4::parse("127.0.0.1");
    ListenSocket drain_;
    std::uint16_t port_ = bound_port(drain_.fd());
    UdpEmitter emitter_;
};

double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Source artnet_source(std::uint32_t id) {
    Source src;
    src.id = id;
    src.kind = ArtNetKind{};  // no interface: the worker starts no capture for it
    return src;
}

Output output(std::uint32_t id, OutputKind kind, std::string iface, Target target, std::uint16_t port) {
    Output out;
    out.id = id;
    out.kind = kind;
    out.iface = std::move(iface);
    out.target = target;
    out.port = port;
    return out;
}

// `routes` sACN routes, each merging two Art-Net inputs that are fresh, into its own universe.
RoutingGraph merge_graph(int routes) {
    RoutingGraph g;
    g.sources = {artnet_source(1), artnet_source(2)};
    g.outputs = {output(100, OutputKind::sacn, "", Target::multicast(), 5568)};
    for (int r = 0; r < routes; ++r) {
        Route route;
        route.id = static_cast<std::uint32_t>(r + 1);
        route.output = 100;
        route.out_universe = static_cast<std::uint16_t>(r + 1);
        route.policy = MergePolicy::htp;
        for (std::uint32_t s = 1; s <= 2; ++s) {
            RouteInput in;
            in.source = s;
            in.local_universe = static_cast<std::uint8_t>(r % 32);
            route.inputs.push_back(in);
        }
        g.routes.push_back(route);
    }
    return g;
}

// Two interfaces to send from: the first two the system lists (the loopback one last).
std::vector<std::string> two_interfaces() {
    std::vector<std::string> names;
    for (const auto& i : list_interfaces()) names.push_back(i.name);
    while (names.size() < 2) names.push_back("lo");
    names.resize(2);
    return names;
}

// `universes` Art-Net broadcast universes, alternating between two outputs on two interfaces,
// each fed by one input whose frame changes every tick, so every universe sends every tick.
RoutingGraph broadcast_graph(int universes) {
    RoutingGraph g;
    g.sources = {artnet_source(1), artnet_source(2)};
    const auto ifaces = two_interfaces();
    for (std::uint32_t o = 0; o < 2; ++o)
        g.outputs.push_back(output(100 + o, OutputKind::art_net, ifaces[o], Target::broadcast(), 6454));
    for (int r = 0; r < universes; ++r) {
        Route route;
        route.id = static_cast<std::uint32_t>(r + 1);
        route.output = 100 + static_cast<std::uint32_t>(r % 2);
        route.out_universe = static_cast<std::uint16_t>(r);
        RouteInput in;
        in.source = 1 + static_cast<std::uint32_t>(r / 32 % 2);
        in.local_universe = static_cast<std::uint8_t>(r % 32);
        route.inputs = {in};
        g.routes.push_back(route);
    }
    return g;
}

void time_ticks(benchmark::State& state, const RoutingGraph& graph, std::shared_ptr<PacketSink> sink, int routes) {
    auto holder = std::make_shared<GraphHolder>(std::make_shared<const RoutingGraph>(graph));
    auto flags = std::make_shared<EngineFlags>();
    auto [tx, rx] = make_channel<EngineEvent>();
    Worker worker(holder, tx, flags, EngineClock::now(), make_cid(1), Worker::Sinks{sink, sink});
    worker.handle(command::Start{});
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i);
    std::uint64_t ms = 1;
    for (auto _ : state) {
        // What the captures do between ticks: a new frame in every slot.
        f[0] = static_cast<std::uint8_t>(ms);
        for (std::uint32_t s = 1; s <= 2; ++s)
            for (unsigned slot = 0; slot < NU; ++slot) worker.table(s)->write_full(slot, f, ms);
        const double t0 = thread_cpu_seconds();
        worker.tick(std::chrono::milliseconds(ms));
        state.SetIterationTime(thread_cpu_seconds() - t0);
        while (rx.try_recv()) {
        }
        ms += 23;
    }
    state.SetItemsProcessed(state.iterations() * routes);
}

void BM_WorkerTick(benchmark::State& state) {
    const int routes = static_cast<int>(state.range(0));
    time_ticks(state, merge_graph(routes), std::make_shared<NullSink>(), routes);
}
BENCHMARK(BM_WorkerTick)->Arg(1)->Arg(32)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 512 changing Art-Net broadcast universes on two interfaces: the destination lookup and the
// sending sockets, through a no-op sink and through the real emitter (redirected to loopback).
void BM_WorkerTick_ArtNetBroadcast512_NullSink(benchmark::State& state) {
    time_ticks(state, broadcast_graph(512), std::make_shared<NullSink>(), 512);
}
void BM_WorkerTick_ArtNetBroadcast512_Emitter(benchmark::State& state) {
    time_ticks(state, broadcast_graph(512), std::make_shared<LoopbackEmitter>(), 512);
}
BENCHMARK(BM_WorkerTick_ArtNetBroadcast512_NullSink)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerTick_ArtNetBroadcast512_Emitter)->UseManualTime()->Unit(benchmark::kMicrosecond);

// sACN datagrams of one universe through their port's delivery: parsed, arbitrated, published.
// Arg 1: one sender; 2: a main (priority 100) and a backup (90) taking turns; 3: the same plus the
// engine's own packet of the universe looped back. Time per datagram.
void BM_SacnDatagram(benchmark::State& state) {
    auto sub = std::make_shared<Subscription>();
    sub->source = 1;
    sub->table = std::make_shared<SourceCells>(1);
    sub->slots = UniverseSlots({{1, 0}});
    const Subscribers subs{sub};
    InputStats stats;
    OwnOutput own;
    own.cid = make_cid(9);
    auto [tx, rx] = make_channel<Discovered>();
    std::vector<E131Datagram> senders = {build_e131(1, Frame{}, 1, make_cid(2), 100),
                                         build_e131(1, Frame{}, 1, make_cid(3), 90),
                                         build_e131(1, Frame{}, 1, own.cid, 100)};
    senders.resize(static_cast<std::size_t>(state.range(0)));
    std::uint64_t ms = 1;
    for (auto _ : state) {
        for (auto& datagram : senders) {
            ++datagram[111];  // each sender's next packet
            datagram[126] = static_cast<std::uint8_t>(ms);
            deliver(CaptureProtocol::sacn, datagram, Arrival{}, ms, subs, own, stats, tx);
        }
        ++ms;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SacnDatagram)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
