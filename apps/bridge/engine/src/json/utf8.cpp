#include <algorithm>

#include "json/value.hpp"

namespace plivon::json {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 with `bad` set to the length of the
// ill-formed prefix to replace (maximal-prefix rule: one U+FFFD per ill-formed subsequence).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const unsigned char c = p[i];
    if (c < 0x80) return 1;
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    std::size_t j = 1;
    bool ok = len != 0;
    while (ok && j < len) {
        if (i + j >= n) {
            ok = false;
            break;
        }
        const unsigned char d = p[i + j];
        const unsigned l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
        if (d < l || d > h) {
            ok = false;
            break;
        }
        ++j;
    }
    if (ok) return len;
    bad = std::max<std::size_t>(j, 1);
    return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends up to `max_chars` characters of `s` to `out`; returns whether all of `s` fit.
bool append_lossy(std::string& out, std::string_view s, std::size_t max_chars) {
    std::size_t i = 0, chars = 0;
    while (i < s.size()) {
        if (chars == max_chars) return false;
        std::size_t bad = 0;
        const std::size_t len = sequence_at(s, i, bad);
        if (len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            i += bad;
        }
        ++chars;
    }
    return true;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy(out, bytes, std::string_view::npos);
    return out;
}

std::string excerpt(std::string_view text) {
    std::string out;
    if (!append_lossy(out, text, kExcerptChars)) out.append("\xE2\x80\xA6");  // …
    return out;
}

}  // namespace plivon::json
