#pragma once
// Small graphs for the model's tests, as JSON values that a test can bend one key at a time.
#include <string>

#include <nlohmann/json.hpp>

#include "model/graph.hpp"

namespace plivon::test {

using OJ = nlohmann::ordered_json;

inline OJ sample_source() {
    return OJ::parse(R"({"id": 1, "label": "Desk", "kind": {"kind": "sacn", "port": 5568, "universes": [1]},
                         "iface": "eth0", "enabled": true, "universe_map": [{"wire": 1, "local": 0}]})");
}

inline OJ sample_output() {
    return OJ::parse(R"({"id": 1, "label": "Nodes", "kind": "art_net", "iface": "", "target": "broadcast",
                         "port": 6454, "enabled": true, "priority": 100})");
}

inline OJ sample_route() {
    return OJ::parse(R"({"id": 1, "output": 1, "out_universe": 0, "policy": "priority",
                         "inputs": [{"source": 1, "local_universe": 0, "scale": 255, "honor_priority": false,
                                     "enabled": true}],
                         "master": 255,
                         "failover": {"ttl_ms": 2000, "on_signal_loss": "hold_last_look", "auto_return": false,
                                      "xfade_ms": 0},
                         "enabled": true})");
}

// A whole graph holding one source, one output and one route.
inline OJ sample_graph() {
    OJ g = OJ::object();
    g["version"] = 2;
    g["sources"] = OJ::array({sample_source()});
    g["outputs"] = OJ::array({sample_output()});
    g["routes"] = OJ::array({sample_route()});
    g["master"] = OJ::parse(R"({"level": 255, "blackout": false, "fade_ms": 0})");
    g["frame_hz"] = 44;
    return g;
}

inline OJ without(OJ o, const char* key) {
    o.erase(key);
    return o;
}

inline OJ with(OJ o, const char* key, OJ value) {
    o[key] = std::move(value);
    return o;
}

// The sample graph with its one source, output or route replaced.
inline std::string graph_with_source(const OJ& s) { return with(sample_graph(), "sources", OJ::array({s})).dump(); }
inline std::string graph_with_output(const OJ& o) { return with(sample_graph(), "outputs", OJ::array({o})).dump(); }
inline std::string graph_with_route(const OJ& r) { return with(sample_graph(), "routes", OJ::array({r})).dump(); }

}  // namespace plivon::test
