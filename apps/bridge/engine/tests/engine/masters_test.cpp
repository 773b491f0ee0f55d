// Route master, grand master, blackout and modifiers on a route's frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/masters.hpp"
#include "route_script.hpp"

namespace plivon {
namespace {

// The cast wraps the index every 256 slots, so channel 200 holds 199 and channel 512 holds 255
// again. Cases that leave `in` unset take their expected values from this pattern.
Frame ramp() {  // channel k holds (k - 1) mod 256, so 0 and 255 both appear
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i);
    return f;
}

// The test subtracts 1 from the channel to index the frame, so a probe for channel 0 would read
// out of bounds.
struct Probe {
    unsigned channel;  // 1-based
    std::uint8_t want;
};

// The defaults describe a live route with nothing scaled, so a case names just the fields it
// changes. Designated initializers must follow member order, so moving a field here breaks the
// cases that set it.
struct MasterCase {
    std::string name;
    std::uint8_t route_master = 255;
    Master grand = {};
    bool override_on = false;
    Modifiers mods = {};
    bool has_active = true;
    Frame in = ramp();
    std::vector<Probe> probes;
};

// Lets gtest print the case name when a case fails, not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MasterCase& c) { return os << c.name; }

Frame full() {
    Frame f;
    f.fill(255);
    return f;
}
Frame ones() {
    Frame f;
    f.fill(1);
    return f;
}

// Masters scale by value * master / 255 and drop the fraction: 255 at 128 gives 128, and 1 at 128
// gives 0.50, so 0. With both masters at 128, 255 becomes 128 and then 64.25, so 64.
std::vector<MasterCase> master_cases() {
    std::vector<MasterCase> v;
    v.push_back({.name = "untouched_at_full", .probes = {{1, 0}, {2, 1}, {256, 255}, {512, 255}}});
    v.push_back({.name = "route_master_half", .route_master = 128, .in = full(), .probes = {{1, 128}, {512, 128}}});
    v.push_back({.name = "route_master_half_floors_one", .route_master = 128, .in = ones(), .probes = {{1, 0}}});
    v.push_back({.name = "route_and_grand_both_round_down",
                 .route_master = 128,
                 .grand = {128, false, 0},
                 .in = full(),
                 .probes = {{1, 64}}});
    // Zeros can come from a master level or from a blackout flag; the two blackout cases keep the
    // masters at full so that the flag alone explains the result.
    v.push_back({.name = "grand_master_zero", .grand = {0, false, 0}, .in = full(), .probes = {{1, 0}, {512, 0}}});
    v.push_back(
        {.name = "graph_blackout", .grand = {255, true, 0}, .in = full(), .probes = {{1, 0}, {512, 0}}});
    v.push_back({.name = "override_blackout", .override_on = true, .in = full(), .probes = {{1, 0}, {512, 0}}});
    v.push_back({.name = "route_master_zero", .route_master = 0, .in = full(), .probes = {{1, 0}, {300, 0}}});
    v.push_back({.name = "window_10_to_20",
                 .mods = {false, 255, 10, 20},
                 .in = full(),
                 .probes = {{9, 0}, {10, 255}, {20, 255}, {21, 0}, {512, 0}}});
    // Inversion comes before the limit: channel 1 goes 0 -> 255 -> 200 and channel 256 goes 255 ->
    // 0. Limiting first would leave 55 on channel 256.
    v.push_back({.name = "invert_and_limit",
                 .mods = {true, 200, 1, 512},
                 .probes = {{1, 200}, {2, 200}, {256, 0}, {200, 56}}});
    v.push_back({.name = "invert_alone", .mods = {true, 255, 1, 512}, .probes = {{1, 255}, {256, 0}}});
    v.push_back({.name = "range_out_of_bounds_is_clamped",
                 .mods = {false, 255, 0, 600},
                 .in = full(),
                 .probes = {{1, 255}, {512, 255}}});
    v.push_back({.name = "reversed_range_is_accepted",
                 .mods = {false, 255, 100, 50},
                 .in = full(),
                 .probes = {{49, 0}, {50, 255}, {100, 255}, {101, 0}}});
    // The limit caps and does not scale: 99 stays 99, while 199 drops to 100.
    v.push_back({.name = "limit_alone", .mods = {false, 100, 1, 512}, .probes = {{100, 99}, {200, 100}}});
    // The order shows in the result: 255 is scaled to 128 and then inverted to 127, whereas
    // inverting first would give 0.
    v.push_back({.name = "modifiers_after_masters",
                 .route_master = 128,
                 .mods = {true, 255, 1, 512},
                 .in = full(),
                 .probes = {{1, 127}}});
    // Nothing live: zeros stay zeros, never inverted to full.
    v.push_back({.name = "no_modifiers_in_signal_loss",
                 .mods = {true, 255, 10, 20},
                 .has_active = false,
                 .in = Frame{},
                 .probes = {{1, 0}, {15, 0}}});
    // Channel 1 of the ramp is 0, so an inversion applied after the blackout would show up as 255.
    v.push_back({.name = "no_invert_under_blackout",
                 .grand = {255, true, 0},
                 .mods = {true, 255, 1, 512},
                 .probes = {{1, 0}}});
    v.push_back({.name = "no_invert_under_route_master_zero",
                 .route_master = 0,
                 .mods = {true, 255, 1, 512},
                 .probes = {{1, 0}}});
    return v;
}

class MastersTable : public ::testing::TestWithParam<MasterCase> {};

TEST_P(MastersTable, FinalFrame) {
    const MasterCase& c = GetParam();
    Route r;
    r.master = c.route_master;
    r.modifiers = c.mods;
    // `apply_masters` works in place and the parameter is const, so the case's frame is copied
    // first.
    Frame f = c.in;
    apply_masters(r, c.grand, c.override_on, c.has_active, f);
    for (const Probe& p : c.probes) EXPECT_EQ(f[p.channel - 1], p.want) << "channel " << p.channel;
}

// The case name becomes part of the test name, so it must be unique and use just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Masters, MastersTable, ::testing::ValuesIn(master_cases()),
                         [](const auto& info) { return info.param.name; });

// Masters change during a held look and apply at once, while the held look itself stays unscaled.
TEST(MastersOnRoute, HeldLookIsStoredBeforeMasters) {
    using namespace script;
    Route r = route_with(MergePolicy::priority, 1);
    r.master = 128;
    r.failover.on_signal_loss = OnSignalLoss::hold_last_look;
    r.modifiers.invert = true;
    RouteState state;
    state.fit_inputs(1);
    LiveInputs in;
    in.reset(1);
    in.live[0] = 1;
    in.frames[0].fill(255);
    Frame out{};
    evaluate_route(r, in, state, Master{}, false, 0, out);
    EXPECT_EQ(out[0], 127);  // 255 -> 128, inverted
    EXPECT_EQ(state.last_output[0], 255);

    // With the input gone the held 255 goes through the masters again. Had the scaled and inverted
    // 127 been stored instead, this tick would give 127 -> 63 -> 15, not 32.
    in.live[0] = 0;
    evaluate_route(r, in, state, Master{64, false, 0}, false, 23, out);
    EXPECT_EQ(out[0], 32) << "held 255, route master 128 -> 128, grand 64 -> 32, not inverted";
    EXPECT_EQ(state.last_output[0], 255);
}

}  // namespace
}  // namespace plivon
