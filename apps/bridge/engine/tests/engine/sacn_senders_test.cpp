// Several sACN senders on one universe, as one source's slot sees them: who wins, when the next
// one takes over, and what the slot publishes for the routes.
#include <gtest/gtest.h>

#include <map>

#include "engine/capture.hpp"
#include "engine_test_support.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

const Cid kMain = make_cid(1);
const Cid kBackup = make_cid(2);
const Cid kThird = make_cid(3);

// One source receiving universe 1 into slot 0; each sender numbers its own packets.
struct Universe1 {
    SourceCells table{1};
    UniverseSlots slots{{{1, 0}}};
    SacnSlots senders;
    std::map<Cid, std::uint8_t> sequence;

    void packet(const Cid& cid, std::uint8_t priority, const Frame& data, std::uint64_t ms,
                std::uint8_t start_code = kStartCodeDmx, bool terminated = false) {
        E131Packet p;
        p.cid = cid;
        p.universe = 1;
        p.priority = priority;
        p.sequence = ++sequence[cid];
        p.start_code = start_code;
        p.terminated = terminated;
        p.data = data;
        (void)take_sacn(p, ms, 1, slots, senders, table);
    }
    void data(const Cid& cid, std::uint8_t priority, const Frame& frame, std::uint64_t ms) {
        packet(cid, priority, frame, ms);
    }
    // Per-address priorities, channel 1 first.
    void levels(const Cid& cid, const Frame& priorities, std::uint64_t ms) {
        packet(cid, 100, priorities, ms, kStartCodePriority);
    }
    void end(const Cid& cid, std::uint64_t ms) { packet(cid, 100, Frame{}, ms, kStartCodeDmx, true); }

    Frame frame() { return newest(table, 0); }
    std::uint8_t priority() const { return table.priority(0); }
};

TEST(SacnSenders, TheHigherPriorityHoldsTheUniverseWhateverTheOrderOfArrival) {
    Universe1 u;
    for (std::uint64_t ms = 0; ms < 200; ms += 23) {
        u.data(kMain, 100, frame_of(200), ms);
        u.data(kBackup, 90, frame_of(90), ms + 5);
        EXPECT_EQ(u.frame(), frame_of(200)) << "after the backup's packet at " << ms + 5;
        EXPECT_EQ(u.priority(), 100);
        EXPECT_EQ(u.table.stamp(0), ms + 5) << "the backup's packets still show the universe alive";
    }
    // A backup that starts first is taken until the main console appears.
    Universe1 late;
    late.data(kBackup, 90, frame_of(90), 0);
    EXPECT_EQ(late.frame(), frame_of(90));
    EXPECT_EQ(late.priority(), 90);
    late.data(kMain, 100, frame_of(200), 10);
    late.data(kBackup, 90, frame_of(91), 20);
    EXPECT_EQ(late.frame(), frame_of(200));
}

TEST(SacnSenders, SendersTiedAtTheHighestPriorityMergeHighestTakesPrecedence) {
    Universe1 u;
    u.data(kMain, 100, frame_with({{1, 200}, {2, 10}}), 0);
    u.data(kBackup, 100, frame_with({{1, 50}, {2, 90}, {512, 7}}), 1);
    u.data(kThird, 80, frame_of(255), 2);  // below the tie: no part of it
    EXPECT_EQ(u.frame(), frame_with({{1, 200}, {2, 90}, {512, 7}}));
    EXPECT_EQ(u.priority(), 100);
    u.data(kMain, 100, frame_with({{1, 20}}), 30);
    EXPECT_EQ(u.frame(), frame_with({{1, 50}, {2, 90}, {512, 7}})) << "a lowered channel falls back to the other";
}

TEST(SacnSenders, ATerminatedSenderHandsOverAtOnceAndTheLastOneEndsTheUniverse) {
    Universe1 u;
    u.data(kMain, 100, frame_of(200), 0);
    u.data(kBackup, 90, frame_of(90), 10);
    u.end(kMain, 20);
    EXPECT_EQ(u.frame(), frame_of(90));
    EXPECT_EQ(u.priority(), 90);
    EXPECT_FALSE(u.table.terminated(0));

    u.end(kBackup, 30);
    EXPECT_TRUE(u.table.terminated(0)) << "no sender left";
    EXPECT_EQ(u.frame(), frame_of(90)) << "the frame stays";
    EXPECT_EQ(u.table.stamp(0), 20u) << "the stamp stays";
    u.data(kMain, 100, frame_of(201), 40);
    EXPECT_FALSE(u.table.terminated(0));
    EXPECT_EQ(u.frame(), frame_of(201));
}

