#pragma once
// What the worker remembers about one route between ticks: the active input and why, when each
// input was last fresh, the last-takes-precedence tracker, the last look and the running transition.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/graph.hpp"

namespace plivon {

// Why the route outputs the input it outputs; written as "none", "manual", "priority", "failover".
enum class Reason : std::uint8_t { none = 0, manual = 1, priority = 2, failover = 3 };

std::string_view reason_text(Reason reason);

inline constexpr std::uint16_t kNoOwner = 0xFFFF;

// Per-channel state of the last-takes-precedence merge: a channel belongs to the input that moved
// it last and keeps its value while that input is gone.
struct LtpTracker {
    std::vector<Frame> prev_frames;  // per input, its frame at the last tick it was live
    std::array<std::uint16_t, 512> owner = make_no_owners();
    Frame values{};  // per channel, the value output last

    static constexpr std::array<std::uint16_t, 512> make_no_owners() {
        std::array<std::uint16_t, 512> a{};
        a.fill(kNoOwner);
        return a;
    }
};

struct RouteState {
    std::optional<std::size_t> active;  // active input after the previous evaluation
    Reason reason = Reason::none;
    std::vector<std::uint64_t> last_live;  // per input, now_ms of its latest fresh tick; 0 = never
    LtpTracker ltp;
    Frame last_output{};  // after merge and transition, before masters and modifiers
    bool has_last_output = false;
    Frame fade_from{};
    std::uint64_t fade_start_ms = 0;
    std::uint64_t fade_duration_ms = 0;  // 0 = no transition running
    // A fade to black ran to its end during the current loss: the route sits at black with no
    // transition running, and a returning input fades in from black over the whole xfade_ms.
    bool faded_out = false;

    // A route whose number of inputs changed forgets which input was live or active and gets a
    // new tracker; its last look and a running transition stay.
    void fit_inputs(std::size_t n) {
        if (last_live.size() == n) return;
        last_live.assign(n, 0);
        active.reset();
        ltp = LtpTracker{};
    }
};

}  // namespace plivon
