// Merge policies, the choice of the active input, crossfades and ActiveSource, tick by tick.
#include <gtest/gtest.h>

#include "engine/merge.hpp"
#include "route_script.hpp"

namespace plivon {
namespace {

using namespace script;
using R = Reason;

// `manual` is the index of an input, not a source id; left empty, the route picks its input by
// itself.
Route single(bool auto_return, std::optional<std::uint64_t> manual = std::nullopt) {
    Route r = route_with(MergePolicy::single, 2);
    r.failover.auto_return = auto_return;
    r.manual_override = manual;
    return r;
}

// On signal loss the output goes to zero, so a script that begins with both inputs off expects
// zeros and no held look.
Route with_xfade(MergePolicy policy, std::uint32_t xfade_ms) {
    Route r = route_with(policy, 2);
    r.failover.xfade_ms = xfade_ms;
    r.failover.on_signal_loss = OnSignalLoss::snap_zero;
    return r;
}

// A tick reads: time in ms, the first two channels of each input, the expected two output
// channels, the active input, its reason, and whether the active input differs from the tick
// before. The count starts from no active input, so a first tick with everything off expects
// false. After the ticks a script may give one priority level per input and then the solo flag.
std::vector<Script> policy_scripts() {
    // The reason follows the chosen index, not the history: input 0 reports priority and a higher
    // index reports failover, even on the first tick, unless a manual choice or solo makes it
    // manual. Under htp and ltp the active input is the lowest live one, whoever supplied the
    // values. A crossfade starts from the last output and tracks the live target: from 200 at 10
    // ms, halfway to 100 at 510 ms gives 150, and three quarters of the way to 0 at 760 ms gives
    // 50.
    return {
        {"priority_default_follows_input_order",
         route_with(MergePolicy::priority, 2),
         {
             {0, {{10, 1}, {200, 2}}, {10, 1}, 0, R::priority, true},
             {23, {{10, 1}, {200, 2}}, {10, 1}, 0, R::priority, false},
             {46, {kOff, {200, 2}}, {200, 2}, 1, R::failover, true},
             {69, {{11, 1}, {200, 2}}, {11, 1}, 0, R::priority, true},
         }},
        {"priority_equal_levels_merge_highest",
         route_with(MergePolicy::priority, 2),
         {
             {0, {{10, 90}, {200, 2}}, {200, 90}, 0, R::priority, true},
             {23, {kOff, {200, 2}}, {200, 2}, 1, R::failover, true},
         },
         {150, 150}},
        {"priority_lower_input_wins_with_higher_level",
         route_with(MergePolicy::priority, 3),
         {
             {0, {{10, 0}, {20, 0}, {30, 0}}, {20, 0}, 1, R::failover, true},
             {23, {{10, 0}, kOff, {30, 0}}, {10, 0}, 0, R::priority, true},
         },
         {50, 199, 10}},
        {"htp_takes_highest_per_channel_and_reports_lowest_input",
         route_with(MergePolicy::htp, 2),
         {
             {0, {{10, 90}, {200, 2}}, {200, 90}, 0, R::priority, true},
             {23, {kOff, {200, 2}}, {200, 2}, 1, R::failover, true},
             // Loss: the default behaviour holds the last look.
             {46, {kOff, kOff}, {200, 2}, kNone, R::none, true},
             {69, {kOff, kOff}, {200, 2}, kNone, R::none, false},
         }},
        {"single_stays_on_backup_without_auto_return",
         single(false),
         {
             {0, {{10, 0}, {20, 0}}, {10, 0}, 0, R::priority, true},
             {23, {kOff, {20, 0}}, {20, 0}, 1, R::failover, true},
             {46, {{10, 0}, {20, 0}}, {20, 0}, 1, R::failover, false},
             {69, {{10, 0}, kOff}, {10, 0}, 0, R::priority, true},
         }},
        {"single_returns_with_auto_return",
         single(true),
         {
             {0, {{10, 0}, {20, 0}}, {10, 0}, 0, R::priority, true},
             {23, {kOff, {20, 0}}, {20, 0}, 1, R::failover, true},
             {46, {{10, 0}, {20, 0}}, {10, 0}, 0, R::priority, true},
         }},
        {"single_manual_override_until_that_input_is_lost",
         single(false, 1),
         {
             {0, {{10, 0}, {20, 0}}, {20, 0}, 1, R::manual, true},
             {23, {{10, 0}, kOff}, {10, 0}, 0, R::priority, true},
             {46, {{10, 0}, {20, 0}}, {20, 0}, 1, R::manual, true},
         }},
        {"single_manual_override_out_of_range_is_ignored",
         single(false, 5),
         {
             {0, {{10, 0}, {20, 0}}, {10, 0}, 0, R::priority, true},
         }},
        {"manual_override_on_active_input_reports_manual_under_htp",
         [] {
             // Under htp the override changes the reported reason and not the merge: with input 0
             // chosen, channel 1 still shows 20 from input 1. Once input 0 is off, the reason
             // falls back to failover.
             Route r = route_with(MergePolicy::htp, 2);
             r.manual_override = 0;
             return r;
         }(),
         {
             {0, {{10, 0}, {20, 0}}, {20, 0}, 0, R::manual, true},
             {23, {kOff, {20, 0}}, {20, 0}, 1, R::failover, true},
         }},
        {"ltp_last_mover_owns_the_channel",
         route_with(MergePolicy::ltp, 2),
         {
             {0, {{100, 0}, {0, 0}}, {100, 0}, 0, R::priority, true},
             {23, {{100, 0}, {50, 0}}, {50, 0}, 0, R::priority, false},
             {46, {{101, 0}, {50, 0}}, {101, 0}, 0, R::priority, false},
             // Input 0 leaves: its channel keeps its last value until someone moves it.
             {69, {kOff, {50, 0}}, {101, 0}, 1, R::failover, true},
             {92, {kOff, {50, 7}}, {101, 7}, 1, R::failover, false},
             // Back with the frame it left with: it moved nothing, so it still owns channel 1.
             {115, {{101, 0}, {50, 7}}, {101, 7}, 0, R::priority, true},
             {138, {{101, 0}, {60, 7}}, {60, 7}, 0, R::priority, false},
         }},
        {"ltp_channels_nobody_moved_stay_zero",
         route_with(MergePolicy::ltp, 2),
         {
             {0, {{0, 0}, {0, 0}}, {0, 0}, 0, R::priority, true},
             {23, {{0, 40}, {0, 0}}, {0, 40}, 0, R::priority, false},
         }},
        {"ltp_under_solo_merges_highest",
         route_with(MergePolicy::ltp, 2),
         {
             // The input stage has already silenced the inputs that are not soloed.
             {0, {kOff, {50, 9}}, {50, 9}, 1, R::manual, true},
             {23, {kOff, {40, 9}}, {40, 9}, 1, R::manual, false},
         },
         {},
         true},
        {"crossfade_on_change_of_input",
         with_xfade(MergePolicy::priority, 1000),
         {
             {0, {{0, 0}, {255, 255}}, {0, 0}, 0, R::priority, true},
             {100, {kOff, {255, 255}}, {0, 0}, 1, R::failover, true},
             {600, {kOff, {255, 255}}, {128, 128}, 1, R::failover, false},  // 127.5 rounds up
             {1099, {kOff, {255, 255}}, {255, 255}, 1, R::failover, false},  // 254.745
             {1100, {kOff, {255, 255}}, {255, 255}, 1, R::failover, false},
             // Over: the return to input 0 starts a new crossfade from 255.
             {1200, {{0, 0}, {255, 255}}, {255, 255}, 0, R::priority, true},
             {1450, {{0, 0}, {255, 255}}, {191, 191}, 0, R::priority, false},  // 191.25
         }},
        {"crossfade_follows_the_moving_target",
         with_xfade(MergePolicy::single, 1000),
         {
             {0, {{200, 0}, {0, 0}}, {200, 0}, 0, R::priority, true},
             {10, {kOff, {0, 0}}, {200, 0}, 1, R::failover, true},
             {510, {kOff, {100, 0}}, {150, 0}, 1, R::failover, false},
             // Another switch while the fade runs does not restart it.
             {760, {{0, 0}, kOff}, {50, 0}, 0, R::priority, true},
             {1010, {{0, 0}, kOff}, {0, 0}, 0, R::priority, false},
         }},
        {"no_crossfade_without_xfade",
         with_xfade(MergePolicy::priority, 0),
         {
             {0, {{0, 0}, {255, 0}}, {0, 0}, 0, R::priority, true},
             {23, {kOff, {255, 0}}, {255, 0}, 1, R::failover, true},
         }},
        {"first_live_tick_does_not_crossfade",
         with_xfade(MergePolicy::priority, 1000),
         {
             {0, {kOff, kOff}, {0, 0}, kNone, R::none, false},
             {23, {kOff, {255, 0}}, {255, 0}, 1, R::failover, true},
         }},
    };
}

// The fixture adds nothing of its own; it ties the Script type to the parameterized suite.
class MergeScript : public ::testing::TestWithParam<Script> {};

// `run_script` plays the ticks of one script in order, so a tick's expectation depends on the ones
// before it, as with the ltp owners and running fades.
TEST_P(MergeScript, OutputsActiveInputAndReasonPerTick) { run_script(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Policies, MergeScript, ::testing::ValuesIn(policy_scripts()),
                         [](const auto& info) { return info.param.name; });

TEST(Blend, RoundsHalvesAwayFromZeroAndClamps) {
    struct Row {
        std::uint8_t from, to;
        float frac;
        std::uint8_t want;
    };
    // Falling fades round like rising ones: 255 to 0 at one half is 127.5 and gives 128, the same
    // as 0 to 255. Below a half the fraction is dropped, as in 10 to 20 at 0.04, which is 10.4 and
    // gives 10.
    const Row rows[] = {
        {0, 255, 0.5f, 128},  {255, 0, 0.5f, 128}, {0, 1, 0.5f, 1},     {1, 0, 0.5f, 1},
        {0, 255, 0.0f, 0},    {0, 255, 1.0f, 255}, {200, 0, 0.25f, 150}, {10, 20, 0.04f, 10},
        {0, 1, 0.49999997f, 0},  // just below a half: adding 0.5f first would round it up
    };
    for (const Row& r : rows) {
        Frame from{}, to{}, out{};
        // The last slot is used, so a loop that stops short of the frame's end fails here too.
        from[511] = r.from;
        to[511] = r.to;
        blend(from, to, r.frac, out);
        // Without the int casts the uint8_t values would be streamed as characters.
        EXPECT_EQ(out[511], r.want) << int(r.from) << "->" << int(r.to) << " at " << r.frac;
    }
}

// Calls `merge` and `fit_inputs` directly, with no full route evaluation, to look at the tracker
// itself.
TEST(LtpTracker, NewTrackerWhenTheNumberOfInputsChanges) {
    Route r = route_with(MergePolicy::ltp, 2);
    RouteState state;
    state.fit_inputs(2);
    LiveInputs in;
    in.reset(2);
    in.live = {1, 1};
    // Input 1 moves channel 1 away from its initial zero and so takes it over, while input 0 stays
    // still.
    in.frames[1][0] = 80;
    Frame out{};
    // The return value is the lowest live input, 0, although the 80 on channel 1 came from input
    // 1.
    EXPECT_EQ(merge(r, in, state, out), 0u);
    EXPECT_EQ(out[0], 80);
    // Sets by hand what a finished tick leaves behind, so that the next call has something to
    // clear or keep.
    state.active = 1;
    state.last_output = out;
    state.has_last_output = true;

    // Going from two inputs to three discards what is tied to input indexes: the active input, the
    // liveness of the last tick, and the ltp values and owners. An old index could otherwise name
    // a different input in the new list.
    state.fit_inputs(3);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(state.last_live, (std::vector<std::uint64_t>{0, 0, 0}));
    // This was 80 before the change; a value kept without its owner would hold a level that no
    // input had set.
    EXPECT_EQ(state.ltp.values[0], 0);
    EXPECT_EQ(state.ltp.owner[0], kNoOwner);
    EXPECT_TRUE(state.has_last_output) << "the last look survives a change of inputs";
}

}  // namespace
}  // namespace plivon
