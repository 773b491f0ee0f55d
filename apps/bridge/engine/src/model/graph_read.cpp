// The graph's strict reader. Fields are read in declared order, so when a record has several
// problems the message names the first field in that order.
#include <array>

#include "json/strict.hpp"
#include "model/graph_json.hpp"
#include "model/graph_read.hpp"

namespace plivon {

namespace {

using json::Object;
using json::Value;

// The output kinds' tags in OutputKind's order, so a tag's position is its kind.
constexpr auto output_tags = [] {
    // Sized from the protocol table and filled at compile time, so a protocol added there is
    // accepted here without a second list to maintain.
    std::array<std::string_view, kOutputProtocols.size()> tags{};
    for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = kOutputProtocols[i].info.tag;
    return tags;
}();

// Shared by both failures in read_target, so a wrong type and a bad object describe the accepted
// forms in the same words.
constexpr std::string_view kTargetExpected = "\"broadcast\", \"multicast\" or {\"unicast\": \"a.b.c.d\"}";

// Picks the record shape from the "kind" tag before reading the other members, since each kind has
// its own. The case numbers are positions in the tag list on the switch line, so reordering that
// list means reordering the cases.
SourceKind read_source_kind(const Value& v) {
    Object o(v, "struct SourceKind");
    switch (json::as_variant(o.at("kind"), {Manet3Kind::protocol.tag, ArtNetKind::protocol.tag, SacnKind::protocol.tag})) {
        case 0: {
            Manet3Kind k;
            k.groups = json::as_list(o.at("groups"), read_ipv4);
            k.port = o.get<std::uint16_t>("port");
            return k;
        }
        // The writer leaves out answer_poll when it is true, so a missing key has to read as true.
        case 1: return ArtNetKind{o.get<std::uint16_t>("port"), o.get_or<bool>("answer_poll", true)};
        default: {  // 2
            SacnKind k;
            k.port = o.get<std::uint16_t>("port");
            k.universes = o.get<std::vector<std::uint16_t>>("universes");
            return k;
        }
    }
}

// A tap without "enabled" counts as on; wire and local have no fallback.
UniverseTap read_tap(const Value& v) {
    Object o(v, "struct UniverseTap");
    UniverseTap t;
    t.wire = o.get<std::uint16_t>("wire");
    t.local = o.get<std::uint8_t>("local");
    t.enabled = o.get_or<bool>("enabled", true);
    return t;
}

PatchRef read_patch(const Value& v) {
    Object o(v, "struct PatchRef");
    return PatchRef{o.get<std::uint32_t>("id")};
}

// Only solo may be missing and then reads as false. The other members are required even though
// RouteInput has defaults for them.
RouteInput read_input(const Value& v) {
    Object o(v, "struct RouteInput");
    RouteInput in;
    in.source = o.get<std::uint32_t>("source");
    in.local_universe = o.get<std::uint8_t>("local_universe");
    in.scale = o.get<std::uint8_t>("scale");
    in.honor_priority = o.get<bool>("honor_priority");
    in.enabled = o.get<bool>("enabled");
    in.solo = o.get_or<bool>("solo", false);
    return in;
}

RouteTarget read_route_target(const Value& v) {
    Object o(v, "struct RouteTarget");
    RouteTarget t;
    t.output = o.get<std::uint32_t>("output");
    t.out_universe = o.get<std::uint16_t>("out_universe");
    t.enabled = o.get_or<bool>("enabled", true);
    return t;
}

Failover read_failover(const Value& v) {
    Object o(v, "struct Failover");
    Failover f;
    f.ttl_ms = o.get<std::uint32_t>("ttl_ms");
    // The tag's position is cast straight to the enum, so this list must stay in OnSignalLoss's
    // declared order. For example "fade_to_black" is at position 2, which is
    // OnSignalLoss::fade_to_black.
    f.on_signal_loss = OnSignalLoss(
        json::as_variant(o.at("on_signal_loss"), {"hold_last_look", "snap_zero", "fade_to_black", "go_to_snapshot"}));
    f.auto_return = o.get<bool>("auto_return");
    f.xfade_ms = o.get<std::uint32_t>("xfade_ms");
    return f;
}

Modifiers read_modifiers(const Value& v) {
    Object o(v, "struct Modifiers");
    Modifiers m;
    m.invert = o.get<bool>("invert");
    m.limit = o.get<std::uint8_t>("limit");
    m.range_from = o.get<std::uint16_t>("range_from");
    m.range_to = o.get<std::uint16_t>("range_to");
    return m;
}

MergePolicy read_policy(const Value& v) {
    // "backup", "crossfade" and "switch" are older names of the single-input policy.
    switch (json::as_variant(v, {"priority", "htp", "ltp", "single", "backup", "crossfade", "switch"})) {
        case 0: return MergePolicy::priority;
        case 1: return MergePolicy::htp;
        case 2: return MergePolicy::ltp;
        // Takes positions 3 to 6, that is "single" and its three aliases. The alias itself is not
        // kept: a route read with "crossfade" holds just MergePolicy::single. A new policy tag
        // needs its own case, or it would end up here too.
        default: return MergePolicy::single;
    }
}

Master read_master(const Value& v) {
    Object o(v, "struct Master");
    Master m;
    m.level = o.get<std::uint8_t>("level");
    m.blackout = o.get<bool>("blackout");
    m.fade_ms = o.get<std::uint32_t>("fade_ms");
    return m;
}

std::array<double, 2> read_position(const Value& v) {
    if (!v.is_array()) json::fail_type(v, "an array of 2 numbers");
    // The length is checked before indexing, so items()[0] and items()[1] exist below. An array of
    // three numbers is refused rather than cut to two.
    if (v.items().size() != 2)
        json::fail("invalid length " + std::to_string(v.items().size()) + ", expected an array of 2 numbers");
    return {json::as_f64(v.items()[0]), json::as_f64(v.items()[1])};
}

}  // namespace

// Reads one source, for whole graphs and for callers that hold a single record. The nested kind
// and taps go through their own readers, so an error inside them stops the whole source.
Source read_source(const Value& v) {
    Object o(v, "struct Source");
    Source s;
    s.id = o.get<std::uint32_t>("id");
    s.label = o.get<std::string>("label");
    s.kind = o.get_with("kind", read_source_kind);
    s.iface = o.get<std::string>("iface");
    s.enabled = o.get<bool>("enabled");
    s.universe_map = json::as_list(o.at("universe_map"), read_tap);
    return s;
}

Output read_output(const Value& v) {
    Object o(v, "struct Output");
    Output out;
    out.id = o.get<std::uint32_t>("id");
    out.label = o.get<std::string>("label");
    out.kind = OutputKind(json::as_variant(o.at("kind"), output_tags));
    out.iface = o.get<std::string>("iface");
    out.target = o.get_with("target", read_target);
    out.port = o.get<std::uint16_t>("port");
    out.enabled = o.get<bool>("enabled");
    out.priority = o.get<std::uint8_t>("priority");
    // A missing patch and an explicit null both leave the output without one. The null test has to
    // come first, because read_patch expects an object, and the writer puts null for every
    // unpatched output.
    if (const Value* p = o.find("patch"); p && !p->is_null()) out.patch = read_patch(*p);
    out.sync_universe = o.get_optional<std::uint16_t>("sync_universe");
    return out;
}

Route read_route(const Value& v) {
    Object o(v, "struct Route");
    Route r;
    r.id = o.get<std::uint32_t>("id");
    r.output = o.get<std::uint32_t>("output");
    r.out_universe = o.get<std::uint16_t>("out_universe");
    r.output_enabled = o.get_or<bool>("output_enabled", true);
    r.policy = o.get_with("policy", read_policy);
    r.inputs = json::as_list(o.at("inputs"), read_input);
    r.master = o.get<std::uint8_t>("master");
    r.failover = o.get_with("failover", read_failover);
    r.manual_override = o.get_optional<std::uint64_t>("manual_override");
    r.enabled = o.get<bool>("enabled");
    // Without the key the route keeps the empty list from Route's defaults, meaning no mirrors.
    if (const Value* m = o.find("mirrors")) r.mirrors = json::as_list(*m, read_route_target);
    // Without the key the defaults stand: no inversion, limit 255 and range 1 to 512. When the
    // record is present, all four of its members are required.
    if (const Value* m = o.find("modifiers")) r.modifiers = read_modifiers(*m);
    return r;
}

Ipv4 read_ipv4(const Value& v) {
    const std::string& text = json::as_string_ref(v);
    auto a = Ipv4::parse(text);
    if (!a) json::fail_value(v, "an IPv4 address");
    return *a;
}

// Two shapes are accepted: a plain word for broadcast or multicast, and an object carrying the
// address for unicast.
Target read_target(const Value& v) {
    if (v.is_string()) {
        // "unicast" is listed although it is not valid as a bare word, so that it reaches the
        // default case and gets a message about the missing address.
        switch (json::as_variant(v, {"broadcast", "multicast", "unicast"})) {
            case 0: return Target::broadcast();
            case 1: return Target::multicast();
            default: json::fail("invalid value: string \"unicast\" without an address, expected {\"unicast\": \"a.b.c.d\"}");
        }
    }
    if (!v.is_object()) json::fail_type(v, kTargetExpected);
    Object o(v, kTargetExpected);
    return Target::unicast(read_ipv4(o.at("unicast")));
}

// Reads the top-level record and, through the readers above, everything below it. Ids are stored
// as plain numbers: whether a route's output or an input's source exists in the graph is not
// looked up here.
RoutingGraph read_routing_graph(const Value& v) {
    Object o(v, "struct RoutingGraph");
    RoutingGraph g;
    g.version = o.get<std::uint32_t>("version");
    g.sources = json::as_list(o.at("sources"), read_source);
    g.outputs = json::as_list(o.at("outputs"), read_output);
    g.routes = json::as_list(o.at("routes"), read_route);
    g.master = o.get_with("master", read_master);
    g.frame_hz = o.get<float>("frame_hz");
    // The writer omits an empty view, so a missing key simply leaves the map empty.
    if (const Value* view = o.find("view")) {
        // A repeated node key keeps its last position, as a plain map would.
        for (const json::Member& m : json::as_map(*view)) g.view.insert_or_assign(m.key, read_position(m.value));
    }
    return g;
}

// Passes the same reader that already parsed documents use, so both ways in apply identical field
// rules.
Result<RoutingGraph> read_graph(std::string_view json_text) { return json::read_text(json_text, read_routing_graph); }

}  // namespace plivon
