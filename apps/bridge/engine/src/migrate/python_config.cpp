/*
 * Turns the oldest bridge configuration into the current routing graph in two steps.
 * read_python_config checks the JSON and fills a plain PythonConfig; migrate_from_python then
 * builds the graph from those values without touching JSON again. One numbering rule is shared by
 * all outputs, so each Art-Net output gets the same set of routes.
 */
#include "migrate/python_config.hpp"

#include <algorithm>

#include "json/strict.hpp"
#include "migrate/load_graph.hpp"
#include "migrate/migrated_graph.hpp"

namespace plivon {

namespace {

using json::Object;
using json::Value;

PySource read_py_source(const Value& v) {
    Object o(v, "struct PySource");
    return PySource{o.get<std::string>("group"), o.get<std::uint16_t>("port")};
}

PyOutput read_py_output(const Value& v) {
    Object o(v, "struct PyOutput");
    return PyOutput{o.get<std::string>("target"), o.get<std::uint16_t>("port")};
}

PyUniverses read_py_universes(const Value& v) {
    Object o(v, "struct PyUniverses");
    PyUniverses u;
    u.mode = o.get<std::string>("mode");
    u.net_base = o.get_or<std::int64_t>("net_base", 0);
    u.include = o.get_optional<std::vector<std::uint8_t>>("include");
    if (const Value* m = o.find("map")) {
        // A repeated key keeps its last value, as a plain map would.
        for (const json::Member& e : json::as_map(*m))
            u.map.insert_or_assign(json::key_as<std::uint8_t>(e.key), json::as<std::uint16_t>(e.value));
    }
    return u;
}

}  // namespace

PythonConfig read_python_config(const Value& v) {
    Object o(v, "struct PythonConfig");
    PythonConfig c;
    c.interface = o.get<std::string>("interface");
    c.source = o.get_with("source", read_py_source);
    c.outputs = json::as_list(o.at("outputs"), read_py_output);
    c.universes = o.get_with("universes", read_py_universes);
    return c;
}

RoutingGraph migrate_from_python(const PythonConfig& config) {
    // A group that is not an address falls back to the group the old bridge listened on.
    const Ipv4 group = Ipv4::parse(config.source.group).value_or(Ipv4{{236, 4, 1, 3}});
    RoutingGraph g = migrate::base_graph(config.interface, {group}, config.source.port);

    const PyUniverses& uni = config.universes;
    const bool map_mode = uni.mode == "map";
    // Clamped first so net_base + u cannot overflow; the result is clamped to Art-Net's range.
    const std::int64_t base = std::clamp<std::int64_t>(uni.net_base, -1'000'000, 1'000'000);
    auto universe_for = [&](std::uint8_t u) -> std::optional<std::uint16_t> {
        // An absent include list lets all local universes through, while a present but empty one
        // lets none through and leaves the outputs without routes. The filter applies in both
        // modes.
        if (uni.include && std::find(uni.include->begin(), uni.include->end(), u) == uni.include->end())
            return std::nullopt;
        if (map_mode) {
            auto it = uni.map.find(u);
            if (it == uni.map.end()) return std::nullopt;
            return it->second;
        }
        // Clamping can send several local universes to one number, and add_routes then keeps only
        // the first. With net_base 32760, local 7 gets 32767 and is routed; 8 to 31 also get 32767
        // and are dropped.
        return std::uint16_t(std::clamp<std::int64_t>(base + u, 0, 32767));
    };

    for (const PyOutput& entry : config.outputs) {
        // Taken before the push, so ids run 1, 2, 3 in the order of the configured outputs.
        // add_routes needs this same id, and needs it to be new.
        const auto id = std::uint32_t(g.outputs.size() + 1);
        g.outputs.push_back(migrate::migrated_output(id, "Art-Net", OutputKind::art_net, config.interface,
                                                     parse_target(OutputKind::art_net, entry.target), entry.port));
        migrate::add_routes(g, id, universe_for);
    }
    return g;
}

}  // namespace plivon
