#pragma once
// The written spellings of the graph's enumerations and variants, shared by the reader, the writers
// and anything that shows or logs them.
#include <string_view>
#include <variant>

#include "model/graph.hpp"

namespace plivon {

constexpr std::string_view to_text(MergePolicy p) {
    switch (p) {
        case MergePolicy::priority: return "priority";
        case MergePolicy::htp: return "htp";
        case MergePolicy::ltp: return "ltp";
        case MergePolicy::single: return "single";
    }
    return "priority";
}

constexpr std::string_view to_text(OnSignalLoss s) {
    switch (s) {
        case OnSignalLoss::hold_last_look: return "hold_last_look";
        case OnSignalLoss::snap_zero: return "snap_zero";
        case OnSignalLoss::fade_to_black: return "fade_to_black";
        case OnSignalLoss::go_to_snapshot: return "go_to_snapshot";
    }
    return "hold_last_look";
}

constexpr std::string_view to_text(OutputKind k) { return protocol_of(k).info.tag; }

// The protocol a source captures; every alternative of SourceKind names its own.
constexpr const ProtocolInfo& protocol_of(const SourceKind& k) {
    return std::visit([](const auto& kind) -> const ProtocolInfo& { return kind.protocol; },
                      static_cast<const SourceKind::variant&>(k));
}

// The `kind` tag of a source: "manet3", "art_net" or "sacn".
constexpr std::string_view kind_tag(const SourceKind& k) { return protocol_of(k).tag; }

}  // namespace plivon
