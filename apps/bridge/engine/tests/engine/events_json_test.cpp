// The JSON the view receives for each event payload: keys in order, nulls, frames as base64.
#include <gtest/gtest.h>

#include "engine/base64.hpp"
#include "engine/events.hpp"

namespace plivon {
namespace {

// Checks the JSON text of engine event payloads, then the two encodings they use: base64 for
// frames and hex for a CID. A table pairs events with their exact text, and one test compares the
// dumped strings, so a renamed, moved or dropped key fails. The frame dump and the whole graph are
// checked by selected fields instead. Frame texts in the table are built with base64_encode
// itself, so only the known-answer tests further down pin the encoding.
struct JsonCase {
    const char* name;
    EngineEvent event;
    std::string expected;
};

std::vector<JsonCase> json_cases() {
    const std::string zeros = base64_encode(Frame{});
    StatsPayload stats;
    stats.running = true;
    stats.signal = true;
    stats.in_pps = 44;
    stats.in_kbps = 224;
    stats.input_iface = "eth0";
    // Only the Art-Net record is filled. The sACN one keeps its defaults and must still be written
    // in full, with false, zeros and empty strings.
    stats.artnet = OutStat{true, 440, 2245, "eth0", "10.0.0.5"};

    StatsPayload refused;
    refused.input_iface = "en1";
    refused.error = "duplicate output id 3";

    // Values go by position: the first row is universe 0, present, 512 active, level 255, Art-Net
    // target 0, sACN target 10. The two targets differ, so swapped keys would show.
    std::vector<UniverseStatus> rows = {{0, true, 512, 255, 0, 10}, {1, false, 0, 0, 1, 1}};

    std::vector<JsonCase> cases;
    cases.push_back({"stats with an empty sACN record", event::Stats{stats},
                     R"({"running":true,"signal":true,"in_pps":44,"in_kbps":224,"input_iface":"eth0",)"
                     R"("artnet":{"enabled":true,"out_pps":440,"out_kbps":2245,"iface":"eth0","target":"10.0.0.5"},)"
                     R"("sacn":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},"error":null})"});
    cases.push_back({"stats of a refused graph", event::Stats{refused},
                     R"({"running":false,"signal":false,"in_pps":0,"in_kbps":0,"input_iface":"en1",)"
                     R"("artnet":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},)"
                     R"("sacn":{"enabled":false,"out_pps":0,"out_kbps":0,"iface":"","target":""},)"
                     R"("error":"duplicate output id 3"})"});
    cases.push_back({"universe rows", event::Universes{rows},
                     R"([{"universe":0,"present":true,"active":512,"level":255,"artnet_target":0,"sacn_target":10},)"
                     R"({"universe":1,"present":false,"active":0,"level":0,"artnet_target":1,"sacn_target":1}])"});
    cases.push_back({"no live input", event::ActiveSource{{7, std::nullopt, "none"}},
                     R"({"route":7,"active":null,"reason":"none"})"});
    cases.push_back({"failover to input 1", event::ActiveSource{{7, 1u, "failover"}},
                     R"({"route":7,"active":1,"reason":"failover"})"});
    // Route 4 stands before route 2 and must stay there; sorting by id would fail this row.
    cases.push_back({"levels in route order", event::Levels{{{4, 1, 12, 200}, {2, 300, 0, 0}}},
                     R"([{"id":4,"out_universe":1,"active_chans":12,"max_level":200},)"
                     R"({"id":2,"out_universe":300,"active_chans":0,"max_level":0}])"});
    cases.push_back({"route frames", event::RouteFrames{{3, {zeros}, zeros}},
                     R"({"route":3,"inputs":[")" + zeros + R"("],"output":")" + zeros + R"("})"});
    cases.push_back({"source frames", event::SourceFrames{{1, {{0, zeros}, {3, zeros}}}},
                     R"({"id":1,"universes":[[0,")" + zeros + R"("],[3,")" + zeros + R"("]]})"});
    cases.push_back({"output without frames", event::OutputFrames{{9, {}}}, R"({"id":9,"universes":[]})"});
    cases.push_back({"sACN discovery",
                     event::SourceDiscovered{{1, 300, 6, "434f5256414e4558000102030405060f", 250}},
                     R"({"source":1,"wire":300,"local":6,"cid":"434f5256414e4558000102030405060f","priority":250})"});
    cases.push_back({"Art-Net discovery", event::SourceDiscovered{{2, 17, 0, std::nullopt, std::nullopt}},
                     R"({"source":2,"wire":17,"local":0,"cid":null,"priority":null})"});
    return cases;
}

TEST(EventPayloadJson, WritesEveryRecordWithItsKeysInOrder) {
    for (const auto& c : json_cases()) {
        SCOPED_TRACE(c.name);
        // Compares text, because comparing parsed objects could miss a change in key order.
        EXPECT_EQ(event_payload_json(c.event).dump(), c.expected);
    }
}

TEST(EventPayloadJson, DmxDumpCarriesPresenceAndThirtyTwoFramesAsOneText) {
    DmxPayload dmx;
    dmx.present[0] = true;
    dmx.present[31] = true;
    // The 32 frames are encoded as one run of 16384 bytes: 5461 groups of three and one byte over,
    // so 5462 groups of four characters, the 21848 expected below. Encoding each frame apart would
    // give 32 times 684, or 21888.
    std::vector<std::uint8_t> frames(32 * 512, 0);
    frames[0] = 255;
    dmx.data = base64_encode(frames);
    const auto json = event_payload_json(event::Dmx{dmx});
    ASSERT_EQ(json["present"].size(), 32u);
    EXPECT_TRUE(json["present"][0].get<bool>());
    EXPECT_FALSE(json["present"][1].get<bool>());
    EXPECT_TRUE(json["present"][31].get<bool>());
    EXPECT_EQ(json["data"].get<std::string>().size(), 21848u);
    // "data" sorts before "present", so an object that orders its keys alphabetically fails here.
    EXPECT_EQ(json.begin().key(), "present");
}

TEST(EventPayloadJson, GraphChangedCarriesTheWholeGraph) {
    RoutingGraph graph;
    graph.master.level = 128;
    const auto json = event_payload_json(event::GraphChanged{std::make_shared<const RoutingGraph>(graph)});
    EXPECT_EQ(json["version"], 2);
    EXPECT_EQ(json["master"]["level"], 128);
}

TEST(Base64, FrameBecomes684CharactersAndReadsBack) {
    Frame frame{};
    // The cast keeps the low eight bits, so 37 * 7 = 259 becomes 3. As 7 is odd, the 512 channels
    // run through all 256 byte values twice.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = base64_encode(frame);
    EXPECT_EQ(text.size(), 684u);
    EXPECT_EQ(text.substr(680), "8vk=");  // 512 bytes leave two over: one pad character
    const auto back = base64_decode(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(back->begin(), back->end(), frame.begin(), frame.end()));
}

TEST(Base64, KnownTextsAndRefusals) {
    struct Row {
        std::string bytes;
        std::string text;
    };
    // The last row reaches the two symbols that differ between base64 alphabets: fb ff splits into
    // 62, 63 and 60, written as +, / and 8.
    for (const Row& r : std::vector<Row>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                         {"\xfb\xff", "+/8="}}) {
        std::vector<std::uint8_t> raw(r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(base64_encode(raw), r.text);
        EXPECT_EQ(base64_decode(r.text), raw);
    }
    // In order: a length that is no multiple of four, a lone symbol with too few bits for a byte,
    // padding before the end, a foreign character, and leading padding.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(CidHex, LowercaseTwoDigitsPerByteInPacketOrder) {
    std::array<std::uint8_t, 16> cid{};
    // A letter digit shows the case, and 0x01 at the far end shows that a leading zero is kept.
    cid[0] = 0xAB;
    cid[15] = 0x01;
    EXPECT_EQ(cid_hex(cid), "ab000000000000000000000000000001");
}

}  // namespace
}  // namespace plivon
