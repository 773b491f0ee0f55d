#pragma once
// A parsed JSON document that keeps what a strict record reader needs and a general-purpose tree
// throws away: repeated object members (so "duplicate field `x`" can be reported) and whether a
// number was written as an integer or with a fraction or exponent (so 2 and 2.0 differ).
//
// A value holds exactly one payload. Strings, arrays and objects live behind one pointer, so a
// value is 16 bytes whatever it holds: a file of millions of small numbers costs what its numbers
// cost, not the size of every kind at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.hpp"

namespace plivon::json {

struct Member;

class Value {
public:
    // In the order of the payload's alternatives.
    enum class Type : std::uint8_t {
        null,
        boolean,
        integer,           // negative integer
        unsigned_integer,  // non-negative integer
        floating,          // written with a fraction or exponent, or too large for 64 bits
        string,
        array,
        object,
    };
    using Items = std::vector<Value>;
    using Members = std::vector<Member>;

    Value() = default;  // null
    static Value of_bool(bool b) { return Value(Payload(std::in_place_index<1>, b)); }
    static Value of_int(std::int64_t i) {
        return i >= 0 ? of_uint(std::uint64_t(i)) : Value(Payload(std::in_place_index<2>, i));
    }
    static Value of_uint(std::uint64_t u) { return Value(Payload(std::in_place_index<3>, u)); }
    static Value of_float(double d) { return Value(Payload(std::in_place_index<4>, d)); }
    static Value of_string(std::string s) {
        return Value(Payload(std::in_place_index<5>, Box<std::string>(std::move(s))));
    }
    static Value array() { return Value(Payload(std::in_place_index<6>)); }
    static Value object() { return Value(Payload(std::in_place_index<7>)); }

    Type type() const { return Type(payload_.index()); }
    bool is_null() const { return type() == Type::null; }
    bool is_object() const { return type() == Type::object; }
    bool is_array() const { return type() == Type::array; }
    bool is_string() const { return type() == Type::string; }
    bool is_integer() const { return type() == Type::integer || type() == Type::unsigned_integer; }
    bool is_number() const { return is_integer() || type() == Type::floating; }

    // The payload; a value of another type reads as false, 0, or empty.
    bool boolean() const { return scalar<1>(false); }
    std::int64_t integer() const { return scalar<2>(std::int64_t(0)); }
    std::uint64_t uinteger() const { return scalar<3>(std::uint64_t(0)); }
    double number() const { return scalar<4>(0.0); }
    const std::string& string() const { return boxed<std::string, 5>(); }
    const Items& items() const { return boxed<Items, 6>(); }      // array elements
    const Members& members() const { return boxed<Members, 7>(); }  // object members in document order, repeated keys kept

    // For building an array or object in place.
    Items& items() { return boxed_mut<Items, 6>(); }
    Members& members() { return boxed_mut<Members, 7>(); }

    // The first member named `key`, or nullptr (also when this is not an object).
    const Value* first(std::string_view key) const;

private:
    // An owned heap payload, copied deeply; empty until first written so an empty array or object
    // allocates nothing.
    template <class T>
    struct Box {
        std::unique_ptr<T> p;
        Box() = default;
        explicit Box(T v) : p(std::make_unique<T>(std::move(v))) {}
        Box(const Box& o) : p(o.p ? std::make_unique<T>(*o.p) : nullptr) {}
        Box(Box&&) noexcept = default;
        Box& operator=(const Box& o) { return *this = Box(o); }
        Box& operator=(Box&&) noexcept = default;
    };
    using Payload = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, Box<std::string>,
                                 Box<Items>, Box<Members>>;

    explicit Value(Payload p) : payload_(std::move(p)) {}

    template <std::size_t I, class T>
    T scalar(T fallback) const {
        const auto* v = std::get_if<I>(&payload_);
        return v ? *v : fallback;
    }
    template <class T, std::size_t I>
    const T& boxed() const {
        static const T empty{};
        const auto* b = std::get_if<I>(&payload_);
        return b && b->p ? *b->p : empty;
    }
    template <class T, std::size_t I>
    T& boxed_mut() {
        if (payload_.index() != I) payload_.template emplace<I>();
        auto& b = std::get<I>(payload_);
        if (!b.p) b.p = std::make_unique<T>();
        return *b.p;
    }

    Payload payload_;
};

struct Member {
    std::string key;
    Value value;
};

// Objects and arrays nested deeper than this are refused while parsing, so no later walk over the
// tree (reading, copying, destroying) can run out of stack on hostile input.
inline constexpr std::size_t kMaxDepth = 128;

// Parses one JSON document (RFC 8259; strings must be valid UTF-8, nothing may follow the value, no
// zero byte anywhere). On failure the message is the parser's own, e.g.
// "parse error at line 1, column 2: syntax error while parsing object key - ...", or
// "nesting deeper than 128 levels". Any piece of the text quoted in it is cut by excerpt().
Result<Value> parse(std::string_view text);

// A piece of outside text fit to quote in a message: valid UTF-8 (ill-formed bytes become U+FFFD)
// and at most kExcerptChars characters, "…" marking a cut. Keeps a 1 MB token out of a message.
inline constexpr std::size_t kExcerptChars = 40;
std::string excerpt(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace plivon::json
