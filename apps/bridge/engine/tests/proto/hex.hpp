/*
 * Converts between spaced hex text and bytes, so packet tests can compare both sides as strings
 * and a mismatch prints as rows of 16 bytes. The frame and joining helpers supply slot data and
 * put it behind an expected header.
 */
#pragma once
// Test helper: packets written as hex text, whitespace ignored, and shown back as hex on failure.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph.hpp"

namespace plivon::test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 when none is waiting. Whitespace leaves it alone, so
    // "4 1" also reads as 0x41.
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\t') continue;
        else throw std::invalid_argument("bad hex character");
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(std::uint8_t(hi * 16 + v));
            hi = -1;
        }
    }
    if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) s += (i % 16 == 0) ? '\n' : ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, std::span<const std::uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A recognisable frame: slot i (0-based) holds (i * 7 + 3) mod 256.
inline Frame pattern_frame() {
    Frame f{};
    // The cast wraps: slot 36 holds 255 and slot 37 holds 262 - 256 = 6.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(i * 7 + 3);
    return f;
}

}  // namespace plivon::test
