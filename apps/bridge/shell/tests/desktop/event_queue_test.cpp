// The queue between the event forwarder and the main thread: a page that falls behind gets the
// newest frame of each subject, behind everything sent before it, and every other event in order.
#include "desktop/event_queue.hpp"

#include <gtest/gtest.h>

namespace plivon::desktop {
namespace {

using Events = std::vector<QueuedEvent>;

TEST(EventQueue, FramesAndLevelsGiveWayToNewerOnesWhileOtherEventsKeepTheirOrder) {
    EventQueue q;
    q.push("bridge:stats", "s1");
    q.push_latest("route:frames", 3, "r3-a");
    q.push_latest("route:frames", 4, "r4-a");
    q.push_latest("source:frames", 3, "src3-a");  // another kind, same id: its own subject
    q.push("graph:changed", "g1");
    q.push_latest("route:frames", 3, "r3-b");  // after the graph change: must stay after it
    q.push_latest("route:levels", 0, "l-a");
    q.push("sources:discovered", "d1");
    q.push_latest("route:levels", 0, "l-b");
    q.push("bridge:stats", "s2");  // never merged: each says something of its own
    EXPECT_EQ(q.size(), 8u);
    EXPECT_EQ(q.take(), (Events{{"bridge:stats", "s1"},
                                {"route:frames", "r4-a", true},
                                {"source:frames", "src3-a", true},
                                {"graph:changed", "g1"},
                                {"route:frames", "r3-b", true},
                                {"sources:discovered", "d1"},
                                {"route:levels", "l-b", true},
                                {"bridge:stats", "s2"}}));
    EXPECT_EQ(q.size(), 0u);
}

TEST(EventQueue, AStalledPageHoldsOneFramePerSubjectHoweverManyArrive) {
    EventQueue q;
    for (int tick = 0; tick < 10000; ++tick) {
        for (std::uint32_t route = 1; route <= 4; ++route) q.push_latest("route:frames", route, std::to_string(tick));
        q.push_latest("bridge:dmx", 0, std::to_string(tick));
    }
    EXPECT_EQ(q.size(), 5u);
    const Events got = q.take();
    for (const QueuedEvent& e : got) EXPECT_EQ(e.payload, "9999") << e.name;
}

TEST(EventQueue, AfterATakeTheSameSubjectQueuesAfresh) {
    EventQueue q;
    q.push_latest("bridge:dmx", 0, "a");
    EXPECT_EQ(q.take(), (Events{{"bridge:dmx", "a", true}}));
    q.push_latest("bridge:dmx", 0, "b");
    q.push("graph:changed", "g");
    q.push_latest("bridge:dmx", 0, "c");
    EXPECT_EQ(q.take(), (Events{{"graph:changed", "g"}, {"bridge:dmx", "c", true}}));
    EXPECT_TRUE(q.take().empty());
}

}  // namespace
}  // namespace plivon::desktop
