#include "core/project.hpp"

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
    Route r;
    r.id = id;
    r.output = output;
    r.out_universe = out_universe;
    r.output_enabled = true;
    r.policy = MergePolicy::priority;
    r.inputs = {RouteInput{source, local_universe, 255, false, true, false}};
    r.master = 255;
    r.failover = Failover{2000, OnSignalLoss::hold_last_look, false, 0};
    r.manual_override.reset();
    r.enabled = true;
    r.mirrors.clear();
    r.modifiers = Modifiers{false, 255, 1, 512};
    return r;
}

}  // namespace project
}  // namespace plivon
