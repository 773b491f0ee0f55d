#pragma once
// Explicit byte-order helpers for packet layouts. Packets are built and read byte by byte through
// these, never by laying a struct over the buffer: the protocols mix big- and little-endian fields
// and received datagrams may be any length.
#include <cstddef>
#include <cstdint>
#include <span>

namespace plivon::bytes {

inline void put_be16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
    out[at] = std::uint8_t(v >> 8);
    out[at + 1] = std::uint8_t(v);
}

inline void put_be32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v >> 24);
    out[at + 1] = std::uint8_t(v >> 16);
    out[at + 2] = std::uint8_t(v >> 8);
    out[at + 3] = std::uint8_t(v);
}

inline void put_le16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

inline void put_le64(std::span<std::uint8_t> out, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}

inline std::uint16_t get_be16(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint16_t((unsigned(in[at]) << 8) | unsigned(in[at + 1]));
}

inline std::uint32_t get_be32(std::span<const std::uint8_t> in, std::size_t at) {
    return (std::uint32_t(in[at]) << 24) | (std::uint32_t(in[at + 1]) << 16) | (std::uint32_t(in[at + 2]) << 8) |
           std::uint32_t(in[at + 3]);
}

inline std::uint16_t get_le16(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint16_t(unsigned(in[at]) | (unsigned(in[at + 1]) << 8));
}

inline std::uint32_t get_le32(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint32_t(in[at]) | (std::uint32_t(in[at + 1]) << 8) | (std::uint32_t(in[at + 2]) << 16) |
           (std::uint32_t(in[at + 3]) << 24);
}

}  // namespace plivon::bytes
