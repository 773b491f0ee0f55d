#pragma once
// Unbounded multi-producer, single-consumer channel carrying whole values.
//
// A deque under a mutex with a condition variable, rather than a lock-free queue: the three channels
// of the engine carry a few messages per tick at most, the lock is held only for one push or pop
// (never across a blocking call), and this form gives the closing rules for free (recv() ends once
// every sender is gone, send() drops once the receiver is gone). The worker's per-tick drains use
// try_recv(), which first reads an atomic count and does not touch the mutex when nothing is queued.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace plivon {

namespace detail {

template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::atomic<std::size_t> queued{0};
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

// Sending end; copy it to give another producer its own end. The channel closes for the receiver
// when the last copy is destroyed.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Sender(const Sender& other) : core_(other.core_) {
        if (core_) {
            std::lock_guard lock(core_->mutex);
            ++core_->senders;
        }
    }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { release(); }

    // Never blocks for longer than one push. Returns false (and drops the value) when the receiver
    // is gone or this end is empty.
    bool send(T value) const {
        if (!core_) return false;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) return false;
            core_->queue.push_back(std::move(value));
            core_->queued.fetch_add(1, std::memory_order_release);
        }
        core_->ready.notify_one();
        return true;
    }

    // Values sent and not yet taken: a hint for a producer that would rather skip than pile up.
    std::size_t backlog() const { return core_ ? core_->queued.load(std::memory_order_relaxed) : 0; }

    bool connected() const {
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        return core_->receiver_alive;
    }

    explicit operator bool() const { return core_ != nullptr; }

private:
    void release() {
        if (!core_) return;
        bool last = false;
        {
            std::lock_guard lock(core_->mutex);
            last = --core_->senders == 0;
        }
        if (last) core_->ready.notify_all();
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

// Receiving end; move-only. Destroying it makes every later send() fail and frees what is queued.
template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Waits for a value; nothing once the channel is closed and empty.
    std::optional<T> recv() {
        if (!core_) return std::nullopt;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        return pop_locked();
    }

    // Waits at most `timeout` for a value.
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        if (!core_) return std::nullopt;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait_for(lock, timeout, [&] { return !core_->queue.empty() || core_->senders == 0; });
        return pop_locked();
    }

    // Never waits; nothing when no value is queued.
    std::optional<T> try_recv() {
        if (!core_ || core_->queued.load(std::memory_order_acquire) == 0) return std::nullopt;
        std::lock_guard lock(core_->mutex);
        return pop_locked();
    }

    // True once every sender is gone (values may still be queued).
    bool closed() const {
        if (!core_) return true;
        std::lock_guard lock(core_->mutex);
        return core_->senders == 0;
    }

    explicit operator bool() const { return core_ != nullptr; }

private:
    std::optional<T> pop_locked() {
        if (core_->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(core_->queue.front()));
        core_->queue.pop_front();
        core_->queued.fetch_sub(1, std::memory_order_relaxed);
        return value;
    }

    void close() {
        if (!core_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            dropped.swap(core_->queue);
            core_->queued.store(0, std::memory_order_relaxed);
        }
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace plivon
