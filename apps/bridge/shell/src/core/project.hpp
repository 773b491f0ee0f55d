#pragma once
// Building blocks for graphs the shell makes itself.
#include <cstdint>

#include "model/graph.hpp"

namespace plivon {

// version 2, nothing in it, full grand master, 44 Hz: what the view builds when it has no backend.
RoutingGraph empty_graph();

namespace project {

// A plain route reading one slot of `source` and sending it to (`output`, `out_universe`): priority
// policy, full levels, hold last look for 2000 ms, no mirrors, no override, neutral modifiers.
Route default_route(std::uint32_t id, std::uint32_t output, std::uint16_t out_universe,
                    std::uint8_t local_universe, std::uint32_t source);

}  // namespace project
}  // namespace plivon
