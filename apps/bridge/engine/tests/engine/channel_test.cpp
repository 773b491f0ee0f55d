// The engine's channels: whole values in order, never blocking the sender, closing from either end.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/channel.hpp"

namespace plivon {
namespace {

TEST(Channel, DeliversInOrderAndTryRecvNeverWaits) {
    auto [tx, rx] = make_channel<std::string>();
    // An empty channel gives no value at once, even though a sender is still connected.
    EXPECT_FALSE(rx.try_recv());
    EXPECT_TRUE(tx.send("a"));
    EXPECT_TRUE(tx.send("b"));
    EXPECT_EQ(rx.try_recv(), "a");
    EXPECT_EQ(rx.recv(), "b");
    EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, ReceiverSeesTheRestThenTheEndOnceEverySenderIsGone) {
    auto [tx, rx] = make_channel<int>();
    {
        Sender<int> second = tx;
        second.send(1);
        // Assigning an empty sender gives up this handle, leaving second as the only one. When the
        // block ends the channel closes, but values already queued can still be read.
        tx = Sender<int>();
        EXPECT_FALSE(rx.closed()) << "one sender is left";
        second.send(2);
    }
    EXPECT_TRUE(rx.closed());
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_FALSE(rx.recv()) << "closed and empty: recv returns at once";
}

TEST(Channel, SendingAfterTheReceiverIsGoneIsDropped) {
    // A move-only type shows that values are moved through the channel and need not be copyable.
    auto [tx, rx] = make_channel<std::unique_ptr<int>>();
    tx.send(std::make_unique<int>(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(std::make_unique<int>(2)));
}

TEST(Channel, ManyProducersLoseNothing) {
    auto [tx, rx] = make_channel<int>();
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([s = tx, t] {
            // Thread t sends the range from t * 2000, so dividing by kEach names the producer:
            // 4001 belongs to thread 2.
            for (int i = 0; i < kEach; ++i) s.send(t * kEach + i);
        });
    // Without this the original sender would keep the channel open and the loop below would never
    // end.
    tx = Sender<int>();
    long long sum = 0;
    int count = 0;
    std::vector<int> last(kThreads, -1);
    while (auto v = rx.recv()) {
        const int producer = *v / kEach;
        EXPECT_GT(*v, last[producer]) << "each producer's values stay in order";
        last[producer] = *v;
        sum += *v;
        ++count;
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(count, kThreads * kEach);
    // The sum of 0 to 7999 is 31996000. Together with the count it exposes a lost or doubled
    // value.
    EXPECT_EQ(sum, static_cast<long long>(kThreads * kEach) * (kThreads * kEach - 1) / 2);
}

TEST(Channel, BlockedReceiverWakesWhenTheLastSenderLeaves) {
    auto [tx, rx] = make_channel<int>();
    // The sender is moved, not copied, so the thread holds the last one and dropping it must wake
    // recv.
    std::thread leaver([s = std::move(tx)]() mutable { s = Sender<int>(); });
    EXPECT_FALSE(rx.recv());
    leaver.join();
}

}  // namespace
}  // namespace plivon
