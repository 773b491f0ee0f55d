/*
 * Passes the newest frame of each slot from writers to a reader without making the reader wait,
 * and counts input traffic. Each slot rotates its buffers between back (being written), middle
 * (last published) and front (being read) by swapping indices. A separate time stamp tells how
 * fresh the slot is, and touch() renews it without a new frame.
 */
#include "engine/source_table.hpp"

namespace plivon {

namespace {

// Keeps 0 free to mean "never": a write at time 0 is stamped 1.
std::uint64_t never_zero(std::uint64_t now_ms) { return now_ms == 0 ? 1 : now_ms; }

}  // namespace

SourceCells::SourceCells(std::uint32_t source) : source_(source) {}

void SourceCells::write_full(unsigned slot, const Frame& frame, std::uint64_t now_ms) {
    if (slot >= NU) return;
    Slot& s = slots_[slot];
    {
        const std::lock_guard lock(write_);
        s.buffers[s.back] = frame;
        // With back 0 and middle 1, this write publishes buffer 0 marked kNewer and gets buffer 1
        // to fill next. The lock keeps writers apart; the reader does not take it.
        const std::uint8_t published = s.back;
        // Release: the frame's bytes are visible to the reader that swaps this index out.
        s.back = s.middle.exchange(static_cast<std::uint8_t>(published | kNewer), std::memory_order_acq_rel) & kIndex;
        s.newest = published;
    }
    // Frame first, then stamp: a reader that sees the stamp finds this frame (or a newer one).
    s.stamp.store(never_zero(now_ms), std::memory_order_release);
}

void SourceCells::touch(unsigned slot, std::uint64_t now_ms) {
    if (slot >= NU) return;
    slots_[slot].stamp.store(never_zero(now_ms), std::memory_order_release);
}

Frame SourceCells::newest_written(unsigned slot) const {
    if (slot >= NU) return Frame{};
    const std::lock_guard lock(write_);
    const Slot& s = slots_[slot];
    // The lock holds off writers, and the published buffer is not written again before a later
    // write moves newest on.
    return s.buffers[s.newest];
}

void SourceCells::take_newest() {
    for (Slot& s : slots_) {
        // The stamp is read before the frame, the reverse of write_full(). A write in between can
        // only pair an older stamp with a newer frame. front and taken_stamp have no lock, so one
        // thread at a time may call this.
        s.taken_stamp = s.stamp.load(std::memory_order_acquire);
        // Without kNewer the middle buffer holds an older frame than front, so it is not swapped
        // in.
        if (s.middle.load(std::memory_order_relaxed) & kNewer)
            s.front = s.middle.exchange(s.front, std::memory_order_acq_rel) & kIndex;
    }
}

std::uint64_t SourceCells::stamp(unsigned slot) const {
    return slot < NU ? slots_[slot].stamp.load(std::memory_order_acquire) : 0;
}

std::uint8_t SourceCells::priority(unsigned slot) const {
    return slot < NU ? slots_[slot].priority.load(std::memory_order_relaxed) : 100;
}

void SourceCells::set_priority(unsigned slot, std::uint8_t priority) {
    if (slot < NU) slots_[slot].priority.store(priority, std::memory_order_relaxed);
}

bool SourceCells::terminated(unsigned slot) const {
    return slot < NU && slots_[slot].terminated.load(std::memory_order_acquire);
}

void SourceCells::set_terminated(unsigned slot, bool on) {
    if (slot < NU) slots_[slot].terminated.store(on, std::memory_order_release);
}

void InputStats::count(std::size_t length, std::uint64_t now_ms) {
    packets.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(length, std::memory_order_relaxed);
    mark_seen(now_ms);
}

void InputStats::mark_seen(std::uint64_t now_ms) { last_ms.exchange(never_zero(now_ms), std::memory_order_relaxed); }

}  // namespace plivon
