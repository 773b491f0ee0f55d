#include "model/validate.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/names.hpp"

namespace plivon {

namespace {

Error fail(std::string message) { return Error{std::move(message)}; }

// "<n> > 0x7FFF" or "<n> invalid (1..=63999)": a universe and why the protocol refuses it.
std::string refused(unsigned universe, const UniverseRange& range) {
    return std::to_string(universe) + " " + std::string(range.refusal);
}

}  // namespace

Status validate(const RoutingGraph& graph) {
    using std::to_string;

    // Outputs first: the routes' targets are checked against this table.
    std::unordered_map<std::uint32_t, OutputKind> outputs;
    outputs.reserve(graph.outputs.size());
    for (const Output& out : graph.outputs) {
        const std::string id = to_string(out.id);
        const OutputProtocol& protocol = protocol_of(out.kind);
        // A protocol reaches all receivers one way: multicast or broadcast, never both.
        const Target::Kind one_to_all = protocol.multicast ? Target::Kind::multicast : Target::Kind::broadcast;
        if (out.target.kind != Target::Kind::unicast && out.target.kind != one_to_all)
            return fail("output " + id + " (" + std::string(protocol.info.name) + ") cannot use " +
                        (protocol.multicast ? "broadcast" : "multicast"));
        if (out.sync_universe && !protocol.synchronization)
            return fail("output " + id + ": sync_universe is for sACN outputs only");
        if (out.sync_universe && !protocol.info.universes->contains(*out.sync_universe))
            return fail("output " + id + ": sync_universe " + refused(*out.sync_universe, *protocol.info.universes));
        if (!outputs.emplace(out.id, out.kind).second) return fail("duplicate output id " + id);
    }

    // Routes name a source by id and the engine keeps one table per id: two sources sharing an id
    // would fill the same slots.
    std::unordered_set<std::uint32_t> source_ids;
    source_ids.reserve(graph.sources.size());
    for (const Source& src : graph.sources)
        if (!source_ids.insert(src.id).second) return fail("duplicate source id " + to_string(src.id));

    for (const Source& src : graph.sources) {
        const ProtocolInfo& protocol = protocol_of(src.kind);
        for (const UniverseTap& tap : src.universe_map) {
            if (tap.local >= NU)
                return fail("source " + to_string(src.id) + ": local slot " + to_string(tap.local) + " >= NU (32)");
            if (protocol.universes && !protocol.universes->contains(tap.wire))
                return fail("source " + to_string(src.id) + ": " + std::string(protocol.name) + " wire universe " +
                            refused(tap.wire, *protocol.universes));
        }
    }

    // One set for the whole graph: no two targets, armed or not, may send the same universe on
    // the same output, or receivers would see two streams fighting over it.
    std::set<std::pair<std::uint32_t, std::uint16_t>> used;
    // The engine keeps crossfade and LTP state per route id: two routes sharing one would reset
    // each other every tick.
    std::unordered_set<std::uint32_t> route_ids;
    route_ids.reserve(graph.routes.size());
    for (const Route& route : graph.routes) {
        const std::string rid = to_string(route.id);
        if (!route_ids.insert(route.id).second) return fail("duplicate route id " + rid);
        auto check_target = [&](std::uint32_t output, std::uint16_t universe) -> Status {
            auto it = outputs.find(output);
            if (it == outputs.end()) return fail("route " + rid + " references missing output " + to_string(output));
            const ProtocolInfo& protocol = protocol_of(it->second).info;
            if (!protocol.universes->contains(universe))
                return fail("route " + rid + ": " + std::string(protocol.name) + " out_universe " +
                            refused(universe, *protocol.universes));
            if (!used.emplace(output, universe).second)
                return fail("duplicate (output " + to_string(output) + ", out_universe " + to_string(universe) + ")");
            return Ok{};
        };
        if (Status s = check_target(route.output, route.out_universe); !s) return s;
        for (const RouteTarget& mirror : route.mirrors)
            if (Status s = check_target(mirror.output, mirror.out_universe); !s) return s;

        for (const RouteInput& in : route.inputs) {
            if (!source_ids.contains(in.source))
                return fail("route " + rid + " input references missing source " + to_string(in.source));
            if (in.local_universe >= NU)
                return fail("route " + rid + " input local_universe " + to_string(in.local_universe) + " >= NU (32)");
        }
    }
    return Ok{};
}

}  // namespace plivon
