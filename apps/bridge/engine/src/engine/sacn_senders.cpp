#include "engine/sacn_senders.hpp"

#include <algorithm>
#include <cstring>

namespace plivon {

namespace {

constexpr std::uint8_t kMaxPriority = 200;

// E1.31 receivers discard a packet that is not ahead of the sender's last one, unless it is so far
// behind (20 or more) that the sender must have started again.
bool out_of_sequence(std::uint8_t last, std::uint8_t next) {
    const auto diff = static_cast<std::int8_t>(static_cast<std::uint8_t>(next - last));
    return diff <= 0 && diff > -20;
}

bool gone(std::uint64_t since_ms, std::uint64_t now_ms) { return now_ms - since_ms >= kSacnLossMs; }

// Every packet looks its sender up by CID: compared as two words, without a library call.
bool same_cid(const Cid& a, const Cid& b) {
    std::uint64_t x[2], y[2];
    std::memcpy(x, a.data(), sizeof x);
    std::memcpy(y, b.data(), sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

}  // namespace

bool SacnUniverse::expire(std::uint64_t now_ms) {
    // Runs for every packet and nearly always finds nobody leaving: one pass decides whether the
    // roster must be compacted at all.
    const auto leaving = [&](const SacnSender& s) { return s.data_ms != 0 ? gone(s.data_ms, now_ms) : s.levels_ms == 0; };
    bool changed = false;
    bool any_leaving = false;
    for (SacnSender& s : senders_) {
        if (s.levels_ms != 0 && gone(s.levels_ms, now_ms)) {
            s.levels_ms = 0;
            changed = true;
        }
        any_leaving = any_leaving || leaving(s);
    }
    if (any_leaving) std::erase_if(senders_, leaving);
    return changed || any_leaving;
}

SacnUniverse::Outcome SacnUniverse::receive(const E131Packet& packet, std::uint64_t receive_ms) {
    // 0 means "none" in a sender's times.
    const std::uint64_t now_ms = std::max<std::uint64_t>(receive_ms, 1);
    const bool roster_changed = expire(now_ms);
    auto it = std::find_if(senders_.begin(), senders_.end(), [&](const SacnSender& s) { return same_cid(s.cid, packet.cid); });
    // Whatever this packet does, senders that left change the output.
    const auto unchanged_unless_expired = [&] { return roster_changed ? settle() : Outcome::dropped; };

    if (it != senders_.end() && out_of_sequence(it->sequence, packet.sequence)) return unchanged_unless_expired();
    if (packet.terminated) {
        if (it != senders_.end()) senders_.erase(it);
        return settle();
    }
    bool was_top = false;
    bool newcomer = false;
    if (it == senders_.end()) {
        if (senders_.size() >= kSendersPerUniverse) return unchanged_unless_expired();
        // Room for the most it will ever hold, so the receive path allocates once per universe.
        if (senders_.capacity() == 0) senders_.reserve(kSendersPerUniverse);
        it = senders_.insert(senders_.end(), SacnSender{packet.cid});
        newcomer = true;
    } else {
        was_top = it->data_ms != 0 && it->priority >= top_;
        newcomer = it->data_ms == 0 && packet.start_code == kStartCodeDmx;  // its first data
    }
    it->sequence = packet.sequence;

    if (packet.start_code == kStartCodePriority) {
        it->levels_ms = now_ms;
        for (std::size_t c = 0; c < it->levels.size(); ++c) it->levels[c] = std::min(packet.data[c], kMaxPriority);
    } else {
        it->data = packet.data;
        it->priority = std::min(packet.priority, kMaxPriority);
        it->data_ms = now_ms;
    }
    // Per-address priorities alone publish nothing until some sender has data.
    if (packet.start_code != kStartCodeDmx && !has_data()) return Outcome::kept;

    // A sender below the winning priority changes nothing while no per-address priorities are in
    // play and nobody came or went: the usual backup console costs no merge.
    const bool below = it->levels_ms == 0 && it->priority < top_ && !was_top;
    if (!roster_changed && !newcomer && !any_levels_ && below) return Outcome::kept;
    return settle();
}

bool SacnUniverse::has_data() const {
    return std::any_of(senders_.begin(), senders_.end(), [](const SacnSender& s) { return s.data_ms != 0; });
}

SacnUniverse::Outcome SacnUniverse::settle() {
    if (!has_data()) return Outcome::ended;
    merge();
    return Outcome::published;
}

void SacnUniverse::merge() {
    any_levels_ = std::any_of(senders_.begin(), senders_.end(),
                              [](const SacnSender& s) { return s.data_ms != 0 && s.levels_ms != 0; });
    if (!any_levels_) {
        // One priority per sender: the highest wins, ties merge channel by channel.
        top_ = 0;
        for (const SacnSender& s : senders_)
            if (s.data_ms != 0) top_ = std::max(top_, s.priority);
        constexpr std::size_t kNone = ~std::size_t{0};
        std::size_t first = kNone;
        alone_ = kNone;
        for (std::size_t i = 0; i < senders_.size(); ++i) {
            const SacnSender& s = senders_[i];
            if (s.data_ms == 0 || s.priority != top_) continue;
            if (first == kNone) {
                first = alone_ = i;
                continue;
            }
            if (alone_ != kNone) {
                merged_ = senders_[first].data;
                alone_ = kNone;
            }
            for (std::size_t c = 0; c < merged_.size(); ++c) merged_[c] = std::max(merged_[c], s.data[c]);
        }
        return;
    }
    // Slot by slot: a sender's per-address priority where it sends them (0: not driven by it),
    // its packet priority where it does not. A slot nobody drives is 0.
    int top = -1;
    for (std::size_t c = 0; c < merged_.size(); ++c) {
        int best = -1;
        std::uint8_t value = 0;
        for (const SacnSender& s : senders_) {
            if (s.data_ms == 0) continue;
            const int p = s.levels_ms != 0 ? s.levels[c] : s.priority;
            if (s.levels_ms != 0 && p == 0) continue;
            if (p > best) {
                best = p;
                value = s.data[c];
            } else if (p == best) {
                value = std::max(value, s.data[c]);
            }
        }
        merged_[c] = value;
        top = std::max(top, best);
    }
    alone_ = ~std::size_t{0};
    top_ = static_cast<std::uint8_t>(std::max(top, 0));
}

}  // namespace plivon
