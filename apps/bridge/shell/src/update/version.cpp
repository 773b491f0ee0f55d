/*
 * Parses, prints and orders dotted version numbers. parse_version bounds the count and length of
 * the components, which keeps the arithmetic and the printed text within known limits.
 */
#include "update/version.hpp"

#include <algorithm>

namespace plivon::update {

// 0.10.0 against 0.9.9 is decided at the second component, 10 > 9; 1.2 and 1.2.0 are equal
// although their texts differ.
std::strong_ordering Version::operator<=>(const Version& other) const {
    const std::size_t n = std::max(parts.size(), other.parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = i < parts.size() ? parts[i] : 0;
        const std::uint32_t b = i < other.parts.size() ? other.parts[i] : 0;
        if (a != b) return a <=> b;
    }
    return std::strong_ordering::equal;
}

std::string Version::text() const {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(parts[i]);
    }
    return out;
}

std::optional<Version> parse_version(std::string_view text) {
    Version v;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // Rejects "", "1..2" and "1.". Nine digits reach at most 999999999, which fits in 32 bits,
        // so the sum below cannot overflow.
        if (part.empty() || part.size() > 9) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        v.parts.push_back(n);
        if (v.parts.size() > 8) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return v;
}

const Version& current_version() {
    // Parsed once, on the first call. PLIVON_VERSION must satisfy parse_version, because the
    // result is dereferenced without a test.
    static const Version v = *parse_version(PLIVON_VERSION);
    return v;
}

}  // namespace plivon::update
