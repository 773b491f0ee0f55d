// The receiving thread's own work per sACN datagram on a show network, without the system's: one
// tick of a 32-universe source handed to the port's delivery, as the receiver hands it what one
// batch read. Three loads, per datagram and per tick:
//   single  the main console's datagram per universe;
//   floor   the show's datagrams without arbitration: the main's, the backup's carrying universe 0
//           (read, checked and counted, dropped before any sender is looked at), and the engine's
//           own output looped back;
//   show    the main's (priority 100), the backup's (priority 90) and the engine's own output.
// show minus floor is what arbitrating a second sender costs the receiver; the bridge benchmark's
// "compare" run sets it beside the system's cost of the same datagrams.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/capture.hpp"
#include "engine/channel.hpp"
#include "engine/port_receiver.hpp"
#include "proto/sacn.hpp"

namespace {

using namespace plivon;

constexpr int kUniverses = 32;
constexpr std::size_t kSequence = 111;  // byte offset of an E1.31 data packet's sequence number
const UdpEndpoint kConsole{Ipv4{{10, 0, 0, 9}}, 5568};
const UdpEndpoint kOwn{Ipv4{{10, 0, 0, 1}}, 40000};

enum Load { single, floor, show };

struct Datagram {
    E131Datagram bytes;
    Arrival arrival;
};

Datagram datagram(std::uint16_t group_universe, std::uint16_t universe, std::uint8_t priority, const Cid& cid,
                  const UdpEndpoint& from, std::uint8_t level) {
    Frame f{};
    f.fill(level);
    Datagram d{build_e131(universe, f, 0, cid, priority), {}};
    d.arrival.length = d.bytes.size();
    d.arrival.from = from;
    d.arrival.dst = sacn_group(group_universe);
    d.arrival.ifindex = 1;
    return d;
}

void BM_receive_tick(benchmark::State& state) {
    const auto load = static_cast<Load>(state.range(0));
    auto sub = std::make_shared<Subscription>();
    sub->source = 1;
    sub->ifindex = 1;
    sub->table = std::make_shared<SourceCells>(1);
    std::vector<std::pair<std::uint16_t, std::uint8_t>> taps;
    for (int u = 1; u <= kUniverses; ++u) {
        sub->groups.push_back(sacn_group(std::uint16_t(u)));
        taps.emplace_back(std::uint16_t(u), std::uint8_t(u - 1));
    }
    sub->slots = UniverseSlots(taps);
    const Subscribers subs{sub};
    InputStats stats;
    const Cid own_cid = make_cid(1);
    const OwnOutput own{own_cid, {kOwn}};
    auto [discoveries, found] = make_channel<Discovered>();

    // A tick's datagrams in the order a show network delivers them.
    std::vector<Datagram> tick;
    for (int i = 0; i < kUniverses; ++i) {
        const auto u = std::uint16_t(i + 1);
        tick.push_back(datagram(u, u, 100, make_cid(2), kConsole, 200));
        if (load == show) tick.push_back(datagram(u, u, 90, make_cid(3), kConsole, 90));
        if (load == floor) tick.push_back(datagram(u, 0, 90, make_cid(3), kConsole, 90));
        if (load != single) tick.push_back(datagram(u, u, 100, own_cid, kOwn, 200));
    }
    std::uint64_t now_ms = 1;
    std::uint8_t seq = 0;
    for (auto _ : state) {
        ++seq;
        for (Datagram& d : tick) {
            d.bytes[kSequence] = seq;
            deliver(CaptureProtocol::sacn, d.bytes, d.arrival, now_ms, subs, own, stats, discoveries);
        }
        now_ms += 22;
    }
    if (sub->table->priority(0) != 100 || sub->senders[0].frame()[0] != 200)
        state.SkipWithError("the main console does not hold the universe");
    state.SetItemsProcessed(state.iterations() * std::int64_t(tick.size()));
    state.SetLabel(load == single ? "single" : load == floor ? "floor" : "show");
}
BENCHMARK(BM_receive_tick)->Arg(single)->Arg(floor)->Arg(show);

}  // namespace

BENCHMARK_MAIN();
