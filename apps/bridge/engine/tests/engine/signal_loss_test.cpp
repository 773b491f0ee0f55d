// What a route sends while none of its inputs is live, and how it comes back.
#include <gtest/gtest.h>

#include "engine/signal_loss.hpp"
#include "route_script.hpp"

namespace plivon {
namespace {

using namespace script;
using R = Reason;

// Builds a route with a single input, so a script row that turns that input off leaves nothing
// live. With the default xfade_ms of 0 every change is a cut; scripts that need a failover partner
// resize the inputs themselves.
Route losing(OnSignalLoss mode, std::uint32_t xfade_ms = 0, MergePolicy policy = MergePolicy::priority) {
    Route r = route_with(policy, 1);
    r.failover.on_signal_loss = mode;
    r.failover.xfade_ms = xfade_ms;
    return r;
}

// Each row gives the tick time in ms, the level pair of each input, the pair expected on the wire,
// the active input, its reason and a change flag. The flag is true exactly where the active input
// differs from the row before, counting as none before the first row, which is why a route that
// starts without signal expects false. Fades are linear from the tick that noticed the change:
// with 2000 ms and a loss at 100, the tick at 1100 is halfway (200 to 100) and the one at 1600
// three quarters through (200 to 50).
std::vector<Script> loss_scripts() {
    return {
        {"hold_last_look_without_history_sends_black",
         losing(OnSignalLoss::hold_last_look),
         {
             {0, {kOff}, {0, 0}, kNone, R::none, false},
         }},
        {"hold_last_look_keeps_the_look_and_resumes_at_once",
         losing(OnSignalLoss::hold_last_look),
         {
             {0, {{120, 7}}, {120, 7}, 0, R::priority, true},
             {23, {kOff}, {120, 7}, kNone, R::none, true},
             {5000, {kOff}, {120, 7}, kNone, R::none, false},
             {5023, {{30, 0}}, {30, 0}, 0, R::priority, true},
         }},
        {"snap_zero",
         losing(OnSignalLoss::snap_zero),
         {
             {0, {{120, 7}}, {120, 7}, 0, R::priority, true},
             {23, {kOff}, {0, 0}, kNone, R::none, true},
         }},
        {"go_to_snapshot_goes_black",
         losing(OnSignalLoss::go_to_snapshot),
         {
             {0, {{120, 7}}, {120, 7}, 0, R::priority, true},
             {23, {kOff}, {0, 0}, kNone, R::none, true},
         }},
        {"fade_to_black_over_xfade",
         losing(OnSignalLoss::fade_to_black, 2000),
         {
             {0, {{200, 100}}, {200, 100}, 0, R::priority, true},
             {100, {kOff}, {200, 100}, kNone, R::none, true},  // the first tick of a loss is unchanged
             {1100, {kOff}, {100, 50}, kNone, R::none, false},
             {1600, {kOff}, {50, 25}, kNone, R::none, false},
             {2100, {kOff}, {0, 0}, kNone, R::none, false},
             {9000, {kOff}, {0, 0}, kNone, R::none, false},
         }},
        {"fade_to_black_without_xfade_takes_one_tick",
         losing(OnSignalLoss::fade_to_black, 0),
         {
             {0, {{200, 100}}, {200, 100}, 0, R::priority, true},
             {23, {kOff}, {200, 100}, kNone, R::none, true},
             {46, {kOff}, {0, 0}, kNone, R::none, false},
             {69, {kOff}, {0, 0}, kNone, R::none, false},
         }},
        {"returning_signal_continues_the_fade_toward_the_new_frame",
         losing(OnSignalLoss::fade_to_black, 2000),
         {
             {0, {{200, 0}}, {200, 0}, 0, R::priority, true},
             {100, {kOff}, {200, 0}, kNone, R::none, true},
             {1100, {kOff}, {100, 0}, kNone, R::none, false},
             {1600, {{0, 40}}, {50, 30}, 0, R::priority, true},  // 3/4 of the way from (200, 0) to (0, 40)
             {2100, {{0, 40}}, {0, 40}, 0, R::priority, false},
             {2200, {kOff}, {0, 40}, kNone, R::none, true},  // a new loss fades from the new look
         }},
        {"after_a_completed_fade_to_black_a_return_fades_in_from_black",
         losing(OnSignalLoss::fade_to_black, 2000),
         {
             {0, {{200, 100}}, {200, 100}, 0, R::priority, true},
             {100, {kOff}, {200, 100}, kNone, R::none, true},
             {2100, {kOff}, {0, 0}, kNone, R::none, false},  // the fade has ended
             {2123, {kOff}, {0, 0}, kNone, R::none, false},
             {3977, {kOff}, {0, 0}, kNone, R::none, false},
             // Whenever the signal returns, it starts from black and takes the full 2000 ms.
             {4801, {{200, 100}}, {0, 0}, 0, R::priority, true},
             {5801, {{200, 100}}, {100, 50}, 0, R::priority, false},
             {6300, {{200, 100}}, {150, 75}, 0, R::priority, false},
             {6801, {{200, 100}}, {200, 100}, 0, R::priority, false},
             {9000, {{200, 100}}, {200, 100}, 0, R::priority, false},
         }},
        {"after_a_fade_to_black_without_xfade_the_return_is_at_once",
         losing(OnSignalLoss::fade_to_black, 0),
         {
             {0, {{200, 100}}, {200, 100}, 0, R::priority, true},
             {23, {kOff}, {200, 100}, kNone, R::none, true},
             {46, {kOff}, {0, 0}, kNone, R::none, false},
             {1000, {kOff}, {0, 0}, kNone, R::none, false},
             {1023, {{200, 100}}, {200, 100}, 0, R::priority, true},
         }},
        {"hold_after_a_fade_holds_the_faded_look",
         [] {
             // Under the single policy input 0 plays until it is lost, then input 1 takes over
             // through the crossfade. That fade starts at 100 and lasts 1000 ms, so 600 shows half
             // of 200. The loss at 700 keeps those 100 instead of moving on to the 120 the fade
             // would have reached, and the return at 2000 cuts straight to 200 without a new fade.
             Route r = losing(OnSignalLoss::hold_last_look, 1000, MergePolicy::single);
             r.inputs.resize(2);
             return r;
         }(),
         {
             {0, {{0, 0}, {200, 0}}, {0, 0}, 0, R::priority, true},
             {100, {kOff, {200, 0}}, {0, 0}, 1, R::failover, true},
             {600, {kOff, {200, 0}}, {100, 0}, 1, R::failover, false},
             // The loss cancels the crossfade and holds what was on the wire.
             {700, {kOff, kOff}, {100, 0}, kNone, R::none, true},
             {2000, {kOff, {200, 0}}, {200, 0}, 1, R::failover, true},
         }},
        {"fade_to_black_takes_over_a_running_crossfade",
         [] {
             // Same start as the script before, but here the loss only swaps the target of the
             // fade that is already running. Its starting frame stays (0, 0), the look of input 0,
             // so 60 percent of the way to black is still 0. Had the loss begun a fade of its own
             // from the last output, the row at 700 would show 100.
             Route r = losing(OnSignalLoss::fade_to_black, 1000, MergePolicy::single);
             r.inputs.resize(2);
             return r;
         }(),
         {
             {0, {{0, 0}, {200, 0}}, {0, 0}, 0, R::priority, true},
             {100, {kOff, {200, 0}}, {0, 0}, 1, R::failover, true},
             {600, {kOff, {200, 0}}, {100, 0}, 1, R::failover, false},
             // Same transition, now toward black: from 0 to 0.
             {700, {kOff, kOff}, {0, 0}, kNone, R::none, true},
         }},
    };
}

class SignalLossScript : public ::testing::TestWithParam<Script> {};

TEST_P(SignalLossScript, SendsPerTick) { run_script(GetParam()); }

// The script names become part of the test names, so each has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Modes, SignalLossScript, ::testing::ValuesIn(loss_scripts()),
                         [](const auto& info) { return info.param.name; });

// Calls signal_loss() directly, without the script runner, on a state that has never had a live
// input, and checks what it leaves behind for the following tick.
TEST(SignalLoss, RecordsTheLossFrameAsTheLastLook) {
    for (auto mode : {OnSignalLoss::hold_last_look, OnSignalLoss::snap_zero, OnSignalLoss::fade_to_black,
                      OnSignalLoss::go_to_snapshot}) {
        // A nonzero crossfade matters for fade_to_black only: it shows that the first lossy tick
        // is black because there is no earlier look to fade from, not because the fade has already
        // ended.
        Route r = losing(mode, 500);
        RouteState state;
        state.fit_inputs(1);
        Frame out;
        // Fills the frame with a level that no mode should send, so a mode that forgot to write
        // its output would leave the nines behind and fail the comparison with black.
        out.fill(9);
        signal_loss(r, state, 40, out);
        EXPECT_TRUE(state.has_last_output);
        // The stored look has to be the frame that was really sent, since a later hold or fade
        // starts from it; a difference would show as a jump on the wire.
        EXPECT_EQ(state.last_output, out);
        EXPECT_EQ(out, Frame{}) << "nothing was ever live, so every mode starts from black";
    }
}

}  // namespace
}  // namespace plivon
