// The table of sACN senders: pages joined per CID, lists replaced, senders aged out, and a flood
// held to the caps.
#include "engine/sacn_sender_table.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace plivon {
namespace {

// Feeds hand-built discovery pages into a SacnSenderTable and checks what it lists, refuses and
// forgets. Each call passes its own time in milliseconds, so ageing is tested to the exact
// millisecond without waiting. Pages go in through take(), list() gives the view at a given time,
// and size() shows what is still held. Every test starts from a fresh table.
const Ipv4 kDesk{{10, 0, 0, 5}};

SacnDiscoveryPage page(std::uint64_t id, std::uint8_t number, std::uint8_t last, std::vector<std::uint16_t> universes,
                       std::string name = "Desk") {
    return SacnDiscoveryPage{make_cid(id), std::move(name), number, last, std::move(universes)};
}

// Looks only at the first sender listed. An empty result can mean no sender or a sender with no
// universes, so callers that care must check the list size too.
std::vector<std::uint16_t> universes_of(const SacnSenderTable& t, std::uint64_t now_ms) {
    const auto list = t.list(now_ms);
    return list.empty() ? std::vector<std::uint16_t>{} : list.front().universes;
}

TEST(SacnSenderTable, PagesOfOneSenderAreJoinedIntoOneSortedList) {
    SacnSenderTable t;
    std::vector<std::uint16_t> second(100);
    std::iota(second.begin(), second.end(), std::uint16_t{600});
    // The last page goes in first, so joining can't depend on arrival order. Page 0 is unsorted
    // and repeats 2, yet must come out as 1, 2, 3 ahead of 600 to 699.
    ASSERT_TRUE(t.take(page(1, 1, 1, second), kDesk, "eth0", 1000));
    ASSERT_TRUE(t.take(page(1, 0, 1, {3, 1, 2, 2}), kDesk, "eth0", 1200));
    const auto list = t.list(1500);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Desk");
    EXPECT_EQ(list[0].cid, make_cid(1));
    EXPECT_EQ(list[0].address, kDesk);
    EXPECT_EQ(list[0].iface, "eth0");
    EXPECT_EQ(list[0].last_seen_ms, 1200u);
    std::vector<std::uint16_t> expected = {1, 2, 3};
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(list[0].universes, expected);
}

TEST(SacnSenderTable, ANewListReplacesTheOld) {
    struct Row {
        const char* what;
        std::vector<SacnDiscoveryPage> pages;
        std::vector<std::uint16_t> listed;
    };
    // In the "start over" row the first page says last = 0 and the second says last = 1, so
    // universe 1 is dropped and 900 is listed even though the new page 0 never came.
    const std::vector<Row> rows = {
        {"a page again replaces that page", {page(1, 0, 0, {1, 2}), page(1, 0, 0, {5})}, {5}},
        {"fewer pages drop the pages past the new last",
         {page(1, 0, 1, {1}), page(1, 1, 1, {900}), page(1, 0, 0, {2})}, {2}},
        {"more pages start over", {page(1, 0, 0, {1}), page(1, 1, 1, {900})}, {900}},
        {"an empty list empties it", {page(1, 0, 0, {1, 2}), page(1, 0, 0, {})}, {}},
        {"universes no receiver takes are left out", {page(1, 0, 0, {0, 1, 63999, 64000, 64214})}, {1, 63999}},
    };
    for (const Row& r : rows) {
        SacnSenderTable t;
        for (const auto& p : r.pages) t.take(p, kDesk, "eth0", 10);
        EXPECT_EQ(universes_of(t, 10), r.listed) << r.what;
        // Tells a sender listed with no universes from one that is missing, which matters for the
        // empty list row.
        EXPECT_EQ(t.list(10).size(), 1u) << r.what;
    }
}

TEST(SacnSenderTable, ASenderIsGone30SecondsAfterItsLastPacket) {
    SacnSenderTable t;
    t.take(page(1, 0, 0, {1}, "B"), kDesk, "", 0);
    t.take(page(2, 0, 0, {2}, "A"), kDesk, "", 20'000);
    // B was heard at 0 and is still listed at an age of 29,999 ms, but not at exactly 30,000. A,
    // heard at 20,000, is then only 10,000 ms old.
    ASSERT_EQ(t.list(29'999).size(), 2u);
    const auto later = t.list(30'000);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].name, "A");
    EXPECT_EQ(t.size(), 2u) << "listing forgets nothing";
    t.age(30'000);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.listed(), 1u);
}

TEST(SacnSenderTable, ListIsSortedByNameThenCid) {
    SacnSenderTable t;
    t.take(page(3, 0, 0, {1}, "Desk"), kDesk, "", 0);
    t.take(page(2, 0, 0, {1}, "Backup"), kDesk, "", 0);
    // CID 1 goes in after CID 3 under the same name, so insertion order would fail here.
    t.take(page(1, 0, 0, {1}, "Desk"), kDesk, "", 0);
    const auto list = t.list(0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Backup");
    EXPECT_EQ(list[1].cid, make_cid(1));
    EXPECT_EQ(list[2].cid, make_cid(3));
}

// Thousands of packets a second, each from a new CID with a full page: the table stops at its caps
// and keeps the senders it knew, who go on announcing through the flood.
TEST(SacnSenderTable, AFloodStopsAtTheCapsAndKeepsTheKnownSenders) {
    SacnSenderTable t;
    t.take(page(0, 0, 0, {7}, "Desk"), kDesk, "eth0", 0);
    std::vector<std::uint16_t> full(512);
    std::iota(full.begin(), full.end(), std::uint16_t{1});
    std::size_t refused = 0;
    for (std::uint64_t i = 1; i <= 20'000; ++i) {
        // The flood ends at 5000 ms, well short of 30 seconds, so no sender ages out to make room
        // and the caps alone must hold.
        const std::uint64_t now = i / 4;  // 4000 a second
        for (std::uint8_t p = 0; p < 3; ++p)
            if (!t.take(page(1'000'000 + i, p, 2, full, "flood"), kDesk, "eth0", now)) ++refused;
        if (i % 1000 == 0) t.take(page(0, 0, 0, {7}, "Desk"), kDesk, "eth0", now);
        ASSERT_LE(t.size(), SacnSenderTable::kMaxSenders);
        ASSERT_LE(t.listed(), SacnSenderTable::kMaxListed);
    }
    // Proves the flood really reached a cap; otherwise the limit checks in the loop could pass
    // untested.
    EXPECT_GT(refused, 0u);
    const auto list = t.list(5000);
    const auto desk = std::find_if(list.begin(), list.end(), [](const SacnSenderSeen& s) { return s.name == "Desk"; });
    ASSERT_NE(desk, list.end());
    EXPECT_EQ(desk->universes, std::vector<std::uint16_t>{7});
}

TEST(SacnSenderTable, AFullTableTakesANewSenderOnceAnotherHasAgedOut) {
    SacnSenderTable t;
    for (std::uint64_t i = 0; i < SacnSenderTable::kMaxSenders; ++i) ASSERT_TRUE(t.take(page(i, 0, 0, {1}), kDesk, "", 0));
    // 9999 must lie outside the ids used to fill the table, or this would be a known sender.
    EXPECT_FALSE(t.take(page(9999, 0, 0, {1}), kDesk, "", 29'999));
    EXPECT_TRUE(t.take(page(9999, 0, 0, {1}), kDesk, "", 30'000));
    // All the first senders were heard at 0, so they expire together, and take() clears them
    // without a call to age().
    EXPECT_EQ(t.size(), 1u);
}

}  // namespace
}  // namespace plivon
