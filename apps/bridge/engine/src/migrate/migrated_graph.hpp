#pragma once
// What both older shapes turn into: one MA-Net3 source (id 1, all 32 slots tapped) and, per
// output, one plain route per local universe.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/graph.hpp"

namespace plivon::migrate {

RoutingGraph base_graph(std::string iface, std::vector<Ipv4> groups, std::uint16_t port);

// Appends routes for output `output_id`, which has none yet: for local universes 0..31,
// `universe_for(u)` gives the output universe or nullopt to skip u. A universe already routed on
// that output is not routed again, so the first local universe leading to it wins.
void add_routes(RoutingGraph& graph, std::uint32_t output_id,
                const std::function<std::optional<std::uint16_t>(std::uint8_t)>& universe_for);

Output migrated_output(std::uint32_t id, std::string label, OutputKind kind, std::string iface, Target target,
                       std::uint16_t port);

}  // namespace plivon::migrate
