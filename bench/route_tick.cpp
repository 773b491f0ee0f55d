// Tick cost of route evaluation for 1024 enabled routes with two live inputs each, next to a
// baseline that only copies the same frames. Run side by side in one executable so the ratio holds
// on whatever machine runs it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/emit.hpp"
#include "engine/masters.hpp"
#include "engine/merge.hpp"
#include "engine/route_state.hpp"
#include "engine/worker.hpp"
#include "bench_support.hpp"

namespace {

using namespace plivon;
using namespace plivon::bench;

constexpr int kRoutes = 1024;
constexpr std::uint64_t kTickMs = 23;

enum class Flavour { htp, priority_xfade_modifiers };

RoutingGraph graph_for(Flavour flavour) {
    RoutingGraph g;
    for (std::uint32_t s = 1; s <= 2; ++s) {
        Source src;
        src.id = s;
        src.kind = ArtNetKind{};
        g.sources.push_back(src);  // no interface: the worker starts no capture for it
    }
    Output out;
    out.id = 100;
    out.kind = OutputKind::sacn;  // sACN sends every tick: the heavier emission path
    out.target = Target::multicast();
    g.outputs.push_back(out);
    for (int r = 0; r < kRoutes; ++r) {
        Route route;
        route.id = static_cast<std::uint32_t>(r + 1);
        route.output = 100;
        route.out_universe = static_cast<std::uint16_t>(r + 1);
        route.failover.ttl_ms = 0;
        if (flavour == Flavour::htp) {
            route.policy = MergePolicy::htp;
        } else {
            route.policy = MergePolicy::priority;
            route.failover.xfade_ms = 4'000'000'000u;  // starts at the first switch and never ends here
            route.modifiers = {true, 200, 2, 500};
            route.master = 200;
        }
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

Frame pattern(std::uint8_t seed) {
    Frame f;
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(seed + i * 7);
    return f;
}

// The baseline: per route, copy both input frames and the result, nothing else.
void BM_MemcpyBaseline(benchmark::State& state) {
    const Frame a = pattern(1), b = pattern(2);
    std::vector<Frame> in0(kRoutes), in1(kRoutes), out(kRoutes);
    for (auto _ : state) {
        for (int r = 0; r < kRoutes; ++r) {
            std::memcpy(in0[r].data(), a.data(), a.size());
            std::memcpy(in1[r].data(), b.data(), b.size());
            std::memcpy(out[r].data(), in0[r].data(), a.size());
        }
        benchmark::ClobberMemory();
    }
}

// Merge or signal loss, finish, masters and modifiers; optionally emission to a no-op sink.
void stage_bench(benchmark::State& state, Flavour flavour, bool emit) {
    const RoutingGraph g = graph_for(flavour);
    std::vector<RouteState> states(kRoutes);
    LiveInputs live;
    Frame out{};
    auto sink = std::make_shared<NullSink>();
    Emission emission(make_cid(1), sink, sink);
    std::vector<std::vector<ResolvedTarget>> targets(kRoutes);  // looked up once, as the worker does
    for (int r = 0; r < kRoutes; ++r) emission.resolve(g.routes[r], g, targets[r]);
    const Frame a = pattern(1), b = pattern(2);
    std::uint64_t now = 0;
    auto fill = [&](bool first_live) {
        live.reset(2);
        live.live = {static_cast<std::uint8_t>(first_live), 1};
        live.frames[0] = a;
        live.frames[1] = b;
        live.priority = {200, 199};
    };
    // Warm-up tick with only input 1 live, so the next tick switches to input 0 and, in the
    // priority flavour, starts a crossfade that keeps running for the whole measurement.
    for (int r = 0; r < kRoutes; ++r) {
        states[r].fit_inputs(2);
        fill(false);
        evaluate_route(g.routes[r], live, states[r], g.master, false, now, out);
    }
    fill(true);
    for (auto _ : state) {
        now += kTickMs;
        for (int r = 0; r < kRoutes; ++r) {
            // The input stage hands over fresh frames every tick.
            live.frames[0] = a;
            live.frames[1] = b;
            evaluate_route(g.routes[r], live, states[r], g.master, false, now, out);
            if (emit) emission.emit(targets[r], out, now);
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (flavour == Flavour::priority_xfade_modifiers && states[0].fade_duration_ms == 0)
        state.SkipWithError("the crossfade was not running");
}

void BM_Stages_Htp(benchmark::State& s) { stage_bench(s, Flavour::htp, false); }
void BM_Stages_PriorityXfadeModifiers(benchmark::State& s) { stage_bench(s, Flavour::priority_xfade_modifiers, false); }
void BM_StagesEmit_Htp(benchmark::State& s) { stage_bench(s, Flavour::htp, true); }
void BM_StagesEmit_PriorityXfadeModifiers(benchmark::State& s) {
    stage_bench(s, Flavour::priority_xfade_modifiers, true);
}

// The whole worker tick: input stage from the source tables, stages, emission, monitors.
// `step_ms` apart: at 23 ms (the real tick) the levels report is due at every third tick, at 51 ms at
// every tick, which gives the dearest tick.
void worker_bench(benchmark::State& state, Flavour flavour, std::uint64_t step_ms = kTickMs) {
    auto holder = std::make_shared<GraphHolder>(std::make_shared<const RoutingGraph>(graph_for(flavour)));
    auto flags = std::make_shared<EngineFlags>();
    auto [events, events_rx] = make_channel<EngineEvent>();
    { auto drop = std::move(events_rx); }  // reports are built and then dropped
    auto sink = std::make_shared<NullSink>();
    const auto start = EngineClock::now();
    Worker worker(holder, std::move(events), flags, start, make_cid(1), Worker::Sinks{sink, sink});
    worker.handle(command::Start{});
    const Frame a = pattern(1), b = pattern(2);
    for (unsigned slot = 0; slot < 32; ++slot) {
        worker.table(1)->write_full(slot, a, 1);
        worker.table(2)->write_full(slot, b, 1);
    }
    std::uint64_t now_ms = 1;
    for (auto _ : state) {
        now_ms += step_ms;
        // What the captures do between ticks: keep the slots fresh.
        for (unsigned slot = 0; slot < 32; ++slot) {
            worker.table(1)->touch(slot, now_ms);
            worker.table(2)->touch(slot, now_ms);
        }
        worker.tick(std::chrono::milliseconds(now_ms));
    }
}

void BM_WorkerTick_Htp(benchmark::State& s) { worker_bench(s, Flavour::htp); }
void BM_WorkerTick_Htp_LevelsEveryTick(benchmark::State& s) { worker_bench(s, Flavour::htp, 51); }
void BM_WorkerTick_PriorityModifiers(benchmark::State& s) { worker_bench(s, Flavour::priority_xfade_modifiers); }

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stages_Htp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stages_PriorityXfadeModifiers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagesEmit_Htp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagesEmit_PriorityXfadeModifiers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerTick_Htp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerTick_Htp_LevelsEveryTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerTick_PriorityModifiers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
