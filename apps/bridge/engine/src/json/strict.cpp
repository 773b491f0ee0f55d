/*
 * Turns a parsed JSON value into C++ scalars, strings, lists and enumeration indexes, or throws a
 * ReadError that says what was found and what was wanted. Type and range checks end in fail_type
 * or fail_value, which word the offending value through describe, and fail does the throwing for
 * all of them. Object adds lookup by key on top and catches repeated and missing keys. The
 * references from as_array, as_map and as_string_ref, and the pointer an Object holds, point into
 * the caller's Value, which has to outlive them.
 */
#include "json/strict.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace plivon::json {

namespace {

// Shortest text that reads back to the same double, with ".0" on integral values so that a
// float is told apart from an integer in messages ("floating point `2.0`").
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    // The shortest form of 2.0 is "2", which gains ".0" here; 2.5 and 1e+20 already show a point
    // or an exponent and stay as they are. NaN and infinity have returned above, so they never
    // reach this test.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// Outside text, cut to an excerpt before quoting, so a long string makes a short message.
std::string quote_excerpt(std::string_view s) {
    // Dumping as JSON adds the quotes and escapes control characters, so a line break in the input
    // cannot split the message. Escaping comes after the cut, so 40 line breaks still show as 80
    // characters.
    return nlohmann::json(excerpt(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ticked(std::string_view s) { return "`" + excerpt(s) + "`"; }

}  // namespace

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::Type::null: return "null";
        case Value::Type::boolean: return v.boolean() ? "boolean `true`" : "boolean `false`";
        case Value::Type::integer: return "integer `" + std::to_string(v.integer()) + "`";
        case Value::Type::unsigned_integer: return "integer `" + std::to_string(v.uinteger()) + "`";
        case Value::Type::floating: return "floating point `" + float_text(v.number()) + "`";
        case Value::Type::string: return "string " + quote_excerpt(v.string());
        case Value::Type::array: return "sequence";
        case Value::Type::object: return "map";
    }
    return "value";
}

void fail(std::string message) { throw ReadError{std::move(message)}; }

void fail_type(const Value& got, std::string_view expected) {
    fail("invalid type: " + describe(got) + ", expected " + std::string(expected));
}

void fail_value(const Value& got, std::string_view expected) {
    fail("invalid value: " + describe(got) + ", expected " + std::string(expected));
}

void fail_missing(std::string_view key) { fail("missing field `" + std::string(key) + "`"); }

void fail_duplicate(std::string_view key) { fail("duplicate field `" + std::string(key) + "`"); }

std::string expected_list(std::span<const std::string_view> accepted) {
    auto tick = [](std::string_view s) { return "`" + std::string(s) + "`"; };
    const std::size_t n = accepted.size();
    // Completes the sentence fail_variant starts: "unknown variant `x`, there are no variants".
    if (n == 0) return "there are no variants";
    auto it = accepted.begin();
    if (n == 1) return "expected " + tick(it[0]);
    if (n == 2) return "expected " + tick(it[0]) + " or " + tick(it[1]);
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += tick(it[i]);
    }
    return out;
}

void fail_variant(std::string_view got, std::span<const std::string_view> accepted) {
    fail("unknown variant " + ticked(got) + ", " + expected_list(accepted));
}

bool as_bool(const Value& v) {
    if (v.type() != Value::Type::boolean) fail_type(v, "a boolean");
    return v.boolean();
}

const std::string& as_string_ref(const Value& v) {
    if (v.type() != Value::Type::string) fail_type(v, "a string");
    return v.string();
}

std::string as_string(const Value& v) { return as_string_ref(v); }

double as_f64(const Value& v) {
    switch (v.type()) {
        // Integers beyond 2^53 round to the nearest double instead of failing: 9007199254740993
        // reads as 9007199254740992.
        case Value::Type::integer: return double(v.integer());
        case Value::Type::unsigned_integer: return double(v.uinteger());
        case Value::Type::floating:
            // A literal like 1e400 parses as infinity, which JSON cannot write back.
            if (!std::isfinite(v.number())) fail_value(v, "f64");
            return v.number();
        default: fail_type(v, "f64");
    }
}

