#pragma once
// Loading any graph file: the current format, or one of the two older bridge configuration shapes.
#include <cstdint>
#include <string_view>

#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

struct PythonConfig;  // the older shape with `interface`, `source`, `outputs`, `universes`

// JSON text -> graph or one message. Current-format graphs are validated; migrated ones are not.
Result<RoutingGraph> load_graph(std::string_view json_text);

RoutingGraph migrate_from_python(const PythonConfig& config);

// "broadcast" (any letter case) -> broadcast for Art-Net, multicast for sACN; a dotted IPv4 address
// -> unicast; anything else as "broadcast".
Target parse_target(OutputKind kind, std::string_view text);

namespace migrate {
// A plain route: source 1 slot `local_universe` to (`output`, `out_universe`), priority policy,
// hold last look, 2000 ms hold.
Route default_route(std::uint32_t id, std::uint32_t output, std::uint16_t out_universe, std::uint8_t local_universe);
}  // namespace migrate

}  // namespace plivon
