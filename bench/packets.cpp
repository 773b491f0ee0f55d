// Packet building and parsing per DMX frame, beside a plain copy of the same number of bytes: the
// 44 Hz path builds one packet per armed stream and parses every datagram a capture receives.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "proto/artnet.hpp"
#include "proto/manet3.hpp"
#include "proto/sacn.hpp"

namespace {

using namespace plivon;

// Each benchmark prepares its input before the timed loop, then builds or parses one packet per
// iteration and hands the result to DoNotOptimize so the work is not discarded. The builders and
// parsers share one deterministic frame, where slot i holds (i * 7 + 3) mod 256, so slot 36 holds
// 255 and slot 37 wraps to 6. The manet3 datagrams are assembled by hand, a common header followed
// by either a block or a channel list.
Frame pattern() {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(i * 7 + 3);
    return f;
}

const Cid kCid = make_cid(1'765'000'000'000'000'000ull);

void BM_copy(benchmark::State& state) {
    std::vector<std::uint8_t> src(std::size_t(state.range(0)), 0x5A), dst(src.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
}
// 632 and 464 are the sizes of the two manet3 datagrams below, so each parser has a copy of equal
// length to compare with.
BENCHMARK(BM_copy)->Arg(kE131Size)->Arg(kArtDmxSize)->Arg(632)->Arg(464);

void BM_build_e131(benchmark::State& state) {
    const Frame f = pattern();
    std::uint8_t seq = 0;
    for (auto _ : state) {
        // The sequence number changes on each pass and wraps from 255 to 0.
        E131Datagram p = build_e131(1, f, ++seq, kCid, 100);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_build_e131);

void BM_build_e131_terminated(benchmark::State& state) {
    for (auto _ : state) {
        E131Datagram p = build_e131_terminated(1, kCid);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_build_e131_terminated);

void BM_parse_e131(benchmark::State& state) {
    const E131Datagram p = build_e131(1, pattern(), 1, kCid, 100);
    for (auto _ : state) {
        // Exposing the pointer on each pass hinders the compiler from reusing an earlier parse
        // result.
        benchmark::DoNotOptimize(p.data());
        auto r = parse_e131(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_parse_e131);

void BM_build_art_dmx(benchmark::State& state) {
    const Frame f = pattern();
    std::uint8_t seq = 0;
    for (auto _ : state) {
        ArtDmxDatagram p = build_art_dmx(261, ++seq, f);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_build_art_dmx);

void BM_parse_art_dmx(benchmark::State& state) {
    const ArtDmxDatagram p = build_art_dmx(261, 1, pattern());
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.data());
        auto r = parse_art_dmx(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_parse_art_dmx);

// `payload` counts what follows byte 40, including the 8 bytes added last here, so callers start
// their sum with 8. It is stored low byte first: 592 becomes 0x50, 0x02.
std::vector<std::uint8_t> manet3_header(std::size_t payload) {
    std::vector<std::uint8_t> d = {'B', 'S'};
    d.resize(36, 0);
    d.insert(d.end(), {11, 0, std::uint8_t(payload), std::uint8_t(payload >> 8)});
    d.insert(d.end(), {0, 0, 0, 0, 0x01, 0, 0, 0});  // zero byte, unread, mask: slot 0
    return d;
}

// One full 580-byte block tagged 0: a 632-byte datagram.
std::vector<std::uint8_t> manet3_block_datagram() {
    std::vector<std::uint8_t> d = manet3_header(8 + 4 + 580);
    // 0x44, 0x02 is 580, low byte first.
    d.insert(d.end(), {0x44, 0x02, 0x00, 0x00});
    const Frame f = pattern();
    // The block adds up to 6 + 32 * 16 + 31 * 2 = 580 bytes, as no gap follows the last run.
    d.insert(d.end(), 6, 0);
    for (std::size_t run = 0; run < 32; ++run) {
        for (std::size_t k = 0; k < 16; ++k) d.push_back(std::uint8_t(f[run * 16 + k] & 0x3F));  // no false markers
        if (run < 31) d.insert(d.end(), {0, 0});
    }
    return d;
}

// A channel list of 100 four-byte entries: a 464-byte datagram.
std::vector<std::uint8_t> manet3_list_datagram() {
    std::vector<std::uint8_t> d = manet3_header(8 + 16 + 400);
    d.insert(d.end(), 12, 0);
    d.insert(d.end(), {100, 0, 0, 0});
    for (int i = 0; i < 100; ++i) {
        // Runs from 2 to 992, so later entries need the high byte too: 992 is stored as 0xE0,
        // 0x03.
        const int v = 2 * (1 + i * 5);
        d.insert(d.end(), {std::uint8_t(v), std::uint8_t(v >> 8), 0, std::uint8_t(200 + i % 50)});
    }
    return d;
}

void BM_parse_manet3_block(benchmark::State& state) {
    const auto d = manet3_block_datagram();
    // Checked once outside the timing, since a rejected datagram would otherwise be timed as a
    // parse.
    if (!parse_manet3(d)) state.SkipWithError("block datagram not parsed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.data());
        auto r = parse_manet3(d);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_parse_manet3_block);

void BM_parse_manet3_list(benchmark::State& state) {
    const auto d = manet3_list_datagram();
    if (!parse_manet3(d)) state.SkipWithError("channel list not parsed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.data());
        auto r = parse_manet3(d);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_parse_manet3_list);

}  // namespace

BENCHMARK_MAIN();
