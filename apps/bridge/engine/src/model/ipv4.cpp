#include "model/ipv4.hpp"

namespace plivon {

std::optional<Ipv4> Ipv4::parse(std::string_view text) {
    Ipv4 out;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::size_t start = pos;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less, so it cannot overflow.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
        }
        std::size_t len = pos - start;
        // Leading zeros are refused: "0" passes, "01" does not.
        if (len == 0 || value > 255 || (len > 1 && text[start] == '0')) return std::nullopt;
        out.octets[part] = std::uint8_t(value);
    }
    // Catches leftovers: "1.2.3.2555" stops after 255 with a 5 remaining.
    if (pos != text.size()) return std::nullopt;
    return out;
}

std::string Ipv4::to_string() const {
    return std::to_string(octets[0]) + '.' + std::to_string(octets[1]) + '.' + std::to_string(octets[2]) + '.' +
           std::to_string(octets[3]);
}

std::uint32_t Ipv4::to_host_u32() const {
    return (std::uint32_t(octets[0]) << 24) | (std::uint32_t(octets[1]) << 16) | (std::uint32_t(octets[2]) << 8) |
           std::uint32_t(octets[3]);
}

Ipv4 Ipv4::from_host_u32(std::uint32_t v) {
    return Ipv4{{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}};
}

}  // namespace plivon
