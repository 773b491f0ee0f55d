#pragma once
// Reading a graph from an already parsed document, for callers that have looked at it first
// (loading, which must tell the current format from older shapes). Throws json::ReadError.
#include "json/value.hpp"
#include "model/graph.hpp"

namespace plivon {

RoutingGraph read_routing_graph(const json::Value& v);

// Pieces reused by other records (the older configuration shapes, command arguments that carry a
// single source, output or route).
Source read_source(const json::Value& v);
Output read_output(const json::Value& v);
Route read_route(const json::Value& v);
Ipv4 read_ipv4(const json::Value& v);
Target read_target(const json::Value& v);

}  // namespace plivon
