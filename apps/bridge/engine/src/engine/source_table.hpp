#pragma once
// The latest frames of one source (its capture writes, the worker reads) and the engine-wide input
// counters.
//
// Each slot is a triple buffer: the reader holds one frame, the writer fills another, and the third
// holds the newest complete frame between them. A write fills its own buffer and swaps it into the
// middle; the reader swaps the middle out only when it is newer. Neither side ever waits for the
// other and nothing is allocated or reference-counted per packet or per tick, so the worker's read
// of a frame costs one atomic exchange per changed slot and tick. Writers (port receiver threads; only
// ever one per source in practice) are serialised among themselves by a mutex the reader never
// takes. Stamps are 64-bit atomics, priorities and flags single bytes.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "model/graph.hpp"
#include "proto/sacn.hpp"

namespace plivon {

class SourceCells {
public:
    explicit SourceCells(std::uint32_t source);
    SourceCells(const SourceCells&) = delete;
    SourceCells& operator=(const SourceCells&) = delete;

    std::uint32_t source() const { return source_; }

    // ---- Writer side (port receiver threads) ----
    // Publishes a copy of the frame, then the stamp (0 is stored as 1). Slot 32 or above: ignored.
    void write_full(unsigned slot, const Frame& frame, std::uint64_t now_ms);
    // Refreshes the stamp only (a sign of life that changed no channel).
    void touch(unsigned slot, std::uint64_t now_ms);
    // The newest frame a writer published to the slot (zeros before the first, or for slot 32 or
    // above), for writers that change a few channels of it.
    Frame newest_written(unsigned slot) const;

    // ---- Reader side (one thread: the worker) ----
    // Takes the newest frame and stamp of every slot. The stamp is read first, so the frame taken is
    // never older than the packet that set it.
    void take_newest();
    // The frame taken by the last take_newest(); it stays as it is until the next one. Zeros for
    // slot 32 or above.
    const Frame& frame(unsigned slot) const {
        static constexpr Frame kZero{};
        return slot < NU ? slots_[slot].buffers[slots_[slot].front] : kZero;
    }
    // The stamp read by the last take_newest(); 0 = never written.
    std::uint64_t taken_stamp(unsigned slot) const { return slot < NU ? slots_[slot].taken_stamp : 0; }

    // ---- Any thread ----
    // 0 = never written; 0 for slot 32 or above.
    std::uint64_t stamp(unsigned slot) const;
    // sACN priority of the latest data packet, at most 200; 100 until one arrives.
    std::uint8_t priority(unsigned slot) const;
    void set_priority(unsigned slot, std::uint8_t priority);
    // The sender announced the end of the stream and no data has come since.
    bool terminated(unsigned slot) const;
    void set_terminated(unsigned slot, bool on);

private:
    static constexpr std::uint8_t kIndex = 0x03;
    static constexpr std::uint8_t kNewer = 0x80;  // set on the middle index by a write, cleared by the take

    struct Slot {
        std::array<Frame, 3> buffers{};
        std::atomic<std::uint8_t> middle{1};  // the buffer between writer and reader, | kNewer
        std::uint8_t back = 2;                // writer side, under the write mutex
        std::uint8_t newest = 0;              // writer side: the last one published (never written while it is)
        std::uint8_t front = 0;               // reader side
        std::uint64_t taken_stamp = 0;        // reader side
        std::atomic<std::uint64_t> stamp{0};
        std::atomic<std::uint8_t> priority{100};
        std::atomic<bool> terminated{false};
    };

    std::uint32_t source_;
    std::array<Slot, NU> slots_;
    mutable std::mutex write_;
};

// Shared by every capture; the worker reads it for the statistics.
struct InputStats {
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> last_ms{0};  // 0 = nothing counted yet; a time of 0 is stored as 1
    // The engine's own datagrams come back to its receivers; they are counted here, never above.
    std::atomic<std::uint64_t> looped{0};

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
