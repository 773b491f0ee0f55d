#include <cstring>

#include <nlohmann/json.hpp>

#include "json/value.hpp"

namespace plivon::json {

const Value* Value::first(std::string_view key) const {
    for (const Member& m : members())
        if (m.key == key) return &m.value;
    return nullptr;
}

namespace {

// Builds the tree from nlohmann's SAX events. The SAX parser itself is iterative; the depth guard
// keeps the tree shallow enough for recursive walks.
class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    Value root;
    std::string error;

    bool null() { return put(Value{}); }
    bool boolean(bool b) { return put(Value::of_bool(b)); }
    bool number_integer(number_integer_t i) { return put(Value::of_int(i)); }
    bool number_unsigned(number_unsigned_t u) { return put(Value::of_uint(u)); }
    bool number_float(number_float_t f, const string_t&) { return put(Value::of_float(f)); }
    bool string(string_t& s) { return put(Value::of_string(std::move(s))); }
    bool binary(binary_t&) { return false; }  // not produced by the JSON format
    bool start_object(std::size_t) { return open(Value::object()); }
    bool key(string_t& k) {
        stack_.back()->members().push_back(Member{std::move(k), Value{}});
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
        error = without_tag(ex.what(), last_token);
        return false;
    }

private:
    std::vector<Value*> stack_;

    // Drops the library's "[json.exception.parse_error.101] " tag and cuts the token it quotes
    // ("...; last read: '<token>'; expected ...", "number overflow parsing '<token>'"), which holds
    // raw input of any length: a megabyte of digits overflows a double, a string breaks off at a
    // byte that is not UTF-8. The token is matched exactly, as it may hold quotes itself.
    static std::string without_tag(std::string what, const std::string& token) {
        const auto tag_end = what.find("] ");
        if (tag_end != std::string::npos) what.erase(0, tag_end + 2);
        for (std::string_view quoting : {"last read: '", "number overflow parsing '"}) {
            const auto start = what.find(quoting);
            if (start == std::string::npos) continue;
            const auto from = start + quoting.size();
            if (what.compare(from, token.size(), token) != 0) continue;
            what.replace(from, token.size(), excerpt(token));
            break;
        }
        return what;
    }

    // Where the next value goes: the root, the next array element, or the last key's value.
    Value* slot() {
        if (stack_.empty()) return &root;
        Value* top = stack_.back();
        if (top->is_array()) return &top->items().emplace_back();
        return &top->members().back().value;
    }
    bool put(Value v) {
        *slot() = std::move(v);
        return true;
    }
    bool open(Value container) {
        if (stack_.size() >= kMaxDepth) {
            error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Value* v = slot();
        *v = std::move(container);
        stack_.push_back(v);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
};

// The parser reads a zero byte as the end of the text, so whatever follows it would pass unseen.
// JSON has no place for one (inside a string it must be written \u0000), so it is refused here.
std::optional<std::string> zero_byte_error(std::string_view text) {
    const void* hit = std::memchr(text.data(), '\0', text.size());
    if (!hit) return std::nullopt;
    const std::size_t at = std::size_t(static_cast<const char*>(hit) - text.data());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) +
           ": zero byte in the text; JSON text cannot contain one";
}

}  // namespace

Result<Value> parse(std::string_view text) {
    if (auto err = zero_byte_error(text)) return Error{std::move(*err)};
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& ex) {
        // The SAX parser reports through parse_error; this only guards against allocation failure
        // and the like.
        return Error{ex.what()};
    }
    if (!ok) return Error{builder.error.empty() ? std::string("parse error") : builder.error};
    return std::move(builder.root);
}

}  // namespace plivon::json
