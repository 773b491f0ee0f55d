// The event forwarder: one engine event in, one named event with compact JSON out, in order, until
// the engine's channel closes.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/forwarder.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

// Checks how engine events turn into a name and JSON text for the front end, first through the
// pure functions and then through the running forwarder. One table of cases serves the name,
// payload and subject checks as well as the threaded run, so an event added there is covered by
// all of them. The loop tests queue events in a channel, drop the sender, and compare what an
// emitter recorded. Dropping the sender has to come before the join or the direct call to the
// loop, because the loop returns only once the channel is closed.
struct ForwardCase {
    std::string name;
    EngineEvent event;
    std::string event_name;
    std::string payload;
};

// Leaves the sACN side and the error at their defaults, so the expected text also pins how
// untouched fields are written: false, zeros, empty strings and a null error.
StatsPayload sample_stats() {
    StatsPayload s;
    s.running = true;
    s.signal = true;
    s.in_pps = 44;
    s.in_kbps = 181;
    s.input_iface = "eth0";
    s.artnet = OutStat{true, 1408, 5836, "eth0", "10.0.0.5"};
    return s;
}

// Called twice for the graph case, once for the event and once for the expected text, so it has to
// build an equal graph on each call.
RoutingGraph sample_graph() {
    RoutingGraph g = empty_graph();
    g.sources.push_back(manet_source(1, "eth0"));
    return g;
}

// Each name doubles as a key in the subject test's table, so a case added here needs an entry
// there too.
std::vector<ForwardCase> cases() {
    StatsPayload refused;
    refused.error = "duplicate output id 3";
    // Row 0 stays as default-constructed and must still be written out in full, as universe 0 with
    // present false and zero counts.
    std::vector<UniverseStatus> rows(2);
    rows[1] = UniverseStatus{1, true, 3, 255, 7, 8};
    DmxPayload dmx;
    dmx.present[0] = true;
    dmx.data = "AAAA";
    return {
        {"stats", event::Stats{sample_stats()}, "bridge:stats",
         R"({"running":true,"signal":true,"in_pps":44,"in_kbps":181,"input_iface":"eth0",)"
         R"("artnet":{"enabled":true,"out_pps":1408,"out_kbps":5836,"iface":"eth0","target":"10.0.0.5"},)"
         R"("sacn":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},"error":null})"},
        {"stats_with_refusal", event::Stats{refused}, "bridge:stats",
         R"({"running":false,"signal":false,"in_pps":0,"in_kbps":0,"input_iface":"",)"
         R"("artnet":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},)"
         R"("sacn":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},"error":"duplicate output id 3"})"},
        {"universes", event::Universes{rows}, "bridge:universes",
         R"([{"universe":0,"present":false,"active":0,"level":0,"artnet_target":0,"sacn_target":0},)"
         R"({"universe":1,"present":true,"active":3,"level":255,"artnet_target":7,"sacn_target":8}])"},
        {"dmx", event::Dmx{dmx}, "bridge:dmx",
         R"({"present":[true)" + [] {
             // The literal before this already holds flag 0 as true, so the loop starts at 1 and
             // adds 31 times ",false", which makes 32 flags.
             std::string s;
             for (int i = 1; i < 32; ++i) s += ",false";
             return s;
         }() + R"(],"data":"AAAA"})"},
        {"graph", event::GraphChanged{std::make_shared<const RoutingGraph>(sample_graph())}, "graph:changed",
         write_graph_compact(sample_graph())},
        {"active_source_none", event::ActiveSource{ActiveSource{7, std::nullopt, "none"}}, "route:active-source",
         R"({"route":7,"active":null,"reason":"none"})"},
        {"active_source_failover", event::ActiveSource{ActiveSource{7, 1, "failover"}}, "route:active-source",
         R"({"route":7,"active":1,"reason":"failover"})"},
        {"levels", event::Levels{{RouteLevel{3, 12, 512, 255}}}, "route:levels",
         R"([{"id":3,"out_universe":12,"active_chans":512,"max_level":255}])"},
        {"route_frames", event::RouteFrames{RouteFrames{3, {"AA==", "AQ=="}, "Ag=="}}, "route:frames",
         R"({"route":3,"inputs":["AA==","AQ=="],"output":"Ag=="})"},
        {"source_frames", event::SourceFrames{NodeFrames{1, {{0, "AA=="}, {5, "AQ=="}}}}, "source:frames",
         R"({"id":1,"universes":[[0,"AA=="],[5,"AQ=="]]})"},
        {"output_frames", event::OutputFrames{NodeFrames{2, {{300, "AA=="}}}}, "output:frames",
         R"({"id":2,"universes":[[300,"AA=="]]})"},
        {"discovered_artnet", event::SourceDiscovered{SourceDiscovered{2, 7, 1, std::nullopt, std::nullopt}},
         "sources:discovered", R"({"source":2,"wire":7,"local":1,"cid":null,"priority":null})"},
        {"discovered_sacn",
         event::SourceDiscovered{SourceDiscovered{3, 1, 0, "000102030405060708090a0b0c0d0e0f", 100}},
         "sources:discovered",
         R"({"source":3,"wire":1,"local":0,"cid":"000102030405060708090a0b0c0d0e0f","priority":100})"},
    };
}

