#pragma once
// A parsed JSON document that keeps what a strict record reader needs and a general-purpose tree
// throws away: repeated object members (so "duplicate field `x`" can be reported) and whether a
// number was written as an integer or with a fraction or exponent (so 2 and 2.0 differ).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace plivon::json {

struct Member;

struct Value {
    enum class Type : std::uint8_t {
        null,
        boolean,
        integer,           // negative integer, in `integer`
        unsigned_integer,  // non-negative integer, in `uinteger`
        floating,          // written with a fraction or exponent, or too large for 64 bits; in `number`
        string,
        array,
        object,
    };

    Type type = Type::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t uinteger = 0;
    double number = 0;
    std::string string;
    std::vector<Value> items;      // array elements
    std::vector<Member> members;   // object members in document order, repeated keys kept

    bool is_null() const { return type == Type::null; }
    bool is_object() const { return type == Type::object; }
    bool is_array() const { return type == Type::array; }
    bool is_string() const { return type == Type::string; }
    bool is_integer() const { return type == Type::integer || type == Type::unsigned_integer; }
    bool is_number() const { return is_integer() || type == Type::floating; }

    // The first member named `key`, or nullptr (also when this is not an object).
    const Value* first(std::string_view key) const;
};

struct Member {
    std::string key;
    Value value;
};

// Objects and arrays nested deeper than this are refused while parsing, so no later walk over the
// tree (reading, copying, destroying) can run out of stack on hostile input.
inline constexpr std::size_t kMaxDepth = 128;

// Parses one JSON document (RFC 8259; strings must be valid UTF-8, nothing may follow the value).
// On failure the message is the parser's own, e.g.
// "parse error at line 1, column 2: syntax error while parsing object key - ...", or
// "nesting deeper than 128 levels".
Result<Value> parse(std::string_view text);

}  // namespace plivon::json
