/*
 * Works out, tick by tick, which of a route's inputs carry signal. resolve_inputs does the graph
 * and table lookups and returns one entry per route input at the same index, so gather_inputs only
 * reads stamps and frames. state.last_live is the memory between ticks that lets an input outlast
 * its last fresh tick by the failover ttl. Solo is applied last, on top of the finished live list.
 */
#include "engine/inputs.hpp"

namespace plivon {

namespace {

const Source* find_source(const RoutingGraph& graph, std::uint32_t id) {
    for (const auto& s : graph.sources)
        if (s.id == id) return &s;
    return nullptr;
}

// A tap switched off mutes its slot even though the capture keeps writing it.
bool slot_muted(const Source& source, unsigned slot) {
    // One disabled tap on the slot is enough to mute it, even if another tap maps there; a slot
    // with no tap entry is not muted.
    for (const auto& tap : source.universe_map)
        if (tap.local == slot && !tap.enabled) return true;
    return false;
}

bool fresh(const ResolvedInput& input, unsigned slot, std::uint64_t now_ms) {
    const std::uint64_t stamp = input.table->taken_stamp(slot);
    if (stamp == 0) return false;
    // A stamp ahead of now_ms counts as age 0, since the unsigned subtraction would otherwise wrap
    // to a huge age.
    const std::uint64_t age = now_ms > stamp ? now_ms - stamp : 0;
    if (input.sacn) return age <= kFreshSacnMs && !input.table->terminated(slot);
    return age < kFreshArtNetMs;
}

}  // namespace

void scale_frame(Frame& frame, std::uint8_t scale) {
    if (scale == 255) return;
    for (auto& v : frame) v = static_cast<std::uint8_t>(unsigned{v} * scale / 255u);
}

std::vector<ResolvedInput> resolve_inputs(const Route& route, const RoutingGraph& graph, const TableMap& tables) {
    std::vector<ResolvedInput> resolved(route.inputs.size());
    for (std::size_t i = 0; i < route.inputs.size(); ++i) {
        const RouteInput& input = route.inputs[i];
        if (!input.enabled || input.local_universe >= NU) continue;
        const Source* source = find_source(graph, input.source);
        if (!source || !source->enabled || slot_muted(*source, input.local_universe)) continue;
        const auto table = tables.find(source->id);
        if (table == tables.end() || !table->second) continue;
        const bool sacn = std::holds_alternative<SacnKind>(source->kind);
        // The entry borrows the table, so it is valid only while `tables` still owns it.
        resolved[i] = ResolvedInput{table->second.get(), sacn, sacn && input.honor_priority};
    }
    return resolved;
}

void gather_inputs(const Route& route, std::span<const ResolvedInput> inputs, RouteState& state,
                   std::uint64_t now_ms, LiveInputs& out) {
    const std::size_t n = route.inputs.size();
    // fit does not clear, so every entry is reset below before any `continue`; frames[i] may stay
    // stale for an input that is not live.
    out.fit(n);
    out.solo = false;
    for (std::size_t i = 0; i < n; ++i) {
        out.live[i] = 0;
        out.held[i] = nullptr;
        out.priority[i] = 0;
        const ResolvedInput& resolved = i < inputs.size() ? inputs[i] : ResolvedInput{};
        if (!resolved.table) continue;
        const RouteInput& input = route.inputs[i];
        const unsigned slot = input.local_universe;
        if (fresh(resolved, slot, now_ms)) {
            state.last_live[i] = now_ms;
        } else {
            // Held through the route's ttl after the last fresh tick, on the last frame received.
            const std::uint64_t last = state.last_live[i];
            const std::uint64_t since = now_ms > last ? now_ms - last : 0;
            // With last = 10000 and a ttl of 3000, the input stays live through 12999 and drops at
            // 13000; last == 0 means it was never fresh.
            if (last == 0 || since >= route.failover.ttl_ms) continue;
        }

        out.live[i] = 1;
        const Frame& frame = resolved.table->frame(slot);
        if (input.scale == 255) {
            out.held[i] = &frame;
        } else {
            out.frames[i] = frame;
            scale_frame(out.frames[i], input.scale);
        }
        // Without sACN priority the position ranks: input 0 gets 200, input 1 gets 199, and from
        // input 200 on it is 0.
        out.priority[i] = resolved.honours_priority ? std::min<std::uint8_t>(resolved.table->priority(slot), 200)
                                                    : static_cast<std::uint8_t>(i < 200 ? 200 - i : 0);
    }

    for (const auto& input : route.inputs)
        if (input.enabled && input.solo) out.solo = true;
    // A soloed input without signal still silences the others, leaving the route with nothing
    // live.
    if (out.solo)
        for (std::size_t i = 0; i < n; ++i)
            if (!(route.inputs[i].enabled && route.inputs[i].solo)) out.live[i] = 0;
}

void gather_inputs(const Route& route, const RoutingGraph& graph, const TableMap& tables, RouteState& state,
                   std::uint64_t now_ms, LiveInputs& out) {
    gather_inputs(route, resolve_inputs(route, graph, tables), state, now_ms, out);
}

}  // namespace plivon
