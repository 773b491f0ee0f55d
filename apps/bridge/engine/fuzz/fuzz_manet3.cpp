// MA-Net3 datagrams carry block markers that data bytes can imitate anywhere: whatever the marker
// layout and the declared lengths, parsing must stay in bounds and name a valid slot and channels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "proto/manet3.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    (void)plivon::manet3_signature_seen(in);
    const auto p = plivon::parse_manet3(in);
    if (!p) return 0;
    if (size < 48 || p->slot > 31) __builtin_trap();
    if (const auto* changes = std::get_if<std::vector<plivon::Manet3Change>>(&p->data)) {
        if (changes->empty() || changes->size() > 512) __builtin_trap();
        for (const auto& c : *changes)
            if (c.channel > 511) __builtin_trap();
    }
    return 0;
}
