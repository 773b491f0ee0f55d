/*
 * Each function changes its own by-value copy of the graph and returns it, so the caller's graph
 * stays as it was until the result is put to use. Changes to an existing item stop at the first
 * match, while removals erase every match, and an id that matches nothing leaves the graph
 * unchanged. Added items are appended as given, id included; only the items that
 * set_output_enabled and set_universe_target create get their ids from next_id.
 */
#include "scripted/graph_edits.hpp"

#include <algorithm>

#include "core/project.hpp"

namespace plivon::edits {

namespace {

// One above the highest id in use, wherever it stands in the list; gaps are not filled. Ids 1, 7
// and 2 give 8, an empty list gives 1.
template <class T>
std::uint32_t next_id(const std::vector<T>& items) {
    std::uint32_t max = 0;
    for (const auto& it : items) max = std::max(max, it.id);
    return items.empty() ? 1 : max + 1;
}

// Without sources the answer is 1, so a route built from it names a source the graph does not have
// yet.
std::uint32_t first_source_id(const RoutingGraph& g) { return g.sources.empty() ? 1 : g.sources.front().id; }

// The pointer leads into g.outputs and is valid only until that vector grows or shrinks. Null
// means there is no output of the kind.
Output* first_output_of(RoutingGraph& g, OutputKind kind) {
    auto it = std::find_if(g.outputs.begin(), g.outputs.end(), [&](const Output& o) { return o.kind == kind; });
    return it == g.outputs.end() ? nullptr : &*it;
}

}  // namespace

OutputKind protocol_kind(std::string_view protocol) {
    return output_kind_from_tag(protocol).value_or(OutputKind::art_net);
}

RoutingGraph set_output_enabled(RoutingGraph g, OutputKind kind, bool enabled) {
    if (Output* o = first_output_of(g, kind)) {
        o->enabled = enabled;
        return g;
    }
    // Disarming a kind that has no output is already fulfilled, so nothing is created for it.
    if (!enabled) return g;
    const OutputProtocol& protocol = protocol_of(kind);
    Output out;
    out.id = next_id(g.outputs);
    out.label = std::string(protocol.label);
    out.kind = kind;
    out.iface = g.sources.empty() ? std::string() : g.sources.front().iface;
    out.target = protocol.multicast ? Target::multicast() : Target::broadcast();
    out.port = protocol.info.default_port;
    out.enabled = true;
    out.priority = 100;
    out.patch.reset();
    // Taken once before the loop, which then counts up from it. If the highest route id is 40, the
    // 32 new routes get 41 to 72.
    const std::uint32_t first_route = next_id(g.routes);
    const std::uint32_t source = first_source_id(g);
    g.outputs.push_back(out);
    for (std::uint32_t u = 0; u < NU; ++u) {
        // The same u serves as output universe and local universe, so local universe 5 leaves as
        // universe 5.
        g.routes.push_back(project::default_route(first_route + u, out.id, static_cast<std::uint16_t>(u),
                                                  static_cast<std::uint8_t>(u), source));
    }
    return g;
}

RoutingGraph set_universe_target(RoutingGraph g, OutputKind kind, std::uint8_t universe, std::uint16_t target) {
    const Output* o = first_output_of(g, kind);
    if (o == nullptr) return g;
    const std::uint32_t output = o->id;
    for (Route& r : g.routes) {
        // The empty check must come first, as front() needs an element. Only a route's first input
        // is compared: one that reads the universe as its second input does not count, and a new
        // route is appended below.
        if (r.output == output && !r.inputs.empty() && r.inputs.front().local_universe == universe) {
            r.out_universe = target;
            return g;
        }
    }
    g.routes.push_back(project::default_route(next_id(g.routes), output, target, universe, first_source_id(g)));
    return g;
}

RoutingGraph flip_route(RoutingGraph g, std::uint32_t route, std::optional<std::uint64_t> source_index) {
    for (Route& r : g.routes) {
        if (r.id == route) {
            // An empty source_index is stored too, which removes an existing override.
            r.manual_override = source_index;
            break;
        }
    }
    return g;
}

RoutingGraph set_master(RoutingGraph g, std::optional<std::uint32_t> route, std::uint8_t level) {
    if (!route) {
        g.master.level = level;
        return g;
    }
    for (Route& r : g.routes) {
        if (r.id == *route) {
            r.master = level;
            break;
        }
    }
    return g;
}

RoutingGraph set_blackout(RoutingGraph g, bool on) {
    g.master.blackout = on;
    return g;
}

RoutingGraph set_output_armed(RoutingGraph g, std::uint32_t output, bool armed) {
    for (Output& o : g.outputs) {
        if (o.id == output) {
            // The same flag that set_output_enabled changes; arming has no separate state.
            o.enabled = armed;
            break;
        }
    }
    return g;
}

RoutingGraph add_source(RoutingGraph g, Source source) {
    g.sources.push_back(std::move(source));
    return g;
}

RoutingGraph remove_source(RoutingGraph g, std::uint32_t id) {
    std::erase_if(g.sources, [&](const Source& s) { return s.id == id; });
    std::erase_if(g.routes, [&](const Route& r) {
        // One matching input is enough: a route fed by sources 1 and 2 goes entirely when 2 is
        // removed, rather than keeping the input from 1.
        return std::any_of(r.inputs.begin(), r.inputs.end(), [&](const RouteInput& in) { return in.source == id; });
    });
    return g;
}

RoutingGraph add_output(RoutingGraph g, Output output) {
    g.outputs.push_back(std::move(output));
    return g;
}

RoutingGraph remove_output(RoutingGraph g, std::uint32_t id) {
    std::erase_if(g.outputs, [&](const Output& o) { return o.id == id; });
    // Without this, routes would be left pointing at an output that is gone.
    std::erase_if(g.routes, [&](const Route& r) { return r.output == id; });
    return g;
}

RoutingGraph add_route(RoutingGraph g, Route route) {
    g.routes.push_back(std::move(route));
    return g;
}

RoutingGraph remove_route(RoutingGraph g, std::uint32_t id) {
    std::erase_if(g.routes, [&](const Route& r) { return r.id == id; });
    return g;
}

RoutingGraph update_route(RoutingGraph g, Route route) {
    for (Route& r : g.routes) {
        if (r.id == route.id) {
            // The move empties route, whose id the loop condition reads, so the loop has to end
            // right here.
            r = std::move(route);
            break;
        }
    }
    return g;
}

}  // namespace plivon::edits
