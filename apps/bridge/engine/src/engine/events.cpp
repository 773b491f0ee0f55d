/*
 * Turns engine events into ordered JSON and sorts out which of them may be skipped.
 * `event_payload_json` visits the event variant and passes the payload to the matching
 * `to_json_value` overload, to `rows` for lists, or to `graph_to_json` for a graph. The record
 * overloads build on each other, as the statistics do with their two `OutStat` members. Keys come
 * out in the order they are assigned, so moving an assignment changes the output. The functions
 * share no state and can be called in any order.
 */
#include "engine/events.hpp"

#include "model/graph_json.hpp"

namespace plivon {

using nlohmann::ordered_json;

namespace {

// Tests presence, not value: an engaged optional holding 0, such as the first input's index in
// `ActiveSource`, stays 0 and only an empty one becomes null.
template <class T>
ordered_json or_null(const std::optional<T>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

template <class T>
ordered_json rows(const std::vector<T>& list) {
    // Starts as an explicit array so that an empty list gives [] and not null, which a
    // default-constructed value would be.
    ordered_json out = ordered_json::array();
    for (const auto& row : list) out.push_back(to_json_value(row));
    return out;
}

}  // namespace

ordered_json to_json_value(const OutStat& v) {
    ordered_json j = ordered_json::object();
    j["enabled"] = v.enabled;
    j["out_pps"] = v.out_pps;
    j["out_kbps"] = v.out_kbps;
    j["iface"] = v.iface;
    j["target"] = v.target;
    return j;
}

ordered_json to_json_value(const StatsPayload& v) {
    ordered_json j = ordered_json::object();
    j["running"] = v.running;
    j["signal"] = v.signal;
    j["in_pps"] = v.in_pps;
    j["in_kbps"] = v.in_kbps;
    j["input_iface"] = v.input_iface;
    j["artnet"] = to_json_value(v.artnet);
    j["sacn"] = to_json_value(v.sacn);
    j["error"] = or_null(v.error);
    return j;
}

ordered_json to_json_value(const UniverseStatus& v) {
    ordered_json j = ordered_json::object();
    j["universe"] = v.universe;
    j["present"] = v.present;
    j["active"] = v.active;
    j["level"] = v.level;
    j["artnet_target"] = v.artnet_target;
    j["sacn_target"] = v.sacn_target;
    return j;
}

ordered_json to_json_value(const DmxPayload& v) {
    ordered_json j = ordered_json::object();
    ordered_json present = ordered_json::array();
    for (bool p : v.present) present.push_back(p);
    j["present"] = std::move(present);
    j["data"] = v.data;
    return j;
}

ordered_json to_json_value(const RouteLevel& v) {
    ordered_json j = ordered_json::object();
    j["id"] = v.id;
    j["out_universe"] = v.out_universe;
    j["active_chans"] = v.active_chans;
    j["max_level"] = v.max_level;
    return j;
}

ordered_json to_json_value(const RouteFrames& v) {
    ordered_json j = ordered_json::object();
    j["route"] = v.route;
    j["inputs"] = v.inputs;
    j["output"] = v.output;
    return j;
}

ordered_json to_json_value(const NodeFrames& v) {
    ordered_json j = ordered_json::object();
    j["id"] = v.id;
    ordered_json list = ordered_json::array();
    // Each universe becomes a two-element array, number first, as in [3, "<base64>"], so the
    // vector's order is kept and a repeated number would not overwrite an earlier entry.
    for (const auto& [universe, frame] : v.universes) list.push_back(ordered_json::array({universe, frame}));
    j["universes"] = std::move(list);
    return j;
}

ordered_json to_json_value(const ActiveSource& v) {
    ordered_json j = ordered_json::object();
    j["route"] = v.route;
    j["active"] = or_null(v.active);
    j["reason"] = v.reason;
    return j;
}

ordered_json to_json_value(const SourceDiscovered& v) {
    ordered_json j = ordered_json::object();
    j["source"] = v.source;
    j["wire"] = v.wire;
    j["local"] = v.local;
    j["cid"] = or_null(v.cid);
    j["priority"] = or_null(v.priority);
    return j;
}

ordered_json event_payload_json(const EngineEvent& ev) {
    return std::visit(
        [](const auto& e) -> ordered_json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::GraphChanged>) {
                // A null graph pointer is reported as JSON null instead of being dereferenced.
                return e.payload ? graph_to_json(*e.payload) : ordered_json(nullptr);
            } else if constexpr (std::is_same_v<E, event::Universes> || std::is_same_v<E, event::Levels>) {
                return rows(e.payload);
            } else {
                // Overload resolution picks the converter from the payload's type, so a new event
                // whose payload has none fails to compile.
                return to_json_value(e.payload);
            }
        },
        ev);
}

std::string cid_hex(const std::array<std::uint8_t, 16>& cid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : cid) {
        // High nibble first, two digits per byte: 0xaf gives "af" and 0x05 gives "05", so 16 bytes
        // fill the 32 characters reserved.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Alternatives not listed here, new ones included, give false and so count as not skippable.
bool shows_only_now(const EngineEvent& ev) {
    return std::holds_alternative<event::Levels>(ev) || std::holds_alternative<event::RouteFrames>(ev) ||
           std::holds_alternative<event::SourceFrames>(ev) || std::holds_alternative<event::OutputFrames>(ev) ||
           std::holds_alternative<event::Dmx>(ev) || std::holds_alternative<event::Universes>(ev);
}

}  // namespace plivon
