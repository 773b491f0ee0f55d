#pragma once
// What each protocol is, as data: its written tag, the name shown and used in messages, its port,
// the universes it can carry and, for outputs, how it may address receivers. Code that only needs
// these facts reads them here; code whose behaviour differs per protocol switches over OutputKind
// without a default, so adding a kind makes the compiler name every such place.
//
// Adding an output protocol: a value in OutputKind, an entry in kOutputProtocols, its packet
// builder under proto/, and the cases the compiler then asks for (the sender in engine/emit.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plivon {

enum class OutputKind { art_net, sacn };

struct UniverseRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    // How a rejected universe is described after its number, e.g. "> 0x7FFF".
    std::string_view refusal;
    constexpr bool contains(unsigned u) const { return u >= first && u <= last; }
};

// Facts shared by the input and the output side of a protocol.
struct ProtocolInfo {
    std::string_view tag;   // written in files and commands: "art_net"
    std::string_view name;  // shown and used in messages: "Art-Net"
    std::uint16_t default_port = 0;
    // Wire universes; none when datagrams name a console slot instead of a universe.
    std::optional<UniverseRange> universes;
};

inline constexpr ProtocolInfo kManet3Protocol{"manet3", "MA-Net3", 30020, std::nullopt};
// Art-Net's port address is 15 bits.
inline constexpr ProtocolInfo kArtNetProtocol{"art_net", "Art-Net", 6454, UniverseRange{0, 0x7FFF, "> 0x7FFF"}};
inline constexpr ProtocolInfo kSacnProtocol{"sacn", "sACN", 5568, UniverseRange{1, 63999, "invalid (1..=63999)"}};

struct OutputProtocol {
    OutputKind kind;
    ProtocolInfo info;
    // The one-to-all addressing "broadcast" means for this protocol in older configurations and
    // for a new output; the other of the two is refused by validation.
    bool multicast = false;
    // Whether frames can be held back until a synchronization packet releases them.
    bool synchronization = false;
    // Whether the output takes part in node discovery (polls and answers on its interface).
    bool discovery = false;
    std::string_view label;  // label of an output made for the protocol
};

// Indexed by OutputKind.
inline constexpr std::array<OutputProtocol, 2> kOutputProtocols{{
    {OutputKind::art_net, kArtNetProtocol, false, false, true, "Art-Net"},
    {OutputKind::sacn, kSacnProtocol, true, true, false, "sACN"},
}};

constexpr const OutputProtocol& protocol_of(OutputKind kind) {
    return kOutputProtocols[static_cast<std::size_t>(kind)];
}

constexpr bool table_in_kind_order() {
    for (std::size_t i = 0; i < kOutputProtocols.size(); ++i)
        if (static_cast<std::size_t>(kOutputProtocols[i].kind) != i) return false;
    return true;
}
static_assert(table_in_kind_order(), "kOutputProtocols must list the kinds in OutputKind's order");

constexpr bool outputs_send_universes() {
    for (const OutputProtocol& p : kOutputProtocols)
        if (!p.info.universes) return false;
    return true;
}
// Routes address an output by universe, so every output protocol has a universe range.
static_assert(outputs_send_universes(), "an output protocol needs a universe range");

// The output kind written as `tag`, if any.
constexpr std::optional<OutputKind> output_kind_from_tag(std::string_view tag) {
    for (const OutputProtocol& p : kOutputProtocols)
        if (p.info.tag == tag) return p.kind;
    return std::nullopt;
}

}  // namespace plivon
