#pragma once
// The input stage of route evaluation: which inputs of a route are live at this tick, their scaled
// frames and their priorities, and whether solo is in force.
#include <cstdint>

#include "engine/capture.hpp"
#include "engine/merge.hpp"
#include "engine/route_state.hpp"
#include "model/graph.hpp"

namespace plivon {

// Art-Net and MA-Net3 inputs are fresh for 2 s after their last frame; sACN inputs until the
// receiver's 2.5 s data-loss time is reached (an age of 2499 ms is the last fresh one).
inline constexpr std::uint64_t kFreshArtNetMs = 2000;  // fresh while age < 2000
inline constexpr std::uint64_t kFreshSacnMs = 2499;    // fresh while age <= 2499

// floor(v * scale / 255) per channel; 255 leaves the frame as it is.
void scale_frame(Frame& frame, std::uint8_t scale);

// Fills `out` for the route at now_ms and records in `state.last_live` the inputs that were fresh.
// `state` must already fit the route's number of inputs.
void gather_inputs(const Route& route, const RoutingGraph& graph, const TableMap& tables, RouteState& state,
                   std::uint64_t now_ms, LiveInputs& out);

}  // namespace plivon
