#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plivon {

// An IPv4 address, octets in network order.
struct Ipv4 {
    std::array<std::uint8_t, 4> octets{};

    // Strict dotted-decimal: four parts 0..255, digits only, no leading zeros.
    static std::optional<Ipv4> parse(std::string_view text);
    std::string to_string() const;
    std::uint32_t to_host_u32() const;
    static Ipv4 from_host_u32(std::uint32_t v);

    bool operator==(const Ipv4&) const = default;
    auto operator<=>(const Ipv4&) const = default;
};

}  // namespace plivon
