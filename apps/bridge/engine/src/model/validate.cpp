#include "model/validate.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace plivon {

namespace {

constexpr unsigned kArtNetMaxUniverse = 0x7FFF;  // 15-bit port address
constexpr unsigned kSacnMaxUniverse = 63999;

Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace

Status validate(const RoutingGraph& graph) {
    using std::to_string;

    // Outputs first: the routes' targets are checked against this table.
    std::unordered_map<std::uint32_t, OutputKind> outputs;
    outputs.reserve(graph.outputs.size());
    for (const Output& out : graph.outputs) {
        const std::string id = to_string(out.id);
        if (out.kind == OutputKind::sacn && out.target.kind == Target::Kind::broadcast)
            return fail("output " + id + " (sACN) cannot use broadcast");
        if (out.kind == OutputKind::art_net && out.target.kind == Target::Kind::multicast)
            return fail("output " + id + " (Art-Net) cannot use multicast");
        if (out.sync_universe && out.kind != OutputKind::sacn)
            return fail("output " + id + ": sync_universe is for sACN outputs only");
        if (out.sync_universe && (*out.sync_universe == 0 || *out.sync_universe > kSacnMaxUniverse))
            return fail("output " + id + ": sync_universe " + to_string(*out.sync_universe) + " invalid (1..=63999)");
        if (!outputs.emplace(out.id, out.kind).second) return fail("duplicate output id " + id);
    }

    // Routes name a source by id and the engine keeps one table per id: two sources sharing an id
    // would fill the same slots.
    std::unordered_set<std::uint32_t> source_ids;
    source_ids.reserve(graph.sources.size());
    for (const Source& src : graph.sources)
        if (!source_ids.insert(src.id).second) return fail("duplicate source id " + to_string(src.id));

    for (const Source& src : graph.sources) {
        const bool art_net = std::holds_alternative<ArtNetKind>(src.kind);
        const bool sacn = std::holds_alternative<SacnKind>(src.kind);
        for (const UniverseTap& tap : src.universe_map) {
            if (tap.local >= NU)
                return fail("source " + to_string(src.id) + ": local slot " + to_string(tap.local) + " >= NU (32)");
            if (art_net && tap.wire > kArtNetMaxUniverse)
                return fail("source " + to_string(src.id) + ": Art-Net wire universe " + to_string(tap.wire) +
                            " > 0x7FFF");
            if (sacn && (tap.wire == 0 || tap.wire > kSacnMaxUniverse))
                return fail("source " + to_string(src.id) + ": sACN wire universe " + to_string(tap.wire) +
                            " invalid (1..=63999)");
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
            if (it->second == OutputKind::art_net && universe > kArtNetMaxUniverse)
                return fail("route " + rid + ": Art-Net out_universe " + to_string(universe) + " > 0x7FFF");
            if (it->second == OutputKind::sacn && (universe == 0 || universe > kSacnMaxUniverse))
                return fail("route " + rid + ": sACN out_universe " + to_string(universe) + " invalid (1..=63999)");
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
