#pragma once
// The latest frames of one source (its capture writes, the worker reads) and the engine-wide input
// counters. Frames are immutable once published; a write swaps the slot's pointer, so a reader that
// holds a frame keeps a consistent 512 bytes however long it holds it. Stamps are 64-bit atomics,
// priorities and flags single bytes.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/graph.hpp"
#include "proto/sacn.hpp"

namespace plivon {

// One atomically replaceable frame pointer.
//
// This is what std::atomic<std::shared_ptr> does in libstdc++ (a lock bit held for the few
// instructions that copy the pointer and bump its count), written out because GCC 12's load()
// releases that bit with relaxed ordering: its read of the pointer is then not ordered before the
// next store, a real data race that ThreadSanitizer reports. Here the bit is taken with acquire
// and given back with release on both sides. Neither side ever waits on the other's work, only on
// a pointer copy; the old frame is freed outside the bit.
class FrameSlot {
public:
    explicit FrameSlot(std::shared_ptr<const Frame> frame = nullptr) : frame_(std::move(frame)) {}
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    std::shared_ptr<const Frame> load() const {
        lock();
        std::shared_ptr<const Frame> copy = frame_;
        unlock();
        return copy;
    }
    void store(std::shared_ptr<const Frame> frame) {
        lock();
        frame_.swap(frame);
        unlock();
    }  // `frame` now holds the previous one and releases it here, outside the bit

private:
    void lock() const {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed)) {
            }
    }
    void unlock() const { busy_.store(false, std::memory_order_release); }

    mutable std::atomic<bool> busy_{false};
    std::shared_ptr<const Frame> frame_;
};

class SourceCells {
public:
    explicit SourceCells(std::uint32_t source);
    SourceCells(const SourceCells&) = delete;
    SourceCells& operator=(const SourceCells&) = delete;

    std::uint32_t source() const { return source_; }

    // The slot's current frame; a fresh zero frame for slot 32 or above.
    std::shared_ptr<const Frame> load(unsigned slot) const;
    // Publishes a copy of the frame, then the stamp (0 is stored as 1). Slot 32 or above: ignored.
    void write_full(unsigned slot, const Frame& frame, std::uint64_t now_ms);
    // Publishes an already built frame, then the stamp.
    void publish(unsigned slot, std::shared_ptr<const Frame> frame, std::uint64_t now_ms);
    // Refreshes the stamp only (a sign of life that changed no channel).
    void touch(unsigned slot, std::uint64_t now_ms);

    // 0 = never written; 0 for slot 32 or above.
    std::uint64_t stamp(unsigned slot) const;
    // sACN priority of the latest data packet, at most 200; 100 until one arrives.
    std::uint8_t priority(unsigned slot) const;
    void set_priority(unsigned slot, std::uint8_t priority);
    // The sender announced the end of the stream and no data has come since.
    bool terminated(unsigned slot) const;
    void set_terminated(unsigned slot, bool on);

private:
    std::uint32_t source_;
    std::array<FrameSlot, NU> frames_;
    std::array<std::atomic<std::uint64_t>, NU> stamps_;
    std::array<std::atomic<std::uint8_t>, NU> priorities_;
    std::array<std::atomic<bool>, NU> terminated_;
};

// Shared by every capture; the worker reads it for the statistics.
struct InputStats {
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> last_ms{0};  // 0 = nothing counted yet; a time of 0 is stored as 1

    // One datagram of `length` bytes counted at `now_ms`.
    void count(std::size_t length, std::uint64_t now_ms);
    // Updates only the time of the latest packet.
    void mark_seen(std::uint64_t now_ms);
};

// A capture met a universe that had no slot yet and gave it one.
struct Discovered {
    std::uint32_t source = 0;
    std::uint16_t wire = 0;
    std::uint8_t local = 0;
    std::optional<Cid> cid;                 // sACN only
    std::optional<std::uint8_t> priority;  // sACN only, as received (not limited)
    // The capture that assigned the slot; the worker drops records of a capture it has since
    // replaced, whose slot map is gone. 0: not from a running capture.
    std::uint64_t capture = 0;
    bool operator==(const Discovered&) const = default;
};

}  // namespace plivon
