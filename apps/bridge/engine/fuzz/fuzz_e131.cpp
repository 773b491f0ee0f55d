// Received sACN datagrams come from anyone on the show network: parsing must never read out of
// bounds, and what it accepts must survive a rebuild unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "proto/sacn.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    const auto p = plivon::parse_e131(in);
    if (!p) return 0;
    if (size < 126 || (p->start_code != plivon::kStartCodeDmx && p->start_code != plivon::kStartCodePriority))
        __builtin_trap();
    // Slots present in the datagram are read as they are, missing ones stay zero.
    for (std::size_t i = 0; i < 512; ++i) {
        const std::uint8_t expected = 126 + i < size ? data[126 + i] : 0;
        if (p->data[i] != expected) __builtin_trap();
    }
    if (p->priority <= 200 && p->start_code == plivon::kStartCodeDmx) {
        auto again = plivon::parse_e131(plivon::build_e131(p->universe, p->data, 7, p->cid, p->priority));
        if (!again || again->universe != p->universe || again->data != p->data || again->cid != p->cid ||
            again->priority != p->priority || again->terminated)
            __builtin_trap();
    }
    return 0;
}
