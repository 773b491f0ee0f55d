#pragma once
#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

// Checks references, universe ranges, duplicate targets and output addressing; stops at the first
// failure and returns its message.
Status validate(const RoutingGraph& graph);

}  // namespace plivon
