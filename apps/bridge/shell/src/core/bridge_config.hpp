#pragma once
// The bridge configuration: a flat view of the graph as one MA-Net3 input and one Art-Net and one
// sACN output with up to 32 universes each. Its JSON keys are those of the older bridge
// configuration file, so a Config becomes a graph by the same migration that reads those files.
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

struct OutputConfig {
    bool enabled = false;
    std::string iface;
    std::string target = "broadcast";  // "broadcast" or a dotted IPv4 address
    std::uint16_t port = 6454;
    std::map<std::uint8_t, std::uint16_t> targets;  // local universe -> output universe
    std::vector<std::uint8_t> disabled;             // local universes without a route
    bool operator==(const OutputConfig&) const = default;
};

struct Config {
    std::string input_iface;
    OutputConfig artnet;
    OutputConfig sacn = sacn_defaults();
    float refresh_hz = 2.0f;
    bool operator==(const Config&) const = default;

    static OutputConfig sacn_defaults() {
        OutputConfig c;
        c.port = 5568;
        return c;
    }
};

// Every key optional with its default; unknown keys ignored; an array of the values in key order is
// read like the object.
Result<Config> read_config(std::string_view json_text);
Result<Config> config_from_value(const json::Value& value);

nlohmann::ordered_json config_to_json(const Config& config);
std::string write_config_compact(const Config& config);

// The all-defaults Config as a graph: one MA-Net3 source without interface, nothing else. Falls
// back to the empty graph if that conversion ever fails.
RoutingGraph default_graph();

// Writes the Config as JSON and loads it as an older bridge configuration.
Result<RoutingGraph> graph_from_config(const Config& config);

// The OutputConfig view of the first output of `kind` and the routes feeding it.
OutputConfig project_output(const RoutingGraph& graph, OutputKind kind, std::uint16_t default_port);

// The whole graph as a Config: first MA-Net3 source's interface, first Art-Net and sACN outputs.
Config bridge_view(const RoutingGraph& graph);

}  // namespace plivon