TEST(SacnSenders, ASilentSenderLeavesAfterTheDataLossTimeAndTheNextPacketTakesOver) {
    Universe1 u;
    u.data(kMain, 100, frame_of(200), 1000);
    u.data(kBackup, 90, frame_of(90), 1000);
    u.data(kBackup, 90, frame_of(90), 3499);  // 2499 ms after the main's last packet
    EXPECT_EQ(u.frame(), frame_of(200));
    u.data(kBackup, 90, frame_of(91), 3500);
    EXPECT_EQ(u.frame(), frame_of(91));
    EXPECT_EQ(u.priority(), 90);
    u.data(kMain, 100, frame_of(202), 3600);
    EXPECT_EQ(u.frame(), frame_of(202)) << "a returning sender is a newcomer like any other";
}

TEST(SacnSenders, EachSenderIsCheckedAgainstItsOwnSequence) {
    Universe1 u;
    u.data(kMain, 100, frame_of(1), 0);      // main at 1
    u.data(kBackup, 100, frame_of(0), 0);    // backup at 1: another sender, not a repeat
    u.sequence[kMain] = 0;                   // main's next packet repeats 1
    u.data(kMain, 100, frame_of(50), 10);
    EXPECT_EQ(u.frame(), frame_of(1)) << "a repeated sequence number is dropped";
    u.sequence[kMain] = 237;                 // 238: 19 behind 1 (mod 256)
    u.data(kMain, 100, frame_of(60), 20);
    EXPECT_EQ(u.frame(), frame_of(1)) << "up to 19 behind is a late packet";
    u.sequence[kMain] = 236;                 // 237: 20 behind, a sender that started over
    u.data(kMain, 100, frame_of(70), 30);
    EXPECT_EQ(u.frame(), frame_of(70));
}

TEST(SacnSenders, PerAddressPrioritiesCompeteSlotBySlot) {
    Universe1 u;
    // The main console drives channels 1 and 3 at its own levels of priority and leaves 2 alone.
    u.levels(kMain, frame_with({{1, 150}, {2, 0}, {3, 100}}), 10);
    u.data(kMain, 100, frame_with({{1, 11}, {2, 12}, {3, 13}, {4, 14}}), 11);
    EXPECT_EQ(u.frame(), frame_with({{1, 11}, {3, 13}})) << "slots at priority 0 are nobody's";
    EXPECT_EQ(u.priority(), 150);

    u.data(kBackup, 120, frame_of(40), 12);
    EXPECT_EQ(newest(u.table, 0)[0], 11) << "150 beats 120";
    EXPECT_EQ(newest(u.table, 0)[1], 40) << "the main does not drive channel 2";
    EXPECT_EQ(newest(u.table, 0)[2], 40) << "120 beats 100";
    EXPECT_EQ(newest(u.table, 0)[3], 40) << "120 beats 0";
    EXPECT_EQ(u.priority(), 150);

    // Without a new 0xDD packet for 2.5 s the main's packet priority counts again.
    u.data(kMain, 100, frame_with({{1, 11}}), 2509);
    u.data(kBackup, 120, frame_of(40), 2509);
    EXPECT_EQ(newest(u.table, 0)[0], 11);
    u.data(kMain, 100, frame_with({{1, 11}}), 2510);
    EXPECT_EQ(u.frame(), frame_of(40));
    EXPECT_EQ(u.priority(), 120);
}

TEST(SacnSenders, AFloodOfIdentitiesIsCappedAndANewcomerWaitsForAFreePlace) {
    Universe1 u;
    for (std::uint64_t i = 0; i < kSendersPerUniverse; ++i) u.data(make_cid(100 + i), 10, frame_of(1), i);
    u.data(make_cid(999), 200, frame_of(99), 20);
    EXPECT_EQ(u.frame(), frame_of(1)) << "the table is full";
    EXPECT_EQ(u.senders[0].senders(), kSendersPerUniverse);
    u.end(make_cid(100), 30);
    u.data(make_cid(999), 200, frame_of(99), 40);
    EXPECT_EQ(u.frame(), frame_of(99));
    EXPECT_EQ(u.priority(), 200);
}

}  // namespace
}  // namespace plivon
