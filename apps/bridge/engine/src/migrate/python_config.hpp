#pragma once
// The oldest bridge configuration: one interface, one MA-Net3 group, a list of Art-Net senders
// and a numbering rule for the universes sent.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace plivon {

struct PySource {
    std::string group;  // multicast group, dotted IPv4
    std::uint16_t port = 0;
    bool operator==(const PySource&) const = default;
};

struct PyOutput {
    std::string target;  // "broadcast" or a dotted IPv4 address
    std::uint16_t port = 0;
    bool operator==(const PyOutput&) const = default;
};

struct PyUniverses {
    std::string mode;  // "map" uses `map`; anything else numbers from `net_base`
    std::int64_t net_base = 0;
    std::optional<std::vector<std::uint8_t>> include;
    std::map<std::uint8_t, std::uint16_t> map;
    bool operator==(const PyUniverses&) const = default;
};

struct PythonConfig {
    std::string interface;
    PySource source;
    std::vector<PyOutput> outputs;
    PyUniverses universes;
    bool operator==(const PythonConfig&) const = default;
};

// Throws json::ReadError.
PythonConfig read_python_config(const json::Value& v);

}  // namespace plivon
