// Reading, validating and writing a large project, next to a plain nlohmann parse and dump of the
// same text, to keep the strict reader's price in view; and migrating an old bridge configuration
// with many senders, whose cost must grow with their number, not its square.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "migrate/load_graph.hpp"
#include "model/graph_json.hpp"
#include "model/validate.hpp"

namespace {

using namespace plivon;

// 32 sACN sources of 32 taps, 4 Art-Net outputs, 1024 routes with two inputs and one mirror each,
// and a canvas position for every node.
RoutingGraph large_graph() {
    RoutingGraph g;
    for (std::uint32_t s = 1; s <= 32; ++s) {
        Source src;
        src.id = s;
        src.label = "Source " + std::to_string(s);
        src.iface = "eth0";
        SacnKind kind;
        for (unsigned u = 0; u < 32; ++u) {
            // Wire numbers run on from source to source: source 1 gets 1 to 32, source 2 starts at
            // 33 and source 32 ends at 1024, so no two sources share a universe.
            const auto wire = std::uint16_t((s - 1) * 32 + u + 1);
            kind.universes.push_back(wire);
            src.universe_map.push_back(UniverseTap{wire, std::uint8_t(u), u % 5 != 0});
        }
        src.kind = std::move(kind);
        g.sources.push_back(std::move(src));
        // View keys are a one-letter prefix plus the id: "s" here, "o" for outputs and "m" for
        // routes. The prefix keeps source 1, output 1 and route 1 from landing on the same key.
        g.view["s" + std::to_string(s)] = {10.0, 40.0 * s};
    }
    for (std::uint32_t o = 1; o <= 4; ++o) {
        Output out;
        out.id = o;
        out.label = "Output " + std::to_string(o);
        out.kind = OutputKind::art_net;
        out.target = o % 2 ? Target::broadcast() : Target::unicast(Ipv4{{10, 0, 0, std::uint8_t(o)}});
        g.outputs.push_back(out);
        g.view["o" + std::to_string(o)] = {900.0, 100.0 * o};
    }
    for (std::uint32_t i = 0; i < 1024; ++i) {
        Route r;
        r.id = i + 1;
        // Routes 0 to 511 go to output 1 and the rest to output 2, while the mirrors below use
        // outputs 3 and 4 by the same split. Each output therefore gets universes 0 to 511 once
        // each, with no two targets colliding.
        r.output = 1 + i / 512;
        r.out_universe = std::uint16_t(i % 512);
        r.policy = i % 3 ? MergePolicy::priority : MergePolicy::single;
        // Both inputs read the same local universe from neighbouring sources, and the modulo wraps
        // the second: i = 31 pairs source 32 with source 1. i / 32 stays within 0 to 31, matching
        // the local numbers the taps above define.
        r.inputs = {RouteInput{i % 32 + 1, std::uint8_t(i / 32), 255, false, true, false},
                    RouteInput{(i + 1) % 32 + 1, std::uint8_t(i / 32), 200, true, true, false}};
        r.mirrors = {RouteTarget{3 + i / 512, std::uint16_t(i % 512), i % 2 == 0}};
        // Every seventh route, starting with i = 0, carries an override, so the text holds both
        // the set and the empty form of the optional.
        r.manual_override = i % 7 ? std::nullopt : std::optional<std::uint64_t>(1);
        g.routes.push_back(std::move(r));
        g.view["m" + std::to_string(i + 1)] = {450.5 + i % 3, 12.25 * i};
    }
    return g;
}

// Built on the first call and kept for the life of the process, so the benchmarks that read text
// all work on identical bytes.
const std::string& pretty_text() {
    static const std::string text = write_graph_pretty(large_graph());
    return text;
}

void BM_ModelReadValidateWrite(benchmark::State& state) {
    // Fetched ahead of the loop so that building the graph and its text is not timed.
    const std::string& text = pretty_text();
    for (auto _ : state) {
        auto g = read_graph(text);
        if (!g || !validate(*g)) state.SkipWithError("the graph does not load");
        std::string compact = write_graph_compact(*g);
        std::string pretty = write_graph_pretty(*g);
        benchmark::DoNotOptimize(compact.data());
        benchmark::DoNotOptimize(pretty.data());
    }
    // Counts the input text once per iteration, although two strings are written as well.
    // BM_PlainParseDump counts the same way, which keeps the two throughput figures comparable.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ModelReadValidateWrite)->Unit(benchmark::kMillisecond);

// The baseline: a generic tree is parsed and dumped twice, compact and with an indent of 2, with
// no graph built and no validation.
void BM_PlainParseDump(benchmark::State& state) {
    const std::string& text = pretty_text();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(text);
        std::string compact = j.dump();
        std::string pretty = j.dump(2);
        benchmark::DoNotOptimize(compact.data());
        benchmark::DoNotOptimize(pretty.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_PlainParseDump)->Unit(benchmark::kMillisecond);

// The steps on their own, to see where the time goes.
void BM_Read(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_graph(pretty_text()));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
    // The graph is made outside the loop, so only validation is timed.
    const RoutingGraph g = large_graph();
    for (auto _ : state) benchmark::DoNotOptimize(validate(g));
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
    const RoutingGraph g = large_graph();
    for (auto _ : state) benchmark::DoNotOptimize(write_graph_compact(g));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) {
    const RoutingGraph g = large_graph();
    for (auto _ : state) benchmark::DoNotOptimize(write_graph_pretty(g));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_PlainParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(pretty_text()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// A Shape B configuration with `n` Art-Net senders, each routed 32 universes.
std::string python_config(std::int64_t n) {
    std::string text = R"({"interface": "lo", "source": {"group": "236.4.1.3", "port": 30020},)"
                       R"( "universes": {"mode": "net"}, "outputs": [)";
    // The separator goes before each entry except the first, so n = 0 still gives a well-formed
    // empty array.
    for (std::int64_t i = 0; i < n; ++i) text += std::string(i ? ", " : "") + R"({"target": "broadcast", "port": 6454})";
    return text + "]}";
}

void BM_MigrateManyOutputs(benchmark::State& state) {
    const std::string text = python_config(state.range(0));
    for (auto _ : state) {
        auto g = load_graph(text);
        if (!g) state.SkipWithError("the configuration does not load");
        benchmark::DoNotOptimize(g);
    }
    // Hands the sender count to the complexity fit requested at registration.
    state.SetComplexityN(state.range(0));
}
// Runs 256, 1024 and 4096 senders. Per step, linear cost grows about 4 times and quadratic cost
// about 16 times, which the fitted curve makes visible.
BENCHMARK(BM_MigrateManyOutputs)->RangeMultiplier(4)->Range(256, 4096)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
