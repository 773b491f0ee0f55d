/*
 * Turns the text of a graph file into a RoutingGraph or a single error message. load_graph parses
 * the text, picks one of three shapes from the keys at the root, and runs that shape's reader; the
 * two older shapes are then migrated. Each reader's error gets a prefix naming the shape that was
 * tried. parse_target is the shared rule for turning a sender's target text into an address.
 */
#include "migrate/load_graph.hpp"

#include "json/strict.hpp"
#include "migrate/legacy_config.hpp"
#include "migrate/python_config.hpp"
#include "model/graph_read.hpp"
#include "model/validate.hpp"

namespace plivon {

namespace {

// Folds only A to Z, independent of locale; other bytes must match exactly. The length test also
// keeps b[i] in bounds.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The current format is recognised by an integer version of at least 2; 2.0 or 2.5 do not count.
bool is_current_format(const json::Value& root) {
    const json::Value* v = root.first("version");
    if (!v) return false;
    return v->type() == json::Value::Type::unsigned_integer && v->uinteger() >= 2;
}

// The shape is chosen by "version", so a repeated one must not let the first copy decide:
// {"version":1,"version":2} is as wrong as {"version":2,"version":1}.
bool repeats_version(const json::Value& root) {
    int seen = 0;
    for (const json::Member& m : root.members()) seen += m.key == "version";
    return seen > 1;
}

template <class F>
auto read_with_prefix(const json::Value& v, F&& reader, std::string_view prefix)
    -> Result<std::decay_t<decltype(reader(v))>> {
    auto r = json::read(v, reader);
    if (!r) return Error{std::string(prefix) + r.error()};
    return r;
}

}  // namespace

Target parse_target(OutputKind kind, std::string_view text) {
    // Unreadable text raises no error, so a mistyped address quietly becomes broadcast for Art-Net
    // or multicast for sACN.
    if (!ascii_iequals(text, "broadcast")) {
        if (auto a = Ipv4::parse(text)) return Target::unicast(*a);
    }
    // "broadcast" and anything unreadable: the protocol's own one-to-all addressing.
    return protocol_of(kind).multicast ? Target::multicast() : Target::broadcast();
}

Result<RoutingGraph> load_graph(std::string_view json_text) {
    Result<json::Value> doc = json::parse(json_text);
    if (!doc) return Error{"invalid JSON: " + doc.error()};
    const json::Value& root = *doc;
    if (!root.is_object()) return Error{"config root is not a JSON object"};

    // Runs before any shape is chosen, so a repeated version is refused under this prefix even in
    // a file of an older shape.
    if (repeats_version(root)) return Error{"invalid RoutingGraph: duplicate field `version`"};
    if (is_current_format(root)) {
        auto g = read_with_prefix(root, read_routing_graph, "invalid RoutingGraph: ");
        if (!g) return g;
        if (Status s = validate(*g); !s) return Error{s.error()};
        return g;
    }
    // A version below 2 does not stop the search: {"version": 1, "input_iface": ""} is read as
    // this shape. Presence alone decides, so a null input_iface also lands here and then fails in
    // the reader. A file that has input_iface as well as the keys tested below is taken as this
    // shape.
    if (root.first("input_iface")) {
        auto c = read_with_prefix(root, read_legacy_config, "invalid legacy Config (Shape A): ");
        if (!c) return Error{c.error()};
        return migrate_from_legacy(*c);
    }
    // All three keys are required, so a file with only some of them gets the unrecognized-shape
    // message and not a missing-field one.
    if (root.first("interface") && root.first("source") && root.first("outputs")) {
        auto c = read_with_prefix(root, read_python_config, "invalid python config (Shape B): ");
        if (!c) return Error{c.error()};
        return migrate_from_python(*c);
    }
    return Error{"unrecognized config shape (no version / input_iface / interface)"};
}

}  // namespace plivon
