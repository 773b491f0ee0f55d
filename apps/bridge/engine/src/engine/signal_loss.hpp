#pragma once
// What a route sends while none of its inputs is live: hold the last look, snap or fade to black.
#include <cstdint>

#include "engine/route_state.hpp"
#include "model/graph.hpp"

namespace plivon {

// Writes the route's loss frame into `out` and records it as the last look.
void signal_loss(const Route& route, RouteState& state, std::uint64_t now_ms, Frame& out);

}  // namespace plivon
