// The headless status line, from the statistics the engine reports.
#include <gtest/gtest.h>

#include "core/forwarder.hpp"
#include "core/status_line.hpp"

namespace plivon {
namespace {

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

TEST(StatusLine, BeforeTheFirstReportAndForOtherPayloads) {
    EXPECT_EQ(format_status(std::nullopt), "waiting for the engine");
    EXPECT_FALSE(status_from_stats("[]"));
    EXPECT_FALSE(status_from_stats(R"({"running":true})"));
    EXPECT_FALSE(status_from_stats("not json"));
}

}  // namespace
}  // namespace plivon
