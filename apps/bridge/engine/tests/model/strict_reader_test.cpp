// The shared strict reader: parsing that keeps what records need, and the messages every record
// reader produces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "json/strict.hpp"

namespace plivon::json {
namespace {

// A small record to exercise the reader the way every record type uses it.
struct Fixture {
    // The declared type decides the name a message gives it: std::uint8_t is reported as u8,
    // std::int64_t as i64, float as f32.
    std::uint8_t level = 0;
    std::uint16_t port = 0;
    std::int64_t base = 0;
    float rate = 0;
    std::string name;
    bool on = false;
    std::optional<std::uint64_t> pick;
    std::vector<std::uint8_t> list;
};

// Reads the fields in the order of these calls, and the first call that fails decides the message,
// so moving a line changes which problem is reported. A value that is not a map is refused under
// the name given to Object.
Fixture read_fixture(const Value& v) {
    Object o(v, "struct Fixture");
    Fixture f;
    // get is for a required field. get_or fills in a missing one, and get_optional treats missing
    // and null alike; null for level is an error.
    f.level = o.get<std::uint8_t>("level");
    f.port = o.get_or<std::uint16_t>("port", 6454);
    f.base = o.get_or<std::int64_t>("base", 0);
    f.rate = o.get_or<float>("rate", 0.0f);
    f.name = o.get_or<std::string>("name", "");
    f.on = o.get_or<bool>("on", false);
    f.pick = o.get_optional<std::uint64_t>("pick");
    f.list = o.get_or<std::vector<std::uint8_t>>("list", {});
    return f;
}

struct MessageCase {
    const char* text;
    const char* message;
};

class StrictReaderMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(StrictReaderMessages, NamesTheFirstProblem) {
    auto r = read_text(GetParam().text, read_fixture);
    ASSERT_FALSE(r.ok()) << GetParam().text;
    EXPECT_EQ(r.error(), GetParam().message);
}

// A message says invalid type when the kind of value is wrong and invalid value when the kind fits
// but the range does not: 2.0 is a type error for u8 even though it is whole, 300 a value error.
// 3.4028236e38 lies just above the largest float, 3.4028235e38. Rows are named by index, because
// test names may hold only letters, digits and underscores; inserting a row renames those after
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictReaderMessages,
    ::testing::Values(
        MessageCase{R"({})", "missing field `level`"},
        MessageCase{R"({"level": 1, "level": 2})", "duplicate field `level`"},
        // Fields are judged in declared order, not in document order.
        MessageCase{R"({"port": "x", "level": 300})", "invalid value: integer `300`, expected u8"},
        MessageCase{R"({"level": -1})", "invalid value: integer `-1`, expected u8"},
        MessageCase{R"({"level": 2.0})", "invalid type: floating point `2.0`, expected u8"},
        MessageCase{R"({"level": 2.5})", "invalid type: floating point `2.5`, expected u8"},
        MessageCase{R"({"level": "7"})", "invalid type: string \"7\", expected u8"},
        MessageCase{R"({"level": true})", "invalid type: boolean `true`, expected u8"},
        MessageCase{R"({"level": null})", "invalid type: null, expected u8"},
        MessageCase{R"({"level": []})", "invalid type: sequence, expected u8"},
        MessageCase{R"({"level": {}})", "invalid type: map, expected u8"},
        MessageCase{R"({"level": 1, "port": 65536})", "invalid value: integer `65536`, expected u16"},
        // Beyond 64 bits the parser only has a floating-point value.
        MessageCase{R"({"level": 1, "port": 18446744073709551616})",
                    "invalid type: floating point `18446744073709551616.0`, expected u16"},
        MessageCase{R"({"level": 1, "base": 9223372036854775808})",
                    "invalid value: integer `9223372036854775808`, expected i64"},
        MessageCase{R"({"level": 1, "rate": "fast"})", "invalid type: string \"fast\", expected f32"},
        MessageCase{R"({"level": 1, "rate": 1e39})", "invalid value: floating point `1e+39`, expected f32"},
        MessageCase{R"({"level": 1, "rate": 3.4028236e38})", "invalid value: floating point `3.4028236e+38`, expected f32"},
        MessageCase{R"({"level": 1, "name": 5})", "invalid type: integer `5`, expected a string"},
        MessageCase{R"({"level": 1, "on": "a\"b"})", R"(invalid type: string "a\"b", expected a boolean)"},
        MessageCase{R"({"level": 1, "on": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        MessageCase{R"({"level": 1, "pick": -3})", "invalid value: integer `-3`, expected u64"},
        MessageCase{R"({"level": 1, "list": {"0": 1}})", "invalid type: map, expected a sequence"},
        MessageCase{R"({"level": 1, "list": [1, 256]})", "invalid value: integer `256`, expected u8"},
        MessageCase{R"([1])", "invalid type: sequence, expected struct Fixture"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(StrictReader, ReadsDefaultsNullsAndIgnoresUnknownKeys) {
    // The nested "level": "x" would be an error in the record itself; under an unknown key it is
    // not judged.
    auto r = read_text(R"({"level": 255, "pick": null, "unknown": {"deep": [1, {"level": "x"}]}})", read_fixture);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->level, 255);
    EXPECT_EQ(r->port, 6454);
    EXPECT_FALSE(r->pick.has_value());
    EXPECT_TRUE(r->list.empty());

    // The integer fields sit at an end of their range, and the integer 44 is accepted for a float
    // field.
    auto widths = read_text(
        R"({"level": 0, "port": 65535, "base": -9223372036854775808, "rate": 44, "pick": 18446744073709551615})",
        read_fixture);
    ASSERT_TRUE(widths.ok()) << widths.error();
    EXPECT_EQ(widths->port, 65535);
    EXPECT_EQ(widths->base, INT64_MIN);
    EXPECT_EQ(widths->rate, 44.0f);
    EXPECT_EQ(widths->pick, UINT64_MAX);
}

TEST(StrictReader, ListsAcceptedSpellingsInTheUsualForm) {
    struct Row {
        std::initializer_list<std::string_view> accepted;
        const char* message;
    };
    // One spelling stands alone, two are joined by "or", and three are listed after "one of".
    for (const Row& row : {
             Row{{"art_net", "sacn"}, "unknown variant `x`, expected `art_net` or `sacn`"},
             Row{{"only"}, "unknown variant `x`, expected `only`"},
             Row{{"a", "b", "c"}, "unknown variant `x`, expected one of `a`, `b`, `c`"},
         }) {
        const Value v = Value::of_string("x");
        // read runs the function on a value already built and turns a refusal into a failed
        // result; read_text parses first.
        auto r = read(v, [&](const Value& in) { return as_variant(in, row.accepted); });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), row.message);
    }
}

TEST(StrictReader, KeepsRepeatedMembersAndTheIntegerFloatDistinction) {
    auto doc = parse(R"({"a": 1, "a": 2.0, "b": -3, "c": 1e2})");
    ASSERT_TRUE(doc.ok()) << doc.error();
    // Four members, not three: a repeated key is kept, so a record reader can refuse it. 1e2
    // counts as floating although it is whole, and -3 is signed where 1 is unsigned.
    ASSERT_EQ(doc->members().size(), 4u);
    EXPECT_EQ(doc->members()[0].value.type(), Value::Type::unsigned_integer);
    EXPECT_EQ(doc->members()[1].value.type(), Value::Type::floating);
    EXPECT_EQ(doc->members()[2].value.type(), Value::Type::integer);
    EXPECT_EQ(doc->members()[3].value.type(), Value::Type::floating);
    // Compares addresses: first returns the earliest member itself, not a copy.
    EXPECT_EQ(doc->first("a"), &doc->members()[0].value);
}

TEST(StrictReader, DecimalKeys) {
    struct Row {
        const char* key;
        const char* message;  // nullptr: reads as 7
    };
    // Leading zeros are accepted, so "007" is 7. A key with anything but digits, or an empty one,
    // is a type error; digits that do not fit are a value error quoted as written, even beyond 64
    // bits.
    for (const Row& row : {Row{"7", nullptr}, Row{"007", nullptr},
                           Row{"x", "invalid type: string \"x\", expected u8"},
                           Row{"-1", "invalid type: string \"-1\", expected u8"},
                           Row{"", "invalid type: string \"\", expected u8"},
                           Row{"256", "invalid value: integer `256`, expected u8"},
                           Row{"99999999999999999999999", "invalid value: integer `99999999999999999999999`, expected u8"}}) {
        Value none;
        auto r = read(none, [&](const Value&) { return key_as<std::uint8_t>(row.key); });
        if (row.message) {
            ASSERT_FALSE(r.ok()) << row.key;
            EXPECT_EQ(r.error(), row.message);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, 7);
        }
    }
}

