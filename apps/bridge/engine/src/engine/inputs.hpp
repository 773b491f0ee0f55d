#pragma once
// The input stage of route evaluation: which inputs of a route are live at this tick, their scaled
// frames and their priorities, and whether solo is in force.
#include <cstdint>
#include <span>
#include <vector>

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

// One route input looked up in a graph and the source tables, once per graph rather than per tick.
struct ResolvedInput {
    // Null when the input can never be live under this graph: switched off, no such source or
    // table, source disabled, slot out of range, or the slot's tap switched off.
    const SourceCells* table = nullptr;
    bool sacn = false;            // freshness follows the sACN receiver's rules
    bool honours_priority = false;  // the slot's sACN priority ranks it (else its position does)
};

// Per input of the route, in order.
std::vector<ResolvedInput> resolve_inputs(const Route& route, const RoutingGraph& graph, const TableMap& tables);

// Fills `out` for the route at now_ms from the frames and stamps the tables took last, and records
// in `state.last_live` the inputs that were fresh. `state` must already fit the route's number of
// inputs, and `inputs` must be the route's own, resolved against the current graph.
void gather_inputs(const Route& route, std::span<const ResolvedInput> inputs, RouteState& state,
                   std::uint64_t now_ms, LiveInputs& out);
// The same, resolving the inputs first.
void gather_inputs(const Route& route, const RoutingGraph& graph, const TableMap& tables, RouteState& state,
                   std::uint64_t now_ms, LiveInputs& out);

}  // namespace plivon
