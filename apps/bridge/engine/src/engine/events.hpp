#pragma once
// What the shell sends the engine (Command) and what the engine reports back (EngineEvent), with
// every payload record. Frames inside events are already base64 text (684 characters per frame) so
// the forwarder hands them on without converting anything.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/graph.hpp"

namespace plivon {

// ---- Commands ------------------------------------------------------------------------------

namespace command {

// The graph travels heap-held so the worker can adopt it as its snapshot without copying.
struct SetGraph {
    std::shared_ptr<const RoutingGraph> graph;
};
struct Start {};
struct Stop {};
struct SetBlackout {
    bool on = false;
};
// The debugger's dump: `source` names the source it shows; none (or one no longer in the graph)
// shows the first source.
struct SetDmxSubscribe {
    bool on = false;
    std::optional<std::uint32_t> source;
};
struct SetRouteDmx {
    std::vector<std::uint32_t> ids;
};
struct SetSourceDmx {
    std::vector<std::uint32_t> ids;
};
struct SetOutputDmx {
    std::vector<std::uint32_t> ids;
};
struct Shutdown {};

}  // namespace command

using Command = std::variant<command::SetGraph, command::Start, command::Stop, command::SetBlackout,
                             command::SetDmxSubscribe, command::SetRouteDmx, command::SetSourceDmx,
                             command::SetOutputDmx, command::Shutdown>;

inline Command make_set_graph(RoutingGraph graph) {
    return command::SetGraph{std::make_shared<const RoutingGraph>(std::move(graph))};
}

// ---- Payload records -----------------------------------------------------------------------

// One output in the statistics; all empty when the graph has no output of that protocol.
struct OutStat {
    bool enabled = false;
    std::uint32_t out_pps = 0;
    std::uint32_t out_kbps = 0;
    std::string iface;
    std::string target;  // "broadcast", "multicast" or the unicast address
    bool operator==(const OutStat&) const = default;
};

struct StatsPayload {
    bool running = false;
    bool signal = false;
    std::uint32_t in_pps = 0;
    std::uint32_t in_kbps = 0;
    std::string input_iface;
    OutStat artnet;
    OutStat sacn;
    std::optional<std::string> error;
    bool operator==(const StatsPayload&) const = default;
};

// One local slot of the graph's first source.
struct UniverseStatus {
    std::uint8_t universe = 0;
    bool present = false;
    std::uint16_t active = 0;
    std::uint8_t level = 0;
    std::uint16_t artnet_target = 0;
    std::uint16_t sacn_target = 0;
    bool operator==(const UniverseStatus&) const = default;
};

struct DmxPayload {
    std::array<bool, 32> present{};
    std::string data;  // base64 of the 32 frames of the first source, slot order
    bool operator==(const DmxPayload&) const = default;
};

struct RouteLevel {
    std::uint32_t id = 0;
    std::uint16_t out_universe = 0;
    std::uint16_t active_chans = 0;
    std::uint8_t max_level = 0;
    bool operator==(const RouteLevel&) const = default;
};

struct RouteFrames {
    std::uint32_t route = 0;
    std::vector<std::string> inputs;  // base64, one per route input in order
    std::string output;               // base64 of the final frame
    bool operator==(const RouteFrames&) const = default;
};

// Frames of one source (local slot, frame) or one output (output universe, frame).
struct NodeFrames {
    std::uint32_t id = 0;
    std::vector<std::pair<std::uint16_t, std::string>> universes;
    bool operator==(const NodeFrames&) const = default;
};

struct ActiveSource {
    std::uint32_t route = 0;
    std::optional<std::uint32_t> active;  // index into the route's inputs; none when no input is live
    std::string reason;                   // "none", "manual", "priority" or "failover"
    bool operator==(const ActiveSource&) const = default;
};

struct SourceDiscovered {
    std::uint32_t source = 0;
    std::uint16_t wire = 0;
    std::uint8_t local = 0;
    std::optional<std::string> cid;  // 32 lowercase hex digits; none for Art-Net
    std::optional<std::uint8_t> priority;  // as received; none for Art-Net
    bool operator==(const SourceDiscovered&) const = default;
};

// ---- Events --------------------------------------------------------------------------------

namespace event {

struct Stats {
    StatsPayload payload;
};
struct Universes {
    std::vector<UniverseStatus> payload;  // 32 rows, slot order
};
struct Dmx {
    DmxPayload payload;
};
struct GraphChanged {
    std::shared_ptr<const RoutingGraph> payload;
};
struct ActiveSource {
    plivon::ActiveSource payload;
};
struct Levels {
    std::vector<RouteLevel> payload;
};
struct RouteFrames {
    plivon::RouteFrames payload;
};
struct SourceFrames {
    NodeFrames payload;
};
struct OutputFrames {
    NodeFrames payload;
};
struct SourceDiscovered {
    plivon::SourceDiscovered payload;
};

}  // namespace event

using EngineEvent =
    std::variant<event::Stats, event::Universes, event::Dmx, event::GraphChanged, event::ActiveSource,
                 event::Levels, event::RouteFrames, event::SourceFrames, event::OutputFrames,
                 event::SourceDiscovered>;

// Events that only show how things look at this moment (levels, frames, the debugger's universes):
// a newer one says all an older one did, so they may be skipped when the consumer is behind.
bool shows_only_now(const EngineEvent& ev);

// ---- JSON forms (keys in declared order, none as null) --------------------------------------

nlohmann::ordered_json to_json_value(const OutStat& v);
nlohmann::ordered_json to_json_value(const StatsPayload& v);
nlohmann::ordered_json to_json_value(const UniverseStatus& v);
nlohmann::ordered_json to_json_value(const DmxPayload& v);
nlohmann::ordered_json to_json_value(const RouteLevel& v);
nlohmann::ordered_json to_json_value(const RouteFrames& v);
nlohmann::ordered_json to_json_value(const NodeFrames& v);
nlohmann::ordered_json to_json_value(const ActiveSource& v);
nlohmann::ordered_json to_json_value(const SourceDiscovered& v);

// The payload of any event as the JSON value the view receives.
nlohmann::ordered_json event_payload_json(const EngineEvent& ev);

// 32 lowercase hex digits, byte 0 first.
std::string cid_hex(const std::array<std::uint8_t, 16>& cid);

}  // namespace plivon