TEST(StrictParser, RefusesWhatIsNotJson) {
    // 1e999 is beyond a double. The last three strings are not UTF-8: bytes that never occur in
    // it, a lead byte without its continuation, and an encoded surrogate, U+D800.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{'a': 1}", "{\"a\": 1} x", "nul", "01",
                             "{\"a\": 1 /* comment */}", "1e999", "\"\xff\xfe\"", "\"\xc3\x28\"", "\"\xed\xa0\x80\""}) {
        auto doc = parse(text);
        EXPECT_FALSE(doc.ok()) << text;
        if (!doc.ok()) {
            EXPECT_FALSE(doc.error().empty());
            // The JSON library starts its exception texts with this tag, which must not show in
            // the message.
            EXPECT_EQ(doc.error().find("[json.exception"), std::string::npos) << doc.error();
        }
    }
}

TEST(StrictParser, RefusesAZeroByteWhereverItIs) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string text;
        const char* message;
    };
    for (const Row& row : {
             Row{"after a whole value", "{\"a\": 1}\0garbage"s,
                 "parse error at line 1, column 9: zero byte in the text; JSON text cannot contain one"},
             Row{"alone after a value", "[1]\0"s,
                 "parse error at line 1, column 4: zero byte in the text; JSON text cannot contain one"},
             Row{"inside a string on line 2", "{\n  \"a\": \"x\0y\"}"s,
                 "parse error at line 2, column 10: zero byte in the text; JSON text cannot contain one"},
         }) {
        SCOPED_TRACE(row.name);
        auto doc = parse(row.text);
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.error(), row.message);
    }
    // Written as an escape it is an ordinary character.
    auto escaped = parse(R"(["a\u0000b"])");
    ASSERT_TRUE(escaped.ok()) << escaped.error();
    // The length is given because a std::string built from the literal alone would stop after a.
    EXPECT_EQ(escaped->items().at(0).string(), std::string("a\0b", 3));
}

