#pragma once
// Strict reading of records from JSON, shared by every record type the system reads (the routing
// graph, the older configuration shapes, the bridge configuration, command arguments, the feature
// file). A record is read field by field in its declared order; keys that are not fields are
// ignored at every level. The first problem found ends the read with one message:
//
//   missing field `x`                        required key absent
//   duplicate field `x`                      key given more than once in one object
//   unknown variant `x`, expected `a` or `b` text that is none of an enumeration's spellings
//       (three or more: "expected one of `a`, `b`, `c`")
//   invalid type: string "x", expected u32   value of the wrong JSON type; the value is shown as
//       null | boolean `true` | integer `5` | floating point `2.5` | string "x" | sequence | map
//   invalid value: integer `300`, expected u8
//                                            right type, value out of the field's range
//   invalid length 3, expected an array of 2 numbers
//
// Text quoted from the input (strings, unknown variants, decimal keys) is cut to 40 characters of
// valid UTF-8, "…" marking the cut, so a huge or malformed token cannot make a huge message.
//
// Expected-type names: u8 u16 u32 u64 i8 i16 i32 i64 f32 f64, "a boolean", "a string",
// "a sequence", "a map", and "struct <Name>" for records.
//
// Use:
//   Thing read_thing(const json::Value& v) {
//       json::Object o(v, "struct Thing");
//       Thing t;
//       t.id = o.get<std::uint32_t>("id");              // required
//       t.name = o.get_or<std::string>("name", "");     // optional with a default
//       t.part = o.get_with("part", read_part);         // nested record
//       t.note = o.get_optional<std::string>("note");   // absent or null -> nullopt
//       return t;
//   }
//   Result<Thing> r = json::read_text(text, read_thing);   // parse + read, one message on failure
//
// Reading functions throw json::ReadError; json::read / json::read_text turn it into a Result.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "result.hpp"

namespace plivon::json {

struct ReadError {
    std::string message;
};

// Message builders (also usable for checks of one's own).
std::string describe(const Value& v);  // `integer `5``, `string "x"`, `map`, ...
[[noreturn]] void fail(std::string message);
[[noreturn]] void fail_type(const Value& got, std::string_view expected);
[[noreturn]] void fail_value(const Value& got, std::string_view expected);
[[noreturn]] void fail_missing(std::string_view key);
[[noreturn]] void fail_duplicate(std::string_view key);
[[noreturn]] void fail_variant(std::string_view got, std::span<const std::string_view> accepted);
// "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`"
std::string expected_list(std::span<const std::string_view> accepted);

// Scalars.
bool as_bool(const Value& v);
std::string as_string(const Value& v);
const std::string& as_string_ref(const Value& v);
double as_f64(const Value& v);  // integers accepted; must be finite
float as_f32(const Value& v);   // integers accepted; must be finite and within f32
std::uint64_t as_u64_in(const Value& v, std::uint64_t max, std::string_view expected);
std::int64_t as_i64_in(const Value& v, std::int64_t min, std::int64_t max, std::string_view expected);

template <class T>
constexpr std::string_view int_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

// Integers of exactly the field's width; 2.0 is not an integer.
template <std::integral T>
    requires(!std::is_same_v<T, bool>)
T as_int(const Value& v) {
    if constexpr (std::is_signed_v<T>)
        return T(as_i64_in(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), int_name<T>()));
    else
        return T(as_u64_in(v, std::numeric_limits<T>::max(), int_name<T>()));
}

// The elements of an array (throws "invalid type: ..., expected a sequence").
const std::vector<Value>& as_array(const Value& v);
// The members of an object in document order (throws "invalid type: ..., expected a map").
const std::vector<Member>& as_map(const Value& v);

// An integer written as a decimal object key, as in {"3": 10} (digits only).
std::uint64_t key_as_u64(std::string_view key, std::uint64_t max, std::string_view expected);
template <std::unsigned_integral T>
T key_as(std::string_view key) {
    return T(key_as_u64(key, std::numeric_limits<T>::max(), int_name<T>()));
}

