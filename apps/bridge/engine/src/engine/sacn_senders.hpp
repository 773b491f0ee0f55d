#pragma once
// The senders of one sACN universe and the frame they add up to, as an E1.31 receiver arbitrates
// them: senders are told apart by CID; the highest priority present wins and senders tied at it
// are merged highest-takes-precedence; a sender leaves on its stream-terminated packet or 2.5 s
// after its last data, and the others take over at once. A sender that also sends per-address
// priorities (start code 0xDD) competes slot by slot with them, a slot at priority 0 being one it
// does not drive. Owned by one receiving thread; nothing here is shared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/graph.hpp"
#include "proto/sacn.hpp"

namespace plivon {

// A universe keeps at most this many senders; the packets of further CIDs are dropped until one
// leaves, so a flood of identities cannot grow memory (about 1 KiB per sender).
inline constexpr std::size_t kSendersPerUniverse = 8;
// A sender whose last data is this old is gone (the E1.31 data-loss time); also how long its
// per-address priorities hold without a new 0xDD packet.
inline constexpr std::uint64_t kSacnLossMs = 2500;

struct SacnSender {
    Cid cid{};
    std::uint8_t sequence = 0;   // of its latest packet taken
    std::uint8_t priority = 0;   // of its latest data, at most 200
    std::uint64_t data_ms = 0;   // time of its latest data; 0: none yet (per-address priorities only)
    std::uint64_t levels_ms = 0; // time of its latest per-address priorities; 0: it sends none
    Frame data{};
    Frame levels{};              // per-address priorities, each at most 200
};

class SacnUniverse {
public:
    enum class Outcome {
        dropped,    // out of sequence, or a newcomer while the table is full: nothing changes
        kept,       // taken, but the universe's frame and priority are what they were
        published,  // frame() and priority() hold the universe's new output
        ended,      // its last sender left: no sender drives the universe any more
    };

    // One accepted packet of this universe received at now_ms (the receiving thread's clock,
    // never going back).
    Outcome receive(const E131Packet& packet, std::uint64_t now_ms);

    // The arbitrated frame and the priority it won at (after `published`).
    const Frame& frame() const { return alone_ < senders_.size() ? senders_[alone_].data : merged_; }
    std::uint8_t priority() const { return top_; }
    std::size_t senders() const { return senders_.size(); }

private:
    // Drops senders whose data (or, when they sent none, whose priorities) stopped 2.5 s ago and
    // per-address priorities that stopped as long ago; true when that changed anything.
    bool expire(std::uint64_t now_ms);
    bool has_data() const;
    // The output after the roster or a sender changed: `ended` when no sender has data left.
    Outcome settle();
    void merge();

    std::vector<SacnSender> senders_;  // at most kSendersPerUniverse
    Frame merged_{};
    std::size_t alone_ = 0;  // the one sender whose frame is the output as it is; else merged_ is
    std::uint8_t top_ = 0;
    bool any_levels_ = false;  // some sender's per-address priorities are in force
};

// The senders of each local slot of one source.
using SacnSlots = std::array<SacnUniverse, NU>;

}  // namespace plivon
