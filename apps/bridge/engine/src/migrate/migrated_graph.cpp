#include "migrate/migrated_graph.hpp"

#include <set>
#include <utility>

#include "migrate/load_graph.hpp"

namespace plivon::migrate {

RoutingGraph base_graph(std::string iface, std::vector<Ipv4> groups, std::uint16_t port) {
    RoutingGraph g;
    g.version = 2;
    Source s;
    s.id = 1;
    s.label = "MA-Net3";
    s.kind = Manet3Kind{std::move(groups), port};
    // A source without an interface is not received; keep it off until one is chosen.
    s.enabled = !iface.empty();
    s.iface = std::move(iface);
    for (unsigned u = 0; u < NU; ++u) s.universe_map.push_back(UniverseTap{std::uint16_t(u), std::uint8_t(u), true});
    g.sources.push_back(std::move(s));
    g.master = Master{255, false, 0};
    g.frame_hz = 44.0f;
    return g;
}

void add_routes(RoutingGraph& graph, std::uint32_t output_id,
                const std::function<std::optional<std::uint16_t>(std::uint8_t)>& universe_for) {
    // The output is new, so only this call can have routed it. Looking through the earlier routes
    // for it would make a config of many outputs take time quadratic in their number.
    std::set<std::uint16_t> routed;
    for (unsigned u = 0; u < NU; ++u) {
        const auto o = universe_for(std::uint8_t(u));
        if (!o || !routed.insert(*o).second) continue;
        const auto id = std::uint32_t(graph.routes.size() + 1);
        graph.routes.push_back(default_route(id, output_id, *o, std::uint8_t(u)));
    }
}

Output migrated_output(std::uint32_t id, std::string label, OutputKind kind, std::string iface, Target target,
                       std::uint16_t port) {
    Output out;
    out.id = id;
    out.label = std::move(label);
    out.kind = kind;
    out.iface = std::move(iface);
    out.target = target;
    out.port = port;
    out.enabled = true;
    out.priority = 100;
    out.patch = std::nullopt;
    return out;
}

Route default_route(std::uint32_t id, std::uint32_t output, std::uint16_t out_universe, std::uint8_t local_universe) {
    Route r;
    r.id = id;
    r.output = output;
    r.out_universe = out_universe;
    r.output_enabled = true;
    r.policy = MergePolicy::priority;
    r.inputs = {RouteInput{1, local_universe, 255, false, true, false}};
    r.master = 255;
    r.failover = Failover{2000, OnSignalLoss::hold_last_look, false, 0};
    r.manual_override = std::nullopt;
    r.enabled = true;
    r.mirrors = {};
    r.modifiers = Modifiers{false, 255, 1, 512};
    return r;
}

}  // namespace plivon::migrate
