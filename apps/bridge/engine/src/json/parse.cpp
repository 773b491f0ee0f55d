#include <nlohmann/json.hpp>

#include "json/value.hpp"

namespace plivon::json {

const Value* Value::first(std::string_view key) const {
    for (const Member& m : members)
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
    bool boolean(bool b) {
        Value v;
        v.type = Value::Type::boolean;
        v.boolean = b;
        return put(std::move(v));
    }
    bool number_integer(number_integer_t i) {
        Value v;
        if (i >= 0) {
            v.type = Value::Type::unsigned_integer;
            v.uinteger = std::uint64_t(i);
        } else {
            v.type = Value::Type::integer;
            v.integer = i;
        }
        return put(std::move(v));
    }
    bool number_unsigned(number_unsigned_t u) {
        Value v;
        v.type = Value::Type::unsigned_integer;
        v.uinteger = u;
        return put(std::move(v));
    }
    bool number_float(number_float_t f, const string_t&) {
        Value v;
        v.type = Value::Type::floating;
        v.number = f;
        return put(std::move(v));
    }
    bool string(string_t& s) {
        Value v;
        v.type = Value::Type::string;
        v.string = std::move(s);
        return put(std::move(v));
    }
    bool binary(binary_t&) { return false; }  // not produced by the JSON format
    bool start_object(std::size_t) { return open(Value::Type::object); }
    bool key(string_t& k) {
        stack_.back()->members.push_back(Member{std::move(k), Value{}});
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::Type::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep position and reason.
        std::string what = ex.what();
        auto tag_end = what.find("] ");
        error = tag_end == std::string::npos ? what : what.substr(tag_end + 2);
        return false;
    }

private:
    std::vector<Value*> stack_;
    bool have_root_ = false;

    // Where the next value goes: the root, the next array element, or the last key's value.
    Value* slot() {
        if (stack_.empty()) {
            have_root_ = true;
            return &root;
        }
        Value* top = stack_.back();
        if (top->type == Value::Type::array) return &top->items.emplace_back();
        return &top->members.back().value;
    }
    bool put(Value v) {
        *slot() = std::move(v);
        return true;
    }
    bool open(Value::Type t) {
        if (stack_.size() >= kMaxDepth) {
            error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Value* v = slot();
        v->type = t;
        stack_.push_back(v);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
};

}  // namespace

Result<Value> parse(std::string_view text) {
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
