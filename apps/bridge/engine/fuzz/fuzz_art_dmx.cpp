// Art-Net arrives by broadcast from any node: the declared length must never let the parser read
// past the datagram, and accepted packets must survive a rebuild unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "proto/artnet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto p = plivon::parse_art_dmx(std::span<const std::uint8_t>(data, size));
    if (!p) return 0;
    if (size < 18) __builtin_trap();
    const std::size_t declared = (std::size_t(data[16]) << 8) | data[17];
    for (std::size_t i = 0; i < 512; ++i) {
        const std::uint8_t expected = (i < declared && 18 + i < size) ? data[18 + i] : 0;
        if (p->data[i] != expected) __builtin_trap();
    }
    if (p->universe <= 0x7FFF) {
        auto again = plivon::parse_art_dmx(plivon::build_art_dmx(p->universe, 1, p->data));
        if (!again || again->universe != p->universe || again->data != p->data) __builtin_trap();
    }
    return 0;
}
