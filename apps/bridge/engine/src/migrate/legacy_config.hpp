#pragma once
// The older fixed-bridge configuration (one MA-Net3 input, an Art-Net and an sACN sender). Every
// key is optional; the shell's own bridge configuration uses the same keys.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "model/graph.hpp"

namespace plivon {

struct LegacyOutputConfig {
    bool enabled = false;
    std::string iface;
    std::string target = "broadcast";  // "broadcast" or a dotted IPv4 address
    std::uint16_t port = 6454;         // also for sACN: that is what the old bridge did
    std::map<std::uint8_t, std::uint16_t> targets;  // local universe -> output universe
    std::vector<std::uint8_t> disabled;             // local universes without a route
    bool operator==(const LegacyOutputConfig&) const = default;
};

struct LegacyConfig {
    std::string input_iface;
    LegacyOutputConfig artnet;
    LegacyOutputConfig sacn;
    float refresh_hz = 0;  // read and kept, not used: migrated graphs run at 44 Hz
    bool operator==(const LegacyConfig&) const = default;
};

// Throws json::ReadError.
LegacyConfig read_legacy_config(const json::Value& v);

RoutingGraph migrate_from_legacy(const LegacyConfig& config);

}  // namespace plivon
