// The headless status line, from the statistics the engine reports.
#include <gtest/gtest.h>

#include "core/forwarder.hpp"
#include "core/status_line.hpp"

namespace plivon {
namespace {

// Each row travels the full way: the statistics are turned into event text, parsed back into a
// status and then formatted. A field renamed on one side alone would break this test. The error
// part is appended only when there is an error.
TEST(StatusLine, ShowsWhatATechnicianChecksFirst) {
    StatsPayload s;
    s.running = true;
    s.signal = true;
    s.in_pps = 44;
    s.artnet.out_pps = 1408;
    s.sacn.out_pps = 44;
    const std::pair<StatsPayload, std::string> rows[] = {
        {s, "running | signal | in 44 pps | Art-Net 1408 pps | sACN 44 pps"},
        {StatsPayload{}, "stopped | no signal | in 0 pps | Art-Net 0 pps | sACN 0 pps"},
        {[] {
             StatsPayload e;
             e.error = "duplicate output id 2";
             return e;
         }(),
         "stopped | no signal | in 0 pps | Art-Net 0 pps | sACN 0 pps | error: duplicate output id 2"},
    };
    for (const auto& [stats, line] : rows) {
        auto parsed = status_from_stats(event_payload_text(event::Stats{stats}));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(format_status(parsed), line);
    }
}

// A payload that lacks fields gives no status at all, rather than one filled up with defaults that
// would look like a real report.
TEST(StatusLine, BeforeTheFirstReportAndForOtherPayloads) {
    EXPECT_EQ(format_status(std::nullopt), "waiting for the engine");
    EXPECT_FALSE(status_from_stats("[]"));
    EXPECT_FALSE(status_from_stats(R"({"running":true})"));
    EXPECT_FALSE(status_from_stats("not json"));
}

// What makes a new line in a log: the state a technician acts on, never the packet rates alone.
TEST(StatusLine, ChangesWorthALogLine) {
    EngineStatus running;
    running.running = true;
    running.in_pps = 44;
    running.artnet_pps = 1;
    running.sacn_pps = 44;
    // Copies the baseline and edits the copy, so a row differs from now only in the fields it
    // names. The rows hold the previously logged state: "output started" therefore sets running to
    // false in the old one.
    auto with = [&](auto edit) {
        EngineStatus s = running;
        edit(s);
        return std::optional(s);
    };
    const std::optional<EngineStatus> now = running;
    const struct {
        const char* what;
        std::optional<EngineStatus> logged;
        bool changed;
    } rows[] = {
        {"first report", std::nullopt, true},
        {"same state", now, false},
        {"rates moved", with([](EngineStatus& s) { s.in_pps = 3; s.artnet_pps = 0; s.sacn_pps = 88; }), false},
        {"output started", with([](EngineStatus& s) { s.running = false; }), true},
        {"signal lost or back", with([](EngineStatus& s) { s.signal = true; }), true},
        {"error cleared", with([](EngineStatus& s) { s.error = "duplicate output id 2"; }), true},
    };
    for (const auto& row : rows) EXPECT_EQ(status_changed(row.logged, now), row.changed) << row.what;
    // Losing the status is a change as well, but having none twice in a row is not.
    EXPECT_TRUE(status_changed(now, std::nullopt));
    EXPECT_FALSE(status_changed(std::nullopt, std::nullopt));
    // Both sides carry an error here, so the texts must be compared, not just whether one is
    // present.
    EngineStatus other_error = running;
    other_error.error = "route 1 input references missing source 5";
    EXPECT_TRUE(status_changed(with([](EngineStatus& s) { s.error = "duplicate output id 2"; }), other_error));
}

}  // namespace
}  // namespace plivon