TEST(Forwarder, EveryEventBecomesItsNameAndCompactPayload) {
    for (const ForwardCase& c : cases()) {
        EXPECT_EQ(event_name(c.event), c.event_name) << c.name;
        EXPECT_EQ(event_payload_text(c.event), c.payload) << c.name;
    }
}

// Frames and levels only show how something looks now; a newer one of the same subject may replace
// them. Everything else carries news of its own.
TEST(Forwarder, OnlyFramesAndLevelsNameTheSubjectTheyShow) {
    // Subject 0 is a real subject and differs from nullopt: levels, universes and DMX each replace
    // their whole picture, while frames carry the id of their route, source or output, here 3, 1
    // and 2.
    std::map<std::string, std::optional<std::uint32_t>> expected{
        {"stats", std::nullopt},        {"stats_with_refusal", std::nullopt}, {"universes", 0u},
        {"dmx", 0u},                    {"graph", std::nullopt},              {"active_source_none", std::nullopt},
        {"active_source_failover", std::nullopt}, {"levels", 0u},            {"route_frames", 3u},
        {"source_frames", 1u},          {"output_frames", 2u},               {"discovered_artnet", std::nullopt},
        {"discovered_sacn", std::nullopt},
    };
    for (const ForwardCase& c : cases()) {
        // Has to come before the lookup below: operator[] would insert nullopt for an unknown
        // name, and a forgotten case without a subject would then pass unnoticed.
        ASSERT_TRUE(expected.contains(c.name)) << c.name;
        EXPECT_EQ(latest_subject(c.event), expected[c.name]) << c.name;
    }
}

TEST(Forwarder, ForwardsInOrderAndEndsWhenTheChannelCloses) {
    auto [tx, rx] = make_channel<EngineEvent>();
    auto emitter = std::make_shared<RecordingEmitter>();
    std::thread forwarder = start_forwarder(std::move(rx), emitter);
    const auto all = cases();
    for (const ForwardCase& c : all) tx.send(c.event);
    tx = Sender<EngineEvent>();  // the engine's end goes away
    forwarder.join();            // returns only because the loop ended

    // Read only after the join, when the forwarder thread can no longer add to the record.
    const auto got = emitter->events();
    // Stops the test on a lost or extra event, which keeps the indexing below within both lists.
    ASSERT_EQ(got.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(got[i].first, all[i].event_name);
        EXPECT_EQ(got[i].second, all[i].payload);
    }
}

TEST(Forwarder, FramesAndLevelsGoThroughTheLatestStateEntryWithTheirSubject) {
    // Writes both kinds of emission into one list, with "@subject" marking the latest-state ones,
    // so a single comparison shows the entry taken and the order.
    struct Split final : EventEmitter {
        void emit(std::string_view name, std::string) override { got.emplace_back(name); }
        void emit_latest(std::string_view name, std::uint32_t subject, std::string) override {
            got.push_back(std::string(name) + "@" + std::to_string(subject));
        }
        std::vector<std::string> got;
    } split;
    auto [tx, rx] = make_channel<EngineEvent>();
    tx.send(event::RouteFrames{RouteFrames{3, {}, ""}});
    tx.send(event::Stats{});
    tx.send(event::Levels{});
    tx = Sender<EngineEvent>();
    // Runs on the test's own thread; the three events are already queued and the sender is gone,
    // so the loop drains them and returns.
    forward_events(rx, split);
    EXPECT_EQ(split.got, (std::vector<std::string>{"route:frames@3", "bridge:stats", "route:levels@0"}));
}

// One emission that fails loses that event only.
TEST(Forwarder, AFailingEmissionLosesOnlyThatEvent) {
    // Leaves emit_latest to the base class, and the expected result relies on that reaching emit:
    // stats is call 1, levels is call 2 and throws, DMX is call 3 and is recorded.
    struct Flaky final : EventEmitter {
        void emit(std::string_view name, std::string) override {
            // Counted before the throw, so the failed attempt uses up number 2 and the next event
            // gets through.
            ++calls;
            if (calls == 2) throw std::runtime_error("web view gone");
            names.emplace_back(name);
        }
        int calls = 0;
        std::vector<std::string> names;
    } flaky;
    auto [tx, rx] = make_channel<EngineEvent>();
    tx.send(event::Stats{});
    tx.send(event::Levels{});
    tx.send(event::Dmx{});
    tx = Sender<EngineEvent>();
    forward_events(rx, flaky);
    EXPECT_EQ(flaky.names, (std::vector<std::string>{"bridge:stats", "bridge:dmx"}));
}

// Interface names come from the system and are not always UTF-8; the statistics still arrive.
TEST(Forwarder, TextThatIsNotUtf8IsReplacedNotDropped) {
    StatsPayload s;
    s.input_iface = "eth\xff";
    const std::string text = event_payload_text(event::Stats{s});
    // The byte 0xFF never occurs in UTF-8; EF BF BD is the encoding of U+FFFD, the replacement
    // character, and the valid "eth" before it is kept.
    EXPECT_NE(text.find("\"input_iface\":\"eth\xEF\xBF\xBD\""), std::string::npos) << text;
}

}  // namespace
}  // namespace plivon::testing
