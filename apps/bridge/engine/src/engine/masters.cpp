/*
 * Carries a route from its gathered inputs to the frame that goes out. evaluate_route fills the
 * frame by merge or signal loss, lets finish apply transitions and update the state, and only then
 * scales and modifies the result. The look that finish stores is therefore free of masters, and a
 * later crossfade does not have them applied twice.
 */
#include "engine/masters.hpp"

#include <algorithm>

#include "engine/signal_loss.hpp"

namespace plivon {

namespace {

// Rounds down at each call: 255 under a route master of 128 and a grand master of 128 becomes 128,
// then 64.
void scale_down(Frame& frame, unsigned level) {
    for (auto& v : frame) v = static_cast<std::uint8_t>(v * level / 255u);
}

void apply_modifiers(const Modifiers& m, Frame& frame) {
    const unsigned from = std::max<unsigned>(m.range_from, 1);
    const unsigned to = std::min<unsigned>(m.range_to, 512);
    // Reversed bounds are swapped, so 100 to 20 covers channels 20 to 100.
    const unsigned lo = std::min(from, to);
    const unsigned hi = std::max(from, to);
    if (!m.invert && m.limit == 255 && lo <= 1 && hi >= 512) return;
    const std::uint8_t flip = m.invert ? 255 : 0;  // 255 - v == v ^ 255 on a byte
    const std::uint8_t limit = m.limit;
    std::uint8_t* f = frame.data();
    // One branch-free pass over all 512 channels, which the compiler vectorises.
    for (unsigned i = 0; i < 512; ++i) {
        // Inversion comes before the limit: with both set and a limit of 200, a 0 turns into 255
        // and is capped to 200. Channels outside the range are zeroed, not passed through.
        const std::uint8_t v = static_cast<std::uint8_t>(f[i] ^ flip);
        const std::uint8_t capped = v < limit ? v : limit;
        f[i] = (i + 1 >= lo && i + 1 <= hi) ? capped : 0;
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
    // Runs after merge, which may still need the previous state.active, and before outcome copies
    // the updated active input and reason.
    outcome.active_source_changed = finish(route, state, out, active, inputs.solo, now_ms);
    outcome.active = state.active;
    outcome.reason = state.reason;
    apply_masters(route, grand, blackout_override, active.has_value(), out);
    return outcome;
}

}  // namespace plivon
