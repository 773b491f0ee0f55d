#include "engine/source_table.hpp"

namespace plivon {

namespace {

// Every slot starts out pointing at this one zero frame; it is never written.
std::shared_ptr<const Frame> zero_frame() {
    static const auto zero = std::make_shared<const Frame>();
    return zero;
}

std::uint64_t never_zero(std::uint64_t now_ms) { return now_ms == 0 ? 1 : now_ms; }

}  // namespace

SourceCells::SourceCells(std::uint32_t source) : source_(source) {
    for (unsigned i = 0; i < NU; ++i) {
        frames_[i].store(zero_frame());
        stamps_[i].store(0);
        priorities_[i].store(100);
        terminated_[i].store(false);
    }
}

std::shared_ptr<const Frame> SourceCells::load(unsigned slot) const {
    if (slot >= NU) return std::make_shared<const Frame>();
    return frames_[slot].load();
}

void SourceCells::write_full(unsigned slot, const Frame& frame, std::uint64_t now_ms) {
    if (slot >= NU) return;
    publish(slot, std::make_shared<const Frame>(frame), now_ms);
}

void SourceCells::publish(unsigned slot, std::shared_ptr<const Frame> frame, std::uint64_t now_ms) {
    if (slot >= NU || !frame) return;
    // Frame first, then stamp: a reader may briefly pair the new frame with the old stamp, never
    // a fresh stamp with a stale frame.
    frames_[slot].store(std::move(frame));
    stamps_[slot].store(never_zero(now_ms), std::memory_order_release);
}

void SourceCells::touch(unsigned slot, std::uint64_t now_ms) {
    if (slot >= NU) return;
    stamps_[slot].store(never_zero(now_ms), std::memory_order_release);
}

std::uint64_t SourceCells::stamp(unsigned slot) const {
    return slot < NU ? stamps_[slot].load(std::memory_order_acquire) : 0;
}

std::uint8_t SourceCells::priority(unsigned slot) const {
    return slot < NU ? priorities_[slot].load(std::memory_order_relaxed) : 100;
}

void SourceCells::set_priority(unsigned slot, std::uint8_t priority) {
    if (slot < NU) priorities_[slot].store(priority, std::memory_order_relaxed);
}

bool SourceCells::terminated(unsigned slot) const {
    return slot < NU && terminated_[slot].load(std::memory_order_acquire);
}

void SourceCells::set_terminated(unsigned slot, bool on) {
    if (slot < NU) terminated_[slot].store(on, std::memory_order_release);
}

void InputStats::count(std::size_t length, std::uint64_t now_ms) {
    packets.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(length, std::memory_order_relaxed);
    mark_seen(now_ms);
}

void InputStats::mark_seen(std::uint64_t now_ms) { last_ms.exchange(never_zero(now_ms), std::memory_order_relaxed); }

}  // namespace plivon
