// End-to-end timing of the running engine on loopback: 64 sACN input universes (two sources of
// 32) routed one to one onto 64 sACN output streams, received back by this process. Measures the
// interval between consecutive packets of a stream and the time from an input datagram to the
// first output packet that carries its frame. Runs for 30 s (PLIVON_LOOPBACK_SECONDS overrides).
// Loopback only; not part of the test run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "engine/handle.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"
#include "bench_support.hpp"
#include "listen_socket.hpp"

namespace {

using namespace plivon;
using namespace plivon::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStreams = 64;
constexpr auto kSendPeriod = 25ms;  // not a multiple of the tick, so the phase sweeps the whole tick
const Ipv4 kLoopback = *Ipv4::parse("127.0.0.1");

std::uint16_t free_port() {
    auto probe = make_listen_socket("lo", 0, {}, false);
    return probe ? bound_port(probe->fd()) : 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

std::uint32_t id_of(const Frame& f) {
    return static_cast<std::uint32_t>(f[0]) << 24 | static_cast<std::uint32_t>(f[1]) << 16 |
           static_cast<std::uint32_t>(f[2]) << 8 | f[3];
}

void BM_LoopbackTiming(benchmark::State& state) {
    const char* env = std::getenv("PLIVON_LOOPBACK_SECONDS");
    const auto duration = std::chrono::seconds(env ? std::max(1, std::atoi(env)) : 30);
    const int rounds = static_cast<int>(duration / kSendPeriod);

    auto out_socket = make_listen_socket("lo", 0, {}, false);
    if (!out_socket) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const int big = 4 << 20;
    setsockopt(out_socket->fd(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    const std::uint16_t out_port = bound_port(out_socket->fd());
    const std::array<std::uint16_t, 2> in_ports{free_port(), free_port()};

    RoutingGraph graph;
    for (std::uint32_t s = 0; s < 2; ++s) {
        Source src;
        src.id = s + 1;
        src.iface = "lo";
        SacnKind kind;
        kind.port = in_ports[s];
        for (unsigned k = 0; k < 32; ++k) {
            kind.universes.push_back(static_cast<std::uint16_t>(1 + s * 32 + k));
            src.universe_map.push_back({static_cast<std::uint16_t>(1 + s * 32 + k), static_cast<std::uint8_t>(k), true});
        }
        src.kind = kind;
        graph.sources.push_back(src);
    }
    Output out;
    out.id = 100;
    out.kind = OutputKind::sacn;
    out.target = Target::unicast(kLoopback);
    out.port = out_port;
    out.iface = "lo";
    graph.outputs = {out};
    for (int i = 0; i < kStreams; ++i) {
        Route r;
        r.id = static_cast<std::uint32_t>(i + 1);
        r.output = 100;
        r.out_universe = static_cast<std::uint16_t>(i + 1);
        r.failover.ttl_ms = 0;
        RouteInput in;
        in.source = static_cast<std::uint32_t>(1 + i / 32);
        in.local_universe = static_cast<std::uint8_t>(i % 32);
        r.inputs = {in};
        graph.routes.push_back(r);
    }

    // send_at[round][stream]: when the input frame carrying id = round left; sent_round[stream]:
    // the last round of that stream whose time is stamped, published right after its datagram left
    // (not after the whole burst, which would hide the early datagrams of a burst from the receiver).
    std::vector<std::array<Clock::time_point, kStreams>> send_at(static_cast<std::size_t>(rounds) + 1);
    std::array<std::atomic<int>, kStreams> sent_round{};
    std::vector<double> intervals, latencies;
    intervals.reserve(static_cast<std::size_t>(kStreams) * 50 * static_cast<std::size_t>(duration.count() + 2));
    latencies.reserve(static_cast<std::size_t>(kStreams) * static_cast<std::size_t>(rounds));
    std::size_t received = 0;

    for (auto _ : state) {
        auto [engine, events] = EngineHandle::spawn(graph);
        { auto drop = std::move(events); }  // the reports are not looked at here
        engine->send(command::Start{});
        std::this_thread::sleep_for(300ms);  // captures up

        std::atomic<bool> stop{false};
        std::thread sender([&] {
            auto socket = make_send_socket("lo");
            const Cid cid = make_cid(42);
            auto next = Clock::now();
            for (int round = 1; round <= rounds && !stop; ++round) {
                Frame f{};
                f[0] = static_cast<std::uint8_t>(round >> 24);
                f[1] = static_cast<std::uint8_t>(round >> 16);
                f[2] = static_cast<std::uint8_t>(round >> 8);
                f[3] = static_cast<std::uint8_t>(round);
                for (int s = 0; s < kStreams; ++s) {
                    const auto dgram = build_e131(static_cast<std::uint16_t>(s + 1), f,
                                                  static_cast<std::uint8_t>(round), cid, 100);
                    send_at[static_cast<std::size_t>(round)][static_cast<std::size_t>(s)] = Clock::now();
                    sent_round[static_cast<std::size_t>(s)].store(round, std::memory_order_release);
                    socket->send_to(kLoopback, in_ports[static_cast<std::size_t>(s / 32)], dgram);
                }
                next += kSendPeriod;
                std::this_thread::sleep_until(next);
            }
        });

        // Packets queued while the captures came up would show as a burst of zero intervals.
        std::array<std::uint8_t, 2048> junk{};
        while (::recv(out_socket->fd(), junk.data(), junk.size(), MSG_DONTWAIT) > 0) {
        }

        std::array<Clock::time_point, kStreams> last_packet{};
        std::array<std::uint32_t, kStreams> last_id{};
        std::array<std::uint8_t, 2048> buf{};
        const auto until = Clock::now() + duration;
        while (Clock::now() < until) {
            auto n = out_socket->receive(buf);
            const auto now = Clock::now();
            if (!n) continue;
            auto p = parse_e131(std::span<const std::uint8_t>(buf.data(), *n));
            if (!p || p->terminated || p->universe < 1 || p->universe > kStreams) continue;
            ++received;
            const std::size_t s = p->universe - 1u;
            if (last_packet[s] != Clock::time_point{})
                intervals.push_back(std::chrono::duration<double, std::milli>(now - last_packet[s]).count());
            last_packet[s] = now;
            const std::uint32_t id = id_of(p->data);
            if (id != last_id[s] && id >= 1 &&
                static_cast<int>(id) <= sent_round[s].load(std::memory_order_acquire)) {
                // Only consecutive ids: a skipped frame was overtaken before any tick saw it.
                if (id == last_id[s] + 1 || last_id[s] == 0)
                    latencies.push_back(std::chrono::duration<double, std::milli>(now - send_at[id][s]).count());
                last_id[s] = id;
            }
        }
        stop = true;
        sender.join();
        engine->shutdown();
    }

    state.counters["packets"] = static_cast<double>(received);
    state.counters["interval_p50_ms"] = percentile(intervals, 0.50);
    state.counters["interval_p99_ms"] = percentile(intervals, 0.99);
    state.counters["interval_max_ms"] = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
    state.counters["latency_p50_ms"] = percentile(latencies, 0.50);
    state.counters["latency_p99_ms"] = percentile(latencies, 0.99);
    state.counters["latency_max_ms"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
}

BENCHMARK(BM_LoopbackTiming)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
