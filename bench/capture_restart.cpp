// How long a graph edit that restarts 32 running captures holds the worker: the time of one
// SetGraph, during which no tick runs. Real sockets on loopback. Two shapes: 32 Art-Net sources
// on ports of their own that all move to other ports, and 32 sACN sources sharing one port that
// all change universes.
#include <benchmark/benchmark.h>

#include <array>

#include "engine/worker.hpp"
#include "bench_support.hpp"

namespace {

using namespace plivon;
using namespace plivon::bench;

constexpr int kSources = 32;

// Ports far from the protocols' own, so nothing else on the machine sends there.
constexpr std::uint16_t kBasePort = 47000;

RoutingGraph restart_graph(bool shared_port, int phase) {
    RoutingGraph g;
    for (int i = 0; i < kSources; ++i) {
        Source s;
        s.id = static_cast<std::uint32_t>(i + 1);
        s.iface = "lo";
        if (shared_port)
            s.kind = SacnKind{kBasePort, {static_cast<std::uint16_t>(1 + i + phase * kSources)}};
        else
            s.kind = ArtNetKind{static_cast<std::uint16_t>(kBasePort + 1 + i + phase * kSources)};
        g.sources.push_back(s);
    }
    return g;
}

void BM_RestartCaptures(benchmark::State& state) {
    const bool shared_port = state.range(0) != 0;
    const std::array<std::shared_ptr<const RoutingGraph>, 2> graphs{
        std::make_shared<const RoutingGraph>(restart_graph(shared_port, 0)),
        std::make_shared<const RoutingGraph>(restart_graph(shared_port, 1))};
    auto holder = std::make_shared<GraphHolder>(graphs[0]);
    auto flags = std::make_shared<EngineFlags>();
    auto [tx, rx] = make_channel<EngineEvent>();
    auto sink = std::make_shared<NullSink>();
    Worker worker(holder, tx, flags, EngineClock::now(), make_cid(1), Worker::Sinks{sink, sink});
    worker.handle(command::Start{});
    int phase = 0;
    for (auto _ : state) {
        phase ^= 1;
        worker.handle(command::SetGraph{graphs[phase]});
        while (rx.try_recv()) {
        }
    }
    state.SetLabel(shared_port ? "32 sACN sources on one port" : "32 Art-Net sources, a port each");
}
BENCHMARK(BM_RestartCaptures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
