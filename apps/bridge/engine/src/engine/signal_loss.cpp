#include "engine/signal_loss.hpp"

#include <algorithm>

#include "engine/merge.hpp"

namespace plivon {

void signal_loss(const Route& route, RouteState& state, std::uint64_t now_ms, Frame& out) {
    switch (route.failover.on_signal_loss) {
        case OnSignalLoss::hold_last_look:
            state.fade_duration_ms = 0;
            state.faded_out = false;
            if (state.has_last_output)
                out = state.last_output;
            else
                out.fill(0);
            break;
        case OnSignalLoss::snap_zero:
        case OnSignalLoss::go_to_snapshot:  // no snapshot is stored, so it goes to black like snap_zero
            state.fade_duration_ms = 0;
            state.faded_out = false;
            out.fill(0);
            break;
        case OnSignalLoss::fade_to_black: {
            // Once black, stay black without a transition: a black-to-black fade kept running
            // here would be picked up by a returning input at some arbitrary point of it.
            if (state.faded_out) {
                out.fill(0);
                break;
            }
            if (state.fade_duration_ms == 0) {
                if (state.has_last_output)
                    state.fade_from = state.last_output;
                else
                    state.fade_from.fill(0);
                state.fade_start_ms = now_ms;
                state.fade_duration_ms = std::max<std::uint64_t>(route.failover.xfade_ms, 1);
            }
            // A crossfade already running is not restarted; it carries on, now toward black.
            const std::uint64_t elapsed = now_ms > state.fade_start_ms ? now_ms - state.fade_start_ms : 0;
            const float frac =
                std::min(static_cast<float>(elapsed) / static_cast<float>(state.fade_duration_ms), 1.0f);
            static constexpr Frame kBlack{};
            blend(state.fade_from, kBlack, frac, out);
            if (frac >= 1.0f) {
                state.fade_duration_ms = 0;
                state.faded_out = true;
            }
            break;
        }
    }
    state.last_output = out;
    state.has_last_output = true;
}

}  // namespace plivon
