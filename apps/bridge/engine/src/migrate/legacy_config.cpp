/*
 * Reads the older fixed-bridge configuration and rebuilds it as a routing graph.
 * read_legacy_config fills a LegacyConfig, using the same section reader for both senders, and
 * migrate_from_legacy turns each enabled sender into one output plus its routes. Reading can throw
 * json::ReadError, which load_graph turns into a message.
 */
#include "migrate/legacy_config.hpp"

#include <algorithm>

#include "json/strict.hpp"
#include "migrate/load_graph.hpp"
#include "migrate/migrated_graph.hpp"

namespace plivon {

namespace {

using json::Object;
using json::Value;

// {"3": 10, ...}: local universe (decimal text) -> output universe. A repeated key keeps its
// last value, as a plain map would.
std::map<std::uint8_t, std::uint16_t> read_universe_table(const Value& v) {
    std::map<std::uint8_t, std::uint16_t> out;
    // Keys are compared as numbers, so {"3": 10, "03": 11} leaves only 3 -> 11. A key such as
    // "300" does not fit a local universe and ends the read.
    for (const json::Member& m : json::as_map(v))
        out.insert_or_assign(json::key_as<std::uint8_t>(m.key), json::as<std::uint16_t>(m.value));
    return out;
}

LegacyOutputConfig read_output_config(const Value& v) {
    Object o(v, "struct LegacyOutputConfig");
    LegacyOutputConfig c;
    // A default stands in for an absent key only; an explicit null fails with "invalid type: null,
    // expected a boolean". The remaining keys are read even when this is false, so a bad port in a
    // switched-off sender still fails the load.
    c.enabled = o.get_or<bool>("enabled", false);
    c.iface = o.get_or<std::string>("iface", "");
    c.target = o.get_or<std::string>("target", "broadcast");
    c.port = o.get_or<std::uint16_t>("port", 6454);
    c.targets = o.get_or_with("targets", read_universe_table, std::map<std::uint8_t, std::uint16_t>{});
    c.disabled = o.get_or<std::vector<std::uint8_t>>("disabled", {});
    return c;
}

}  // namespace


LegacyConfig read_legacy_config(const Value& v) {
    Object o(v, "struct LegacyConfig");
    LegacyConfig c;
    c.input_iface = o.get_or<std::string>("input_iface", "");
    c.artnet = o.get_or_with("artnet", read_output_config, LegacyOutputConfig{});
    c.sacn = o.get_or_with("sacn", read_output_config, LegacyOutputConfig{});
    c.refresh_hz = o.get_or<float>("refresh_hz", 0.0f);
    return c;
}

RoutingGraph migrate_from_legacy(const LegacyConfig& config) {
    RoutingGraph g = migrate::base_graph(
        config.input_iface, {Ipv4{{236, 4, 1, 0}}, Ipv4{{236, 4, 1, 1}}, Ipv4{{236, 4, 1, 3}}}, 30020);

    auto add = [&](const LegacyOutputConfig& section, std::string label, OutputKind kind) {
        if (!section.enabled) return;
        // Ids go to the enabled senders only, so a lone sACN sender is output 1.
        const auto id = std::uint32_t(g.outputs.size() + 1);
        g.outputs.push_back(migrate::migrated_output(id, std::move(label), kind, section.iface,
                                                     parse_target(kind, section.target), section.port));
        migrate::add_routes(g, id, [&](std::uint8_t u) -> std::optional<std::uint16_t> {
            // The disabled list is tested first and wins over the table. With disabled [3] and
            // targets {"3": 10, "5": 20}, universe 3 gets no route, 5 goes to 20, and 4, being in
            // neither, keeps its own number.
            if (std::find(section.disabled.begin(), section.disabled.end(), u) != section.disabled.end())
                return std::nullopt;
            auto it = section.targets.find(u);
            return it != section.targets.end() ? it->second : std::uint16_t(u);
        });
    };
    // The order of these two calls sets the ids: with both senders enabled, Art-Net is output 1
    // and sACN output 2.
    add(config.artnet, "Art-Net", OutputKind::art_net);
    add(config.sacn, "sACN", OutputKind::sacn);
    return g;
}

}  // namespace plivon
