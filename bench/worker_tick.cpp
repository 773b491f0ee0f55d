// Cost of one worker tick and of one received datagram, the two paths that run 44 times a second
// per route and once per packet.
#include <benchmark/benchmark.h>

#include "engine/capture.hpp"
#include "engine/worker.hpp"
#include "proto/sacn.hpp"

namespace {

using namespace plivon;

class NullSink final : public PacketSink {
public:
    bool send(std::string_view, Ipv4, std::uint16_t, std::span<const std::uint8_t>) override { return true; }
};

// `routes` sACN routes, each merging two Art-Net inputs that are fresh, into its own universe.
RoutingGraph bench_graph(int routes) {
    RoutingGraph g;
    for (std::uint32_t s = 1; s <= 2; ++s) {
        Source src;
        src.id = s;
        src.kind = ArtNetKind{};
        g.sources.push_back(src);
    }
    Output out;
    out.id = 100;
    out.kind = OutputKind::sacn;
    out.target = Target::multicast();
    out.port = 5568;
    g.outputs.push_back(out);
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

void BM_WorkerTick(benchmark::State& state) {
    auto holder = std::make_shared<GraphHolder>(std::make_shared<const RoutingGraph>(bench_graph(int(state.range(0)))));
    auto flags = std::make_shared<EngineFlags>();
    auto [tx, rx] = make_channel<EngineEvent>();
    auto sink = std::make_shared<NullSink>();
    Worker worker(holder, tx, flags, EngineClock::now(), make_cid(1), Worker::Sinks{sink, sink});
    worker.handle(command::Start{});
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i);
    std::uint64_t ms = 1;
    for (auto _ : state) {
        for (std::uint32_t s = 1; s <= 2; ++s)
            for (unsigned slot = 0; slot < NU; ++slot) worker.table(s)->write_full(slot, f, ms);
        worker.tick(std::chrono::milliseconds(ms));
        while (rx.try_recv()) {
        }
        ms += 23;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorkerTick)->Arg(1)->Arg(32)->Arg(256);

void BM_SacnDatagram(benchmark::State& state) {
    SourceCells table(1);
    InputStats stats;
    UniverseSlots slots({{1, 0}});
    const auto datagram = build_e131(1, Frame{}, 1, make_cid(2), 100);
    std::uint64_t ms = 1;
    for (auto _ : state) benchmark::DoNotOptimize(handle_sacn_datagram(datagram, ms++, 1, slots, table, stats));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SacnDatagram);

}  // namespace

BENCHMARK_MAIN();
