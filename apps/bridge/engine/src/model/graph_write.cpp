// Writers of the graph's JSON form. Keys follow the records' declared order; every field is written
// (defaults included) except an empty `view`; `patch` and `manual_override` are null when none.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "model/graph_json.hpp"
#include "model/names.hpp"

namespace plivon {

namespace {

using OJ = nlohmann::ordered_json;

// A 32-bit float as the double with the shortest decimal form that reads back to the same float,
// so 44.1f is written 44.1 rather than 44.099998474121094. Integral values are written as 44.0.
double float_for_writing(float f) {
    if (!std::isfinite(f)) return double(f);
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    const double d = std::strtod(buf, nullptr);
    return float(d) == f ? d : double(f);
}

OJ to_json(const Target& t) {
    switch (t.kind) {
        case Target::Kind::broadcast: return "broadcast";
        case Target::Kind::multicast: return "multicast";
        case Target::Kind::unicast: {
            OJ o = OJ::object();
            o["unicast"] = t.address.to_string();
            return o;
        }
    }
    return "broadcast";
}

OJ to_json(const SourceKind& kind) {
    OJ o = OJ::object();
    o["kind"] = kind_tag(kind);
    if (const auto* m = std::get_if<Manet3Kind>(&kind)) {
        OJ groups = OJ::array();
        for (const Ipv4& g : m->groups) groups.push_back(g.to_string());
        o["groups"] = std::move(groups);
        o["port"] = m->port;
    } else if (const auto* a = std::get_if<ArtNetKind>(&kind)) {
        o["port"] = a->port;
    } else if (const auto* s = std::get_if<SacnKind>(&kind)) {
        o["port"] = s->port;
        o["universes"] = s->universes;
    }
    return o;
}

OJ to_json(const Source& s) {
    OJ o = OJ::object();
    o["id"] = s.id;
    o["label"] = s.label;
    o["kind"] = to_json(s.kind);
    o["iface"] = s.iface;
    o["enabled"] = s.enabled;
    OJ taps = OJ::array();
    for (const UniverseTap& t : s.universe_map) {
        OJ tap = OJ::object();
        tap["wire"] = t.wire;
        tap["local"] = t.local;
        tap["enabled"] = t.enabled;
        taps.push_back(std::move(tap));
    }
    o["universe_map"] = std::move(taps);
    return o;
}

OJ to_json(const Output& out) {
    OJ o = OJ::object();
    o["id"] = out.id;
    o["label"] = out.label;
    o["kind"] = to_text(out.kind);
    o["iface"] = out.iface;
    o["target"] = to_json(out.target);
    o["port"] = out.port;
    o["enabled"] = out.enabled;
    o["priority"] = out.priority;
    if (out.patch) {
        OJ p = OJ::object();
        p["id"] = out.patch->id;
        o["patch"] = std::move(p);
    } else {
        o["patch"] = nullptr;
    }
    return o;
}

OJ to_json(const Route& r) {
    OJ o = OJ::object();
    o["id"] = r.id;
    o["output"] = r.output;
    o["out_universe"] = r.out_universe;
    o["output_enabled"] = r.output_enabled;
    o["policy"] = to_text(r.policy);
    OJ inputs = OJ::array();
    for (const RouteInput& in : r.inputs) {
        OJ i = OJ::object();
        i["source"] = in.source;
        i["local_universe"] = in.local_universe;
        i["scale"] = in.scale;
        i["honor_priority"] = in.honor_priority;
        i["enabled"] = in.enabled;
        i["solo"] = in.solo;
        inputs.push_back(std::move(i));
    }
    o["inputs"] = std::move(inputs);
    o["master"] = r.master;
    OJ f = OJ::object();
    f["ttl_ms"] = r.failover.ttl_ms;
    f["on_signal_loss"] = to_text(r.failover.on_signal_loss);
    f["auto_return"] = r.failover.auto_return;
    f["xfade_ms"] = r.failover.xfade_ms;
    o["failover"] = std::move(f);
    if (r.manual_override)
        o["manual_override"] = *r.manual_override;
    else
        o["manual_override"] = nullptr;
    o["enabled"] = r.enabled;
    OJ mirrors = OJ::array();
    for (const RouteTarget& t : r.mirrors) {
        OJ m = OJ::object();
        m["output"] = t.output;
        m["out_universe"] = t.out_universe;
        m["enabled"] = t.enabled;
        mirrors.push_back(std::move(m));
    }
    o["mirrors"] = std::move(mirrors);
    OJ mod = OJ::object();
    mod["invert"] = r.modifiers.invert;
    mod["limit"] = r.modifiers.limit;
    mod["range_from"] = r.modifiers.range_from;
    mod["range_to"] = r.modifiers.range_to;
    o["modifiers"] = std::move(mod);
    return o;
}

// Strings come from validated UTF-8 JSON, but a graph built in code might carry stray bytes;
// writing must not throw, so those are replaced rather than aborting a save.
std::string dump(const OJ& j, int indent) { return j.dump(indent, ' ', false, OJ::error_handler_t::replace); }

}  // namespace

nlohmann::ordered_json graph_to_json(const RoutingGraph& g) {
    OJ o = OJ::object();
    o["version"] = g.version;
    OJ sources = OJ::array();
    for (const Source& s : g.sources) sources.push_back(to_json(s));
    o["sources"] = std::move(sources);
    OJ outputs = OJ::array();
    for (const Output& out : g.outputs) outputs.push_back(to_json(out));
    o["outputs"] = std::move(outputs);
    OJ routes = OJ::array();
    for (const Route& r : g.routes) routes.push_back(to_json(r));
    o["routes"] = std::move(routes);
    OJ master = OJ::object();
    master["level"] = g.master.level;
    master["blackout"] = g.master.blackout;
    master["fade_ms"] = g.master.fade_ms;
    o["master"] = std::move(master);
    o["frame_hz"] = float_for_writing(g.frame_hz);
    if (!g.view.empty()) {
        // std::map iterates in byte order of the keys, which is the order written.
        // Keys are unique already, so append straight to the member list instead of paying for
        // the ordered object's per-insert search.
        OJ view = OJ::object();
        auto& members = static_cast<OJ::object_t::Container&>(view.get_ref<OJ::object_t&>());
        members.reserve(g.view.size());
        for (const auto& [key, pos] : g.view) members.emplace_back(key, OJ::array({pos[0], pos[1]}));
        o["view"] = std::move(view);
    }
    return o;
}

std::string write_graph_compact(const RoutingGraph& g) { return dump(graph_to_json(g), -1); }

std::string write_graph_pretty(const RoutingGraph& g) { return dump(graph_to_json(g), 2); }

}  // namespace plivon
