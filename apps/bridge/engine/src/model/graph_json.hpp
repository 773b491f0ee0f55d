#pragma once
// The routing graph's JSON form, which is also the project file format.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

// Strict read of a graph from JSON text: the message names the first offending key or value
// ("missing field `x`", "duplicate field `x`", "unknown variant `x`, expected ...", ...).
// A text that is not JSON fails with the parser's message.
Result<RoutingGraph> read_graph(std::string_view json_text);

// No whitespace at all; for everything that crosses to the view.
std::string write_graph_compact(const RoutingGraph& graph);
// Two spaces per level, "key": value, no final line break; for files.
std::string write_graph_pretty(const RoutingGraph& graph);
// The same content as a JSON value with keys in declared order, to embed in other documents.
nlohmann::ordered_json graph_to_json(const RoutingGraph& graph);

}  // namespace plivon
