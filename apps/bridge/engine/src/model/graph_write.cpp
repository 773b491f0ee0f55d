// Writers of the graph's JSON form. Keys follow the records' declared order; every field is written
// (defaults included) except an empty `view`; `patch` and `manual_override` are null when none.
#include <charconv>
#include <cmath>

#include "model/graph_json.hpp"
#include "model/names.hpp"

namespace plivon {

namespace {

using OJ = nlohmann::ordered_json;

// Appends a member. Every record writes each key once, so the ordered object's per-insert search
// for an existing key is skipped; it made writing a large graph several times slower.
template <class V>
void put(OJ& object, const char* key, V&& value) {
    static_cast<OJ::object_t::Container&>(object.get_ref<OJ::object_t&>()).emplace_back(key, std::forward<V>(value));
}

// A 32-bit float as the double with the shortest decimal form that reads back to the same float,
// so 44.1f is written 44.1 rather than 44.099998474121094. Integral values are written as 44.0.
double float_for_writing(float f) {
    if (!std::isfinite(f)) return double(f);
    // to_chars/from_chars ignore the locale; a desktop session may have set one with a decimal comma.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    if (std::from_chars(buf, res.ptr, d).ec != std::errc{}) return double(f);
    return float(d) == f ? d : double(f);
}

OJ to_json(const Target& t) {
    switch (t.kind) {
        case Target::Kind::broadcast: return "broadcast";
        case Target::Kind::multicast: return "multicast";
        case Target::Kind::unicast: {
            OJ o = OJ::object();
            put(o, "unicast", t.address.to_string());
            return o;
        }
    }
    return "broadcast";
}

OJ to_json(const SourceKind& kind) {
    OJ o = OJ::object();
    put(o, "kind", kind_tag(kind));
    visit_kind(
        kind,
        [&](const Manet3Kind& m) {
            OJ groups = OJ::array();
            for (const Ipv4& g : m.groups) groups.push_back(g.to_string());
            put(o, "groups", std::move(groups));
            put(o, "port", m.port);
        },
        [&](const ArtNetKind& a) {
            put(o, "port", a.port);
            if (!a.answer_poll) put(o, "answer_poll", false);
        },
        [&](const SacnKind& s) {
            put(o, "port", s.port);
            put(o, "universes", s.universes);
        });
    return o;
}

OJ to_json(const Source& s) {
    OJ o = OJ::object();
    put(o, "id", s.id);
    put(o, "label", s.label);
    put(o, "kind", to_json(s.kind));
    put(o, "iface", s.iface);
    put(o, "enabled", s.enabled);
    OJ taps = OJ::array();
    for (const UniverseTap& t : s.universe_map) {
        OJ tap = OJ::object();
        put(tap, "wire", t.wire);
        put(tap, "local", t.local);
        put(tap, "enabled", t.enabled);
        taps.push_back(std::move(tap));
    }
    put(o, "universe_map", std::move(taps));
    return o;
}

OJ to_json(const Output& out) {
    OJ o = OJ::object();
    put(o, "id", out.id);
    put(o, "label", out.label);
    put(o, "kind", to_text(out.kind));
    put(o, "iface", out.iface);
    put(o, "target", to_json(out.target));
    put(o, "port", out.port);
    put(o, "enabled", out.enabled);
    put(o, "priority", out.priority);
    if (out.patch) {
        OJ p = OJ::object();
        put(p, "id", out.patch->id);
        put(o, "patch", std::move(p));
    } else {
        put(o, "patch", nullptr);
    }
    // Absent in every file written before it existed, which must read back byte for byte.
    if (out.sync_universe) put(o, "sync_universe", *out.sync_universe);
    return o;
}

OJ to_json(const Route& r) {
    OJ o = OJ::object();
    put(o, "id", r.id);
    put(o, "output", r.output);
    put(o, "out_universe", r.out_universe);
    put(o, "output_enabled", r.output_enabled);
    put(o, "policy", to_text(r.policy));
    OJ inputs = OJ::array();
    for (const RouteInput& in : r.inputs) {
        OJ i = OJ::object();
        put(i, "source", in.source);
        put(i, "local_universe", in.local_universe);
        put(i, "scale", in.scale);
        put(i, "honor_priority", in.honor_priority);
        put(i, "enabled", in.enabled);
        put(i, "solo", in.solo);
        inputs.push_back(std::move(i));
    }
    put(o, "inputs", std::move(inputs));
    put(o, "master", r.master);
    OJ f = OJ::object();
    put(f, "ttl_ms", r.failover.ttl_ms);
    put(f, "on_signal_loss", to_text(r.failover.on_signal_loss));
    put(f, "auto_return", r.failover.auto_return);
    put(f, "xfade_ms", r.failover.xfade_ms);
    put(o, "failover", std::move(f));
    if (r.manual_override)
        put(o, "manual_override", *r.manual_override);
    else
        put(o, "manual_override", nullptr);
    put(o, "enabled", r.enabled);
    OJ mirrors = OJ::array();
    for (const RouteTarget& t : r.mirrors) {
        OJ m = OJ::object();
        put(m, "output", t.output);
        put(m, "out_universe", t.out_universe);
        put(m, "enabled", t.enabled);
        mirrors.push_back(std::move(m));
    }
    put(o, "mirrors", std::move(mirrors));
    OJ mod = OJ::object();
    put(mod, "invert", r.modifiers.invert);
    put(mod, "limit", r.modifiers.limit);
    put(mod, "range_from", r.modifiers.range_from);
    put(mod, "range_to", r.modifiers.range_to);
    put(o, "modifiers", std::move(mod));
    return o;
}

// Strings come from validated UTF-8 JSON, but a graph built in code might carry stray bytes;
// writing must not throw, so those are replaced rather than aborting a save.
std::string dump(const OJ& j, int indent) { return j.dump(indent, ' ', false, OJ::error_handler_t::replace); }

}  // namespace

nlohmann::ordered_json graph_to_json(const RoutingGraph& g) {
    OJ o = OJ::object();
    put(o, "version", g.version);
    OJ sources = OJ::array();
    for (const Source& s : g.sources) sources.push_back(to_json(s));
    put(o, "sources", std::move(sources));
    OJ outputs = OJ::array();
    for (const Output& out : g.outputs) outputs.push_back(to_json(out));
    put(o, "outputs", std::move(outputs));
    OJ routes = OJ::array();
    for (const Route& r : g.routes) routes.push_back(to_json(r));
    put(o, "routes", std::move(routes));
    OJ master = OJ::object();
    put(master, "level", g.master.level);
    put(master, "blackout", g.master.blackout);
    put(master, "fade_ms", g.master.fade_ms);
    put(o, "master", std::move(master));
    put(o, "frame_hz", float_for_writing(g.frame_hz));
    if (!g.view.empty()) {
        // std::map iterates in byte order of the keys, which is the order written.
        // Keys are unique already, so append straight to the member list instead of paying for
        // the ordered object's per-insert search.
        OJ view = OJ::object();
        auto& members = static_cast<OJ::object_t::Container&>(view.get_ref<OJ::object_t&>());
        members.reserve(g.view.size());
        for (const auto& [key, pos] : g.view) members.emplace_back(key, OJ::array({pos[0], pos[1]}));
        put(o, "view", std::move(view));
    }
    return o;
}

std::string write_graph_compact(const RoutingGraph& g) { return dump(graph_to_json(g), -1); }

std::string write_graph_pretty(const RoutingGraph& g) { return dump(graph_to_json(g), 2); }

}  // namespace plivon
