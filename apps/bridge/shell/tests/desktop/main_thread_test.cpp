// Work handed to the main thread runs there, also while that thread has not started its loop yet
// (it is building the window) and no thread owns the default main context.
#include "desktop/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace plivon::desktop {
namespace {

TEST(MainThread, WorkPostedFromAnotherThreadRunsOnTheMainThreadOnly) {
    mark_main_thread();
    std::atomic<bool> ran_elsewhere{false};
    std::atomic<int> ran_here{0};
    const auto main_id = std::this_thread::get_id();
    // The main thread is not iterating: nothing owns the default context while the worker posts.
    std::thread worker([&] {
        post_to_main([&] {
            if (std::this_thread::get_id() == main_id) ++ran_here;
            else ran_elsewhere = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran_elsewhere);
    EXPECT_EQ(ran_here.load(), 0);  // queued, not run yet
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(ran_here.load(), 1);
    EXPECT_FALSE(ran_elsewhere);

    // On the main thread it runs at once.
    int direct = 0;
    post_to_main([&] { ++direct; });
    EXPECT_EQ(direct, 1);
}

}  // namespace
}  // namespace plivon::desktop
