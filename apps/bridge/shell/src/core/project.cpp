#include "core/project.hpp"

#include "migrate/load_graph.hpp"

namespace plivon {

RoutingGraph empty_graph() {
    RoutingGraph g;
    g.version = 2;
    g.master = Master{255, false, 0};
    g.frame_hz = 44.0f;
    return g;
}

namespace project {

Route default_route(std::uint32_t id, std::uint32_t output, std::uint16_t out_universe,
                    std::uint8_t local_universe, std::uint32_t source) {
    // The migration's plain route, reading from the given source instead of source 1.
    Route r = migrate::default_route(id, output, out_universe, local_universe);
    r.inputs.front().source = source;
    return r;
}

}  // namespace project
}  // namespace plivon
