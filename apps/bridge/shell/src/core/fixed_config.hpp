#pragma once
// The fixed configuration: a flat view of the graph as one MA-Net3 input and one Art-Net and one
// sACN output with up to 32 universes each, as the program had before routing graphs. Its JSON keys
// are those of that older configuration file, so a FixedConfig becomes a graph by the same
// migration that reads those files. Scripted clients read and set it (get_config, set_config); the
// all-defaults one is the graph of a first start.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

struct FixedOutput {
    bool enabled = false;
    std::string iface;
    std::string target = "broadcast";  // "broadcast" or a dotted IPv4 address
    std::uint16_t port = 6454;
    std::map<std::uint8_t, std::uint16_t> targets;  // local universe -> output universe
    std::vector<std::uint8_t> disabled;             // local universes without a route
    bool operator==(const FixedOutput&) const = default;
};

struct FixedConfig {
    std::string input_iface;
    FixedOutput artnet;
    FixedOutput sacn = sacn_defaults();
    float refresh_hz = 2.0f;
    bool operator==(const FixedConfig&) const = default;

    static FixedOutput sacn_defaults() {
        FixedOutput c;
        c.port = 5568;
        return c;
    }
};

// Every key optional with its default; unknown keys ignored; an array of the values in key order is
// read like the object.
Result<FixedConfig> read_config(std::string_view json_text);
Result<FixedConfig> config_from_value(const json::Value& value);

nlohmann::ordered_json config_to_json(const FixedConfig& config);
std::string write_config_compact(const FixedConfig& config);

// The all-defaults FixedConfig as a graph: one MA-Net3 source without interface, nothing else. Falls
// back to the empty graph if that conversion ever fails.
RoutingGraph default_graph();

// Writes the FixedConfig as JSON and loads it as an older configuration file.
Result<RoutingGraph> graph_from_config(const FixedConfig& config);

// The FixedOutput view of the first output of `kind` and the routes feeding it.
FixedOutput project_output(const RoutingGraph& graph, OutputKind kind);

// The whole graph as a FixedConfig: first MA-Net3 source's interface, first Art-Net and sACN outputs.
FixedConfig fixed_config_of(const RoutingGraph& graph);

}  // namespace plivon