// The range is checked in double, before narrowing. The largest float is 2^128 - 2^104, so the
// bound is 2^128 - 2^103; it is itself refused because that tie rounds to even, which is infinity.
// 3.4028235e38 passes and 3.5e38 fails. Integers skip the check, since even 2^64 is far inside the
// range.
float as_f32(const Value& v) {
    switch (v.type()) {
        case Value::Type::integer: return float(v.integer());
        case Value::Type::unsigned_integer: return float(v.uinteger());
        case Value::Type::floating:
            // Out of f32 range would become infinity and be written back as null. Values up to
            // half a step above the largest float still round to it.
            if (!std::isfinite(v.number()) ||
                std::fabs(v.number()) >= double(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103))
                fail_value(v, "f32");
            return float(v.number());
        default: fail_type(v, "f32");
    }
}

std::uint64_t as_u64_in(const Value& v, std::uint64_t max, std::string_view expected) {
    switch (v.type()) {
        case Value::Type::unsigned_integer:
            if (v.uinteger() > max) fail_value(v, expected);
            return v.uinteger();
        // Value::of_int stores non-negative numbers as unsigned, so this case holds negatives
        // only: the right type but out of range. Reading -1 as u8 gives "invalid value: integer
        // `-1`, expected u8".
        case Value::Type::integer: fail_value(v, expected);
        default: fail_type(v, expected);
    }
}

std::int64_t as_i64_in(const Value& v, std::int64_t min, std::int64_t max, std::string_view expected) {
    switch (v.type()) {
        case Value::Type::unsigned_integer:
            // Compared as unsigned before the cast below, so that 2^63 is refused and does not
            // turn negative. This needs max to be zero or more, as a negative one would wrap to a
            // huge bound.
            if (v.uinteger() > std::uint64_t(max)) fail_value(v, expected);
            return std::int64_t(v.uinteger());
        case Value::Type::integer:
            if (v.integer() < min || v.integer() > max) fail_value(v, expected);
            return v.integer();
        default: fail_type(v, expected);
    }
}

const std::vector<Value>& as_array(const Value& v) {
    if (v.type() != Value::Type::array) fail_type(v, "a sequence");
    return v.items();
}

const std::vector<Member>& as_map(const Value& v) {
    if (v.type() != Value::Type::object) fail_type(v, "a map");
    return v.members();
}

std::uint64_t key_as_u64(std::string_view key, std::uint64_t max, std::string_view expected) {
    bool digits = !key.empty();
    for (char c : key) digits = digits && c >= '0' && c <= '9';
    // An empty key, a sign, a space or a fraction is reported as a string of the wrong type.
    // Leading zeros pass, so "03" and "3" both give 3.
    if (!digits) fail_type(Value::of_string(std::string(key)), expected);
    std::uint64_t n = 0;
    auto res = std::from_chars(key.data(), key.data() + key.size(), n);
    // On overflow from_chars leaves n at 0, which would pass the max test, so the error code has
    // to be checked too. The message quotes the key's own text because n may not hold the number.
    if (res.ec != std::errc{} || n > max) fail("invalid value: integer " + ticked(key) + ", expected " + std::string(expected));
    return n;
}

std::size_t as_variant(const Value& v, std::initializer_list<std::string_view> spellings) {
    return as_variant(v, std::span<const std::string_view>(spellings.begin(), spellings.size()));
}

std::size_t as_variant(const Value& v, std::span<const std::string_view> spellings) {
    const std::string& text = as_string_ref(v);
    std::size_t i = 0;
    for (std::string_view s : spellings) {
        // The match is exact, including letter case, and the result is a position, so reordering a
        // caller's spellings changes what each index means.
        if (s == text) return i;
        ++i;
    }
    fail_variant(text, spellings);
}

// Keeps only the address of v, so an Object must not outlive the value it was built on.
Object::Object(const Value& v, std::string_view expected) : v_(&v) {
    if (v.type() != Value::Type::object) fail_type(v, expected);
}

const Value* Object::find(std::string_view key) const {
    const Value* found = nullptr;
    for (const Member& m : v_->members()) {
        if (m.key != key) continue;
        // The scan runs on to the last member, since stopping at the first match would hide a
        // repeat. Only keys that are looked up are checked; repeats of unknown keys pass
        // unnoticed.
        if (found) fail_duplicate(key);
        found = &m.value;
    }
    return found;
}

const Value& Object::at(std::string_view key) const {
    const Value* v = find(key);
    if (!v) fail_missing(key);
    return *v;
}

}  // namespace plivon::json
