#include "engine/masters.hpp"

#include <algorithm>

#include "engine/signal_loss.hpp"

namespace plivon {

namespace {

void scale_down(Frame& frame, unsigned level) {
    for (auto& v : frame) v = static_cast<std::uint8_t>(v * level / 255u);
}

void apply_modifiers(const Modifiers& m, Frame& frame) {
    const unsigned from = std::max<unsigned>(m.range_from, 1);
    const unsigned to = std::min<unsigned>(m.range_to, 512);
    const unsigned lo = std::min(from, to);
    const unsigned hi = std::max(from, to);
    if (!m.invert && m.limit == 255 && lo <= 1 && hi >= 512) return;
    for (unsigned k = 1; k <= 512; ++k) {
        std::uint8_t& v = frame[k - 1];
        if (k < lo || k > hi) {
            v = 0;
            continue;
        }
        if (m.invert) v = static_cast<std::uint8_t>(255 - v);
        v = std::min(v, m.limit);
    }
}

}  // namespace

void apply_masters(const Route& route, const Master& grand, bool blackout_override, bool has_active, Frame& frame) {
    if (grand.blackout || blackout_override || grand.level == 0) {
        frame.fill(0);
        return;
    }
    if (route.master != 255) scale_down(frame, route.master);
    if (grand.level != 255) scale_down(frame, grand.level);
    if (has_active && route.master != 0) apply_modifiers(route.modifiers, frame);
}

RouteOutcome evaluate_route(const Route& route, const LiveInputs& inputs, RouteState& state, const Master& grand,
                            bool blackout_override, std::uint64_t now_ms, Frame& out) {
    std::optional<std::size_t> active;
    if (inputs.any_live())
        active = merge(route, inputs, state, out);
    else
        signal_loss(route, state, now_ms, out);
    RouteOutcome outcome;
    outcome.active_source_changed = finish(route, state, out, active, inputs.solo, now_ms);
    outcome.active = state.active;
    outcome.reason = state.reason;
    apply_masters(route, grand, blackout_override, active.has_value(), out);
    return outcome;
}

}  // namespace plivon
