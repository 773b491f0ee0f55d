#pragma once
// The routing graph: plain values, no shared parts, records refer to each other by id only.
// Copying a RoutingGraph is a deep copy.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/ipv4.hpp"
#include "model/protocols.hpp"

namespace plivon {

// Local slots per source (0..31).
inline constexpr unsigned NU = 32;

using Frame = std::array<std::uint8_t, 512>;

struct Manet3Kind {
    static constexpr const ProtocolInfo& protocol = kManet3Protocol;
    std::vector<Ipv4> groups;
    std::uint16_t port = protocol.default_port;
    bool operator==(const Manet3Kind&) const = default;
};

struct ArtNetKind {
    static constexpr const ProtocolInfo& protocol = kArtNetProtocol;
    std::uint16_t port = protocol.default_port;
    // Answer ArtPoll with the tapped universes, so consoles that send only to announced nodes
    // send them here. Written only when off.
    bool answer_poll = true;
    bool operator==(const ArtNetKind&) const = default;
};

struct SacnKind {
    static constexpr const ProtocolInfo& protocol = kSacnProtocol;
    std::uint16_t port = protocol.default_port;
    std::vector<std::uint16_t> universes;  // ascending, no duplicates
    bool operator==(const SacnKind&) const = default;
};

// Written as {"kind": <the alternative's protocol tag>, ...members}.
struct SourceKind : std::variant<Manet3Kind, ArtNetKind, SacnKind> {
    using Manet3 = Manet3Kind;
    using ArtNet = ArtNetKind;
    using Sacn = SacnKind;
    using variant::variant;
    bool operator==(const SourceKind&) const = default;
};

// Visits a source kind with one callable per alternative, so a kind left out fails to compile:
// visit_kind(k, [](const Manet3Kind&) {...}, [](const ArtNetKind&) {...}, [](const SacnKind&) {...}).
template <class... F>
struct PerKind : F... {
    using F::operator()...;
};
template <class... F>
decltype(auto) visit_kind(const SourceKind& kind, F&&... per_kind) {
    return std::visit(PerKind<std::decay_t<F>...>{std::forward<F>(per_kind)...},
                      static_cast<const SourceKind::variant&>(kind));
}

struct UniverseTap {
    std::uint16_t wire = 0;
    std::uint8_t local = 0;
    bool enabled = true;
    bool operator==(const UniverseTap&) const = default;
};

struct Source {
    std::uint32_t id = 0;
    std::string label;
    SourceKind kind;
    std::string iface;
    bool enabled = true;
    std::vector<UniverseTap> universe_map;
    bool operator==(const Source&) const = default;
};

// "broadcast", "multicast" or {"unicast": "a.b.c.d"}.
struct Target {
    enum class Kind { broadcast, multicast, unicast };
    Kind kind = Kind::broadcast;
    Ipv4 address;  // meaningful for unicast only

    static Target broadcast() { return {Kind::broadcast, {}}; }
    static Target multicast() { return {Kind::multicast, {}}; }
    static Target unicast(Ipv4 a) { return {Kind::unicast, a}; }
    bool operator==(const Target&) const = default;
};

struct PatchRef {
    std::uint32_t id = 0;
    bool operator==(const PatchRef&) const = default;
};

struct Output {
    std::uint32_t id = 0;
    std::string label;
    OutputKind kind = OutputKind::art_net;
    std::string iface;
    Target target;
    std::uint16_t port = protocol_of(OutputKind::art_net).info.default_port;
    bool enabled = true;
    std::uint8_t priority = 100;
    std::optional<PatchRef> patch;
    // sACN only: the universe whose synchronization packet releases this output's frames at once;
    // none sends no synchronization. Written only when set.
    std::optional<std::uint16_t> sync_universe;
    bool operator==(const Output&) const = default;
};

// `single` outputs one input at a time (failover by order, or the pinned one) and is what the
// screen calls "switch"; files keep the word "single". Read also from the aliases "backup",
// "crossfade" and "switch" (all become single).
enum class MergePolicy { priority, htp, ltp, single };

enum class OnSignalLoss { hold_last_look, snap_zero, fade_to_black, go_to_snapshot };

struct RouteInput {
    std::uint32_t source = 0;
    std::uint8_t local_universe = 0;
    std::uint8_t scale = 255;
    bool honor_priority = false;
    bool enabled = true;
    bool solo = false;
    bool operator==(const RouteInput&) const = default;
};

struct RouteTarget {
    std::uint32_t output = 0;
    std::uint16_t out_universe = 0;
    bool enabled = true;
    bool operator==(const RouteTarget&) const = default;
};

struct Failover {
    std::uint32_t ttl_ms = 2000;
    OnSignalLoss on_signal_loss = OnSignalLoss::hold_last_look;
    bool auto_return = false;
    std::uint32_t xfade_ms = 0;
    bool operator==(const Failover&) const = default;
};

struct Modifiers {
    bool invert = false;
    std::uint8_t limit = 255;
    std::uint16_t range_from = 1;
    std::uint16_t range_to = 512;
    bool operator==(const Modifiers&) const = default;
};

struct Route {
    std::uint32_t id = 0;
    std::uint32_t output = 0;
    std::uint16_t out_universe = 0;
    bool output_enabled = true;
    MergePolicy policy = MergePolicy::priority;
    std::vector<RouteInput> inputs;
    std::uint8_t master = 255;
    Failover failover;
    std::optional<std::uint64_t> manual_override;
    bool enabled = true;
    std::vector<RouteTarget> mirrors;
    Modifiers modifiers;
    bool operator==(const Route&) const = default;
};

struct Master {
    std::uint8_t level = 255;
    bool blackout = false;
    std::uint32_t fade_ms = 0;
    bool operator==(const Master&) const = default;
};

struct RoutingGraph {
    std::uint32_t version = 2;
    std::vector<Source> sources;
    std::vector<Output> outputs;
    std::vector<Route> routes;
    Master master;
    float frame_hz = 44.0f;
    // Canvas positions by node key ("s1", "m2", "o3"); std::map keeps keys in byte order.
    std::map<std::string, std::array<double, 2>> view;
    bool operator==(const RoutingGraph&) const = default;
};

}  // namespace plivon
