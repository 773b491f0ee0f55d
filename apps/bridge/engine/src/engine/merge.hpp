#pragma once
// Merging a route's live inputs into one frame (priority, htp, ltp, single), the choice of the
// active input, and the finish every evaluated route goes through: crossfade, last look, reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/route_state.hpp"
#include "model/graph.hpp"

namespace plivon {

// What the input stage gathered for one route at one tick. Reused from tick to tick: the worker
// keeps one and calls reset(n) per route, so the 44 Hz path does not allocate once it has grown.
struct LiveInputs {
    std::vector<std::uint8_t> live;      // per input: 1 when live this tick (after solo)
    std::vector<Frame> frames;           // per input: scaled frame, meaningful only when live
    // Per input: the source table's frame itself when the input is not scaled. The table keeps it
    // unchanged until it takes the next frames at the start of the next tick, so pointing at it
    // saves a copy per input and tick.
    std::vector<const Frame*> held;
    std::vector<std::uint8_t> priority;  // per input: 0..200, meaningful only when live
    bool solo = false;                   // at least one input is enabled and soloed

    void reset(std::size_t n) {
        live.assign(n, 0);
        frames.resize(n);
        held.assign(n, nullptr);
        priority.assign(n, 0);
        solo = false;
    }
    // Sizes for n inputs without clearing; the caller sets every input's entries itself.
    void fit(std::size_t n) {
        if (live.size() == n) return;
        live.resize(n);
        frames.resize(n);
        held.resize(n);
        priority.resize(n);
    }
    // Input i's frame: the held one, else frames[i].
    const Frame& frame(std::size_t i) const { return i < held.size() && held[i] ? *held[i] : frames[i]; }
    std::size_t size() const { return live.size(); }
    bool any_live() const {
        for (auto l : live)
            if (l) return true;
        return false;
    }
};

// Merges the live inputs by the route's policy into `out` and returns the active input.
// Only called when at least one input is live.
std::size_t merge(const Route& route, const LiveInputs& inputs, RouteState& state, Frame& out);

// Blend from `from` toward `to` at frac (0..1) in 32-bit float, halves rounded away from zero.
void blend(const Frame& from, const Frame& to, float frac, Frame& out);

// The finish of every evaluated route. `frame` holds the merged frame (or the signal-loss frame
// when `active` is none) and receives the route's frame before masters. Updates the transition,
// the last look, the active input and the reason; returns true when the active input or the
// reason changed, i.e. when an ActiveSource event is due.
bool finish(const Route& route, RouteState& state, Frame& frame, std::optional<std::size_t> active, bool solo,
            std::uint64_t now_ms);

}  // namespace plivon
