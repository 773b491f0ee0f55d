#include "engine/merge.hpp"

#include <algorithm>

namespace plivon {

std::string_view reason_text(Reason reason) {
    switch (reason) {
        case Reason::manual: return "manual";
        case Reason::priority: return "priority";
        case Reason::failover: return "failover";
        case Reason::none: break;
    }
    return "none";
}

namespace {

std::size_t lowest_live(const LiveInputs& in) {
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in.live[i]) return i;
    return 0;  // not reached: merge is only called with a live input
}

// The per-channel loops below are written over fixed 512-byte arrays through restrict pointers so
// that the compiler vectorises them at the default optimisation level (1024 routes x 44 ticks).
void max_into(std::uint8_t* __restrict out, const std::uint8_t* __restrict f) {
    for (std::size_t c = 0; c < 512; ++c) out[c] = std::max(out[c], f[c]);
}
void max_into(Frame& out, const Frame& f) { max_into(out.data(), f.data()); }
void max_of(std::uint8_t* __restrict out, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b) {
    for (std::size_t c = 0; c < 512; ++c) out[c] = std::max(a[c], b[c]);
}

// frac is in [0, 1], so v lies between from and to (float rounding is monotone) and needs no clamp.
// Halves go away from zero (127.5 -> 128) as lround does; v - trunc(v) is exact, unlike v + 0.5f.
void blend_into(const std::uint8_t* __restrict from, const std::uint8_t* __restrict to, float frac,
                std::uint8_t* __restrict out) {
    for (std::size_t c = 0; c < 512; ++c) {
        const float f = static_cast<float>(from[c]);
        const float v = f + (static_cast<float>(to[c]) - f) * frac;
        const int whole = static_cast<int>(v);
        out[c] = static_cast<std::uint8_t>(whole + static_cast<int>(v - static_cast<float>(whole) >= 0.5f));
    }
}

std::size_t merge_htp(const LiveInputs& in, Frame& out) {
    // The first two live frames are merged in one pass (the common two-input route), any others
    // are folded in after.
    const std::size_t first = lowest_live(in);
    std::size_t i = first + 1;
    while (i < in.size() && !in.live[i]) ++i;
    if (i == in.size()) {
        out = in.frame(first);
        return first;
    }
    max_of(out.data(), in.frame(first).data(), in.frame(i).data());
    for (++i; i < in.size(); ++i)
        if (in.live[i]) max_into(out, in.frame(i));
    return first;
}

std::size_t merge_priority(const LiveInputs& in, Frame& out) {
    int best = -1;
    std::size_t active = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in.live[i] && in.priority[i] > best) {
            best = in.priority[i];
            active = i;
        }
    }
    // Only the inputs at the top priority take part; lower ones contribute nothing.
    out.fill(0);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in.live[i] && in.priority[i] == best) max_into(out, in.frame(i));
    return active;
}

std::size_t merge_ltp(const LiveInputs& in, LtpTracker& t, Frame& out) {
    const std::size_t n = in.size();
    if (t.prev_frames.size() != n) t.prev_frames.assign(n, Frame{});
    for (std::size_t i = 0; i < n; ++i) {
        if (!in.live[i]) continue;
        const Frame& f = in.frame(i);
        Frame& prev = t.prev_frames[i];
        for (std::size_t c = 0; c < f.size(); ++c) {
            if (f[c] != prev[c]) {
                t.owner[c] = static_cast<std::uint16_t>(i);
                prev[c] = f[c];
            }
        }
    }
    for (std::size_t c = 0; c < t.values.size(); ++c) {
        const std::uint16_t o = t.owner[c];
        // A channel whose owner is gone keeps its last value until a live input moves it.
        if (o < n && in.live[o]) t.values[c] = in.frame(o)[c];
    }
    out = t.values;
    return lowest_live(in);
}

std::size_t select_single(const Route& route, const LiveInputs& in, const RouteState& state) {
    const std::size_t n = in.size();
    if (route.manual_override && *route.manual_override < n && in.live[*route.manual_override])
        return static_cast<std::size_t>(*route.manual_override);
    if (route.failover.auto_return) return lowest_live(in);
    if (state.active && *state.active < n && in.live[*state.active]) return *state.active;
    return lowest_live(in);
}

Reason reason_for(const Route& route, std::optional<std::size_t> active, bool solo) {
    if (!active) return Reason::none;
    if (solo) return Reason::manual;
    if (route.manual_override && *route.manual_override == *active) return Reason::manual;
    return *active == 0 ? Reason::priority : Reason::failover;
}

}  // namespace

std::size_t merge(const Route& route, const LiveInputs& inputs, RouteState& state, Frame& out) {
    switch (route.policy) {
        case MergePolicy::priority: return merge_priority(inputs, out);
        case MergePolicy::htp: return merge_htp(inputs, out);
        case MergePolicy::ltp:
            if (inputs.solo) return merge_htp(inputs, out);
            return merge_ltp(inputs, state.ltp, out);
        case MergePolicy::single: {
            const std::size_t k = select_single(route, inputs, state);
            out = inputs.frame(k);
            return k;
        }
    }
    return merge_htp(inputs, out);
}

void blend(const Frame& from, const Frame& to, float frac, Frame& out) {
    frac = std::clamp(frac, 0.0f, 1.0f);
    if (&out == &from || &out == &to) {
        Frame tmp;
        blend_into(from.data(), to.data(), frac, tmp.data());
        out = tmp;
        return;
    }
    blend_into(from.data(), to.data(), frac, out.data());
}

bool finish(const Route& route, RouteState& state, Frame& frame, std::optional<std::size_t> active, bool solo,
            std::uint64_t now_ms) {
    if (active) {
        // Signal back after a completed fade to black: fade in from black over the full time.
        if (state.faded_out) {
            state.faded_out = false;
            if (route.failover.xfade_ms != 0) {
                state.fade_from = state.last_output;
                state.fade_start_ms = now_ms;
                state.fade_duration_ms = route.failover.xfade_ms;
            }
        }
        // A change of input starts a crossfade from the look on the wire, unless a transition
        // (crossfade or fade to black) is already running: that one carries on to the new target.
        if (state.active && route.failover.xfade_ms != 0 && state.has_last_output && *active != *state.active &&
            state.fade_duration_ms == 0) {
            state.fade_from = state.last_output;
            state.fade_start_ms = now_ms;
            state.fade_duration_ms = route.failover.xfade_ms;
        }
        if (state.fade_duration_ms != 0) {
            const std::uint64_t elapsed = now_ms > state.fade_start_ms ? now_ms - state.fade_start_ms : 0;
            const float frac = std::min(
                static_cast<float>(elapsed) / static_cast<float>(state.fade_duration_ms), 1.0f);
            blend(state.fade_from, frame, frac, frame);
            if (frac >= 1.0f) state.fade_duration_ms = 0;
        }
        state.last_output = frame;
        state.has_last_output = true;
    }
    const Reason reason = reason_for(route, active, solo);
    const bool changed = active != state.active || reason != state.reason;
    state.active = active;
    state.reason = reason;
    return changed;
}

}  // namespace plivon