// Which of the spellings the string is (index into `spellings`).
std::size_t as_variant(const Value& v, std::initializer_list<std::string_view> spellings);
std::size_t as_variant(const Value& v, std::span<const std::string_view> spellings);

template <class T>
struct is_vector : std::false_type {};
template <class U>
struct is_vector<std::vector<U>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};

// Generic read of a plain type: bool, integers, float, double, std::string, std::vector<U> and
// std::optional<U> (null -> nullopt) of those.
template <class T>
T as(const Value& v) {
    if constexpr (std::is_same_v<T, bool>)
        return as_bool(v);
    else if constexpr (std::is_integral_v<T>)
        return as_int<T>(v);
    else if constexpr (std::is_same_v<T, float>)
        return as_f32(v);
    else if constexpr (std::is_same_v<T, double>)
        return as_f64(v);
    else if constexpr (std::is_same_v<T, std::string>)
        return as_string(v);
    else if constexpr (is_vector<T>::value) {
        const auto& items = as_array(v);
        T out;
        out.reserve(items.size());
        for (const Value& item : items) out.push_back(as<typename T::value_type>(item));
        return out;
    } else if constexpr (is_optional<T>::value) {
        if (v.is_null()) return std::nullopt;
        return as<typename T::value_type>(v);
    } else {
        static_assert(sizeof(T) == 0, "no plain reader for this type; write a record reader");
    }
}

// A list of records read by `read` (a function const Value& -> U).
template <class F>
auto as_list(const Value& v, F&& read) {
    using U = std::decay_t<decltype(read(v))>;
    const auto& items = as_array(v);
    std::vector<U> out;
    out.reserve(items.size());
    for (const Value& item : items) out.push_back(read(item));
    return out;
}

// One JSON object seen as a record. Lookups throw on repeated keys.
class Object {
public:
    // Throws "invalid type: ..., expected <expected>" unless v is an object.
    Object(const Value& v, std::string_view expected);

    // The value of `key`, or nullptr when absent; throws "duplicate field `key`".
    const Value* find(std::string_view key) const;
    // The value of `key`; throws "missing field `key`" or "duplicate field `key`".
    const Value& at(std::string_view key) const;

    template <class T>
    T get(std::string_view key) const {
        return as<T>(at(key));
    }
    template <class T>
    T get_or(std::string_view key, T fallback) const {
        const Value* v = find(key);
        return v ? as<T>(*v) : std::move(fallback);
    }
    // Absent or null -> nullopt.
    template <class T>
    std::optional<T> get_optional(std::string_view key) const {
        const Value* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return as<T>(*v);
    }
    // A nested record (or anything else) read by `read`.
    template <class F>
    auto get_with(std::string_view key, F&& read) const {
        return read(at(key));
    }
    template <class F, class T>
    T get_or_with(std::string_view key, F&& read, T fallback) const {
        const Value* v = find(key);
        return v ? T(read(*v)) : std::move(fallback);
    }

    const Value& value() const { return *v_; }

private:
    const Value* v_;
};

// Runs a reader over a parsed value; a ReadError becomes the Result's message.
template <class F>
auto read(const Value& v, F&& reader) -> Result<std::decay_t<decltype(reader(v))>> {
    try {
        return reader(v);
    } catch (ReadError& e) {
        return Error{std::move(e.message)};
    }
}

// Parses and reads; a text that is not JSON fails with the parser's message (see parse()).
template <class F>
auto read_text(std::string_view text, F&& reader) -> Result<std::decay_t<decltype(reader(std::declval<const Value&>()))>> {
    Result<Value> doc = parse(text);
    if (!doc) return Error{doc.error()};
    return read(*doc, std::forward<F>(reader));
}

}  // namespace plivon::json