// utf8_lossy replaces what is not valid, so a text it leaves unchanged was valid.
bool valid_utf8(const std::string& s) { return utf8_lossy(s) == s; }

// The number of characters (not bytes) of a UTF-8 text.
std::size_t chars(const std::string& s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx; counting the others counts each character once,
    // so the three bytes E2 82 AC add 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(StrictParser, QuotesOnlyAShortValidExcerptOfAnOffendingToken) {
    // A megabyte of text with bytes that are not UTF-8 in it, in the places a message quotes.
    const std::string big = std::string(1 << 20, 'a') + "\xE2\x82\xAC" + std::string(100, 'b');
    const std::string bad_bytes = std::string(1 << 20, 'a') + "\xff\xfe" + std::string(100, 'b');
    struct Row {
        const char* name;
        std::string text;
        std::string starts;  // the message up to the excerpt
        // Left empty where the ending is not checked, since every string ends with the empty one.
        std::string ends = "";  // what the parser says after it
    };
    for (const Row& row : {
             Row{"string with bytes that are not UTF-8", "{\"a\": \"" + bad_bytes, "parse error at line 1, column "},
             Row{"object key with bytes that are not UTF-8", "{\"" + bad_bytes, "parse error at line 1, column ",
                 "; expected string literal"},
             Row{"string after an array element", "[1 \"" + bad_bytes, "parse error at line 1, column ",
                 "; expected ']'"},
             Row{"string with a raw control character", "{\"a\": \"" + big + "\x01\"}", "parse error at line 1, column "},
             Row{"string of the wrong type", R"({"port": ")" + big + "\"}", "invalid type: string \"aaaa"},
             Row{"unknown variant", R"({"kind": ")" + big + "\"}", "unknown variant `aaaa"},
             Row{"number too large for a double", R"({"port": )" + std::string(1 << 20, '1') + "}",
                 "number overflow parsing '1111"},
             Row{"decimal key too large", R"({"keys": {")" + std::string(5000, '9') + "\": 1}}",
                 "invalid value: integer `9999"},
         }) {
        SCOPED_TRACE(row.name);
        // One reader serves all rows: each key it looks for is optional, and a text that fails in
        // the parser never gets here. The 0 returned is not used.
        auto r = read_text(row.text, [](const Value& v) {
            Object o(v, "struct Row");
            o.get_or<std::uint16_t>("port", 0);
            if (const Value* k = o.find("kind")) as_variant(*k, {"a", "b"});
            if (const Value* k = o.find("keys"))
                for (const Member& m : as_map(*k)) key_as<std::uint8_t>(m.key);
            return 0;
        });
        ASSERT_FALSE(r.ok());
        const std::string& m = r.error();
        EXPECT_EQ(m.rfind(row.starts, 0), 0u) << m.substr(0, 200);
        EXPECT_TRUE(m.ends_with(row.ends)) << m.substr(0, 300);
        // An excerpt holds up to 40 characters of at most 4 bytes, 160 bytes, which leaves room
        // for the wording around it; quoting a whole token could run to a megabyte.
        EXPECT_LT(m.size(), 300u) << m.substr(0, 300);
        EXPECT_TRUE(valid_utf8(m)) << m.substr(0, 300);
        EXPECT_NE(m.find("\xE2\x80\xA6"), std::string::npos) << "a cut is marked: " << m;
    }
}

