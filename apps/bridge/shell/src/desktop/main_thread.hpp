#pragma once
// GTK and WebKit objects belong to the main thread. Other threads hand work to it here, and a
// worker that needs an answer from a dialog waits for it without ever blocking the main thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace plivon::desktop {

// Called once by the thread that runs GTK, before anything else here.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` on the main thread: at once when called there, otherwise from its event loop.
void post_to_main(std::function<void()> fn);

// One answer, given once on the main thread and taken by one waiting worker.
template <class T>
class AnswerSlot {
public:
    void give(T value) {
        {
            std::lock_guard lock(mutex_);
            if (value_) return;
            value_ = std::move(value);
        }
        ready_.notify_all();
    }
    T take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return value_.has_value(); });
        return std::move(*value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

// Starts `start` on the main thread and waits on the calling worker until it calls back with the
// answer. Called on the main thread it would wait for itself: nullopt then, and nothing is started.
template <class T>
std::optional<T> await_on_main(std::function<void(std::function<void(T)>)> start) {
    if (on_main_thread()) return std::nullopt;
    auto slot = std::make_shared<AnswerSlot<T>>();
    post_to_main([slot, start = std::move(start)] { start([slot](T value) { slot->give(std::move(value)); }); });
    return slot->take();
}

}  // namespace plivon::desktop
