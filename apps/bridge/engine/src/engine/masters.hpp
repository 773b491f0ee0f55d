#pragma once
// Route master, grand master, blackout and the route's channel modifiers, applied to the frame a
// route merged (or held through a loss); the result is the frame that is sent and monitored.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/merge.hpp"
#include "engine/route_state.hpp"
#include "model/graph.hpp"

namespace plivon {

// In place. Modifiers apply only when `has_active` (some input was live this tick) and nothing
// silenced the route, so a route in signal loss is never inverted into full.
void apply_masters(const Route& route, const Master& grand, bool blackout_override, bool has_active, Frame& frame);

struct RouteOutcome {
    std::optional<std::size_t> active;  // the route's active input this tick
    Reason reason = Reason::none;
    bool active_source_changed = false;  // an ActiveSource event is due
};

// The route's stages after the input stage, in order: merge or signal loss, finish, masters and
// modifiers. `out` receives the final frame.
RouteOutcome evaluate_route(const Route& route, const LiveInputs& inputs, RouteState& state, const Master& grand,
                            bool blackout_override, std::uint64_t now_ms, Frame& out);

}  // namespace plivon