TEST(StrictParser, ExcerptCutsOnCharacterBoundariesAndReplacesBadBytes) {
    struct Row {
        const char* name;
        std::string text;
        std::string excerpt;
    };
    // 40 characters but 120 bytes, so a limit counted in bytes would cut it.
    const std::string forty_euros = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\xE2\x82\xAC";
        return s;
    }();
    // A bad byte becomes U+FFFD (EF BF BD), and an unfinished character becomes one of them, not
    // one per byte. The literal "a\xff" "b\xc3" is split because a hex escape takes in every hex
    // digit after it, and b is one.
    for (const Row& row : {
             Row{"short text unchanged", "port", "port"},
             Row{"exactly the limit", std::string(40, 'x'), std::string(40, 'x')},
             Row{"one more is cut", std::string(41, 'x'), std::string(40, 'x') + "\xE2\x80\xA6"},
             Row{"three-byte characters counted as one", forty_euros + "\xE2\x82\xAC", forty_euros + "\xE2\x80\xA6"},
             Row{"bad bytes replaced", "a\xff" "b\xc3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
             Row{"a character cut off by the end", "ab\xE2\x82", "ab\xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(excerpt(row.text), row.excerpt);
        // The extra character is the ellipsis that marks a cut.
        EXPECT_LE(chars(excerpt(row.text)), kExcerptChars + 1);
    }
}

TEST(StrictParser, NamesThePositionOfASyntaxError) {
    auto doc = parse("{\n  \"a\": 1,\n}");
    ASSERT_FALSE(doc.ok());
    // The comma after 1 is legal until the brace follows, so the position is that of the brace.
    EXPECT_NE(doc.error().find("line 3, column 1"), std::string::npos) << doc.error();
}

TEST(StrictParser, RefusesDeepNestingWithoutExhaustingTheStack) {
    const std::size_t ok_depth = kMaxDepth;
    std::string fits = std::string(ok_depth, '[') + std::string(ok_depth, ']');
    EXPECT_TRUE(parse(fits).ok());

    // One level too many gives the same message as a million, which a parser recursing once per
    // level could not take without a very deep stack.
    for (std::size_t depth : {kMaxDepth + 1, std::size_t(1'000'000)}) {
        std::string deep = std::string(depth, '[') + std::string(depth, ']');
        auto doc = parse(deep);
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.error(), "nesting deeper than 128 levels");
    }
    // These objects are never closed, so the text is invalid in two ways and only the refusal is
    // checked.
    std::string objects;
    for (int i = 0; i < 10'000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(parse(objects).ok());
}

}  // namespace
}  // namespace plivon::json
