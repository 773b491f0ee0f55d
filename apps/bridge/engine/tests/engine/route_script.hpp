#pragma once
// A route driven tick by tick through merge or signal loss, finish and masters, with the inputs of
// every tick written as one line of a table: what each input shows on channels 1 and 2 (or that it
// is not live) and what the route must output, which input is active, why, and whether an
// ActiveSource event is due.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/masters.hpp"
#include "engine/merge.hpp"
#include "engine/route_state.hpp"
#include "model/graph.hpp"

namespace plivon::script {

// Channels 1 and 2 of an input, or not live.
struct In {
    int ch1 = -1;
    int ch2 = 0;
    bool live() const { return ch1 >= 0; }
};
inline constexpr In kOff{};

struct Step {
    std::uint64_t now_ms;
    std::vector<In> inputs;
    std::array<int, 2> out;  // expected channels 1 and 2 of the final frame
    std::optional<std::size_t> active;
    Reason reason;
    bool event;  // ActiveSource due on this tick
};

inline constexpr std::optional<std::size_t> kNone = std::nullopt;

struct Script {
    std::string name;
    Route route;
    std::vector<Step> steps;
    std::vector<std::uint8_t> priorities = {};  // per input; empty = 200 - index
    bool solo = false;
    Master grand = {};
};

inline std::ostream& operator<<(std::ostream& os, const Script& s) { return os << s.name; }

inline Route route_with(MergePolicy policy, std::size_t inputs) {
    Route r;
    r.id = 7;
    r.policy = policy;
    r.inputs.resize(inputs);
    r.failover.ttl_ms = 0;
    return r;
}

inline void run_script(const Script& s) {
    RouteState state;
    state.fit_inputs(s.route.inputs.size());
    LiveInputs in;
    Frame out{};
    for (std::size_t t = 0; t < s.steps.size(); ++t) {
        const Step& step = s.steps[t];
        SCOPED_TRACE("tick " + std::to_string(t) + " at " + std::to_string(step.now_ms) + " ms");
        ASSERT_EQ(step.inputs.size(), s.route.inputs.size());
        in.reset(step.inputs.size());
        in.solo = s.solo;
        for (std::size_t i = 0; i < step.inputs.size(); ++i) {
            const In& v = step.inputs[i];
            in.live[i] = v.live();
            in.frames[i] = Frame{};
            if (v.live()) {
                in.frames[i][0] = static_cast<std::uint8_t>(v.ch1);
                in.frames[i][1] = static_cast<std::uint8_t>(v.ch2);
            }
            in.priority[i] = s.priorities.empty() ? static_cast<std::uint8_t>(200 - i) : s.priorities[i];
        }
        const RouteOutcome got = evaluate_route(s.route, in, state, s.grand, false, step.now_ms, out);
        EXPECT_EQ(out[0], step.out[0]);
        EXPECT_EQ(out[1], step.out[1]);
        EXPECT_EQ(got.active, step.active);
        EXPECT_EQ(reason_text(got.reason), reason_text(step.reason));
        EXPECT_EQ(got.active_source_changed, step.event);
    }
}

}  // namespace plivon::script
