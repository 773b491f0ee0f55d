#pragma once
// The single-item edits behind the scripted clients' commands, as pure functions from graph to graph. The caller
// validates and applies the result; none of these checks anything beyond what it names.
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/graph.hpp"

namespace plivon::edits {

// An output kind's tag ("art_net", "sacn") is that kind; every other text means Art-Net.
OutputKind protocol_kind(std::string_view protocol);

// Arms or disarms the first output of the kind. Arming a kind that has no output creates one from
// the first source's interface, with 32 routes carrying local universes 0..31 unchanged.
RoutingGraph set_output_enabled(RoutingGraph g, OutputKind kind, bool enabled);

// Points local universe `universe` of the first output of the kind at output universe `target`,
// re-targeting the first route that reads it or appending one. No output of the kind: unchanged.
RoutingGraph set_universe_target(RoutingGraph g, OutputKind kind, std::uint8_t universe, std::uint16_t target);

RoutingGraph flip_route(RoutingGraph g, std::uint32_t route, std::optional<std::uint64_t> source_index);
RoutingGraph set_master(RoutingGraph g, std::optional<std::uint32_t> route, std::uint8_t level);
RoutingGraph set_blackout(RoutingGraph g, bool on);
RoutingGraph set_output_armed(RoutingGraph g, std::uint32_t output, bool armed);

RoutingGraph add_source(RoutingGraph g, Source source);
// Removes the source and every route with an input from it.
RoutingGraph remove_source(RoutingGraph g, std::uint32_t id);
RoutingGraph add_output(RoutingGraph g, Output output);
// Removes the output and the routes whose primary output it is; mirrors naming it stay, so
// validation refuses the result while any route still mirrors to it.
RoutingGraph remove_output(RoutingGraph g, std::uint32_t id);
RoutingGraph add_route(RoutingGraph g, Route route);
RoutingGraph remove_route(RoutingGraph g, std::uint32_t id);
// Replaces the first route with the same id; none: unchanged.
RoutingGraph update_route(RoutingGraph g, Route route);

}  // namespace plivon::edits
