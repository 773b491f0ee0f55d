/*
 * Stores each sender's universe list page by page under its CID, and turns the pages into one
 * sorted list on request. take() replaces one page at a time and renews the sender's time, while
 * age() erases the silent ones. Every change to the pages also adjusts listed_, the running total
 * that the size limit is checked against.
 */
#include "engine/sacn_sender_table.hpp"

#include <algorithm>
#include <tuple>

namespace plivon {

namespace {

constexpr std::uint16_t kMaxDataUniverse = 63999;

// A sender last seen at 1000 is stale from 31000 on. A time before last_seen_ms counts as fresh;
// the unsigned subtraction would otherwise wrap to a huge age.
bool stale(std::uint64_t last_seen_ms, std::uint64_t now_ms) {
    return now_ms > last_seen_ms && now_ms - last_seen_ms >= SacnSenderTable::kTimeoutMs;
}

}  // namespace

std::size_t SacnSenderTable::count(const Sender& s) const {
    std::size_t n = 0;
    for (const auto& [number, universes] : s.pages) n += universes.size();
    return n;
}

void SacnSenderTable::forget_pages(Sender& s) {
    // Counted before the clear, since count() reads the pages.
    listed_ -= count(s);
    s.pages.clear();
}

bool SacnSenderTable::take(const SacnDiscoveryPage& page, Ipv4 address, const std::string& iface,
                           std::uint64_t now_ms) {
    auto it = senders_.find(page.cid);
    if (it == senders_.end()) {
        // Ageing runs here only when the table is full, to make room for the newcomer.
        if (senders_.size() >= kMaxSenders) age(now_ms);
        if (senders_.size() >= kMaxSenders) return false;
        it = senders_.emplace(page.cid, Sender{}).first;
    }
    Sender& s = it->second;
    // A list that now has another number of pages is a new list: pages of the old one would keep
    // universes the sender no longer sends.
    if (page.last_page != s.last_page) forget_pages(s);
    auto& held = s.pages[page.page];
    // The old page leaves the total before the limit is tested, so at a full 131072 a page of 512
    // can still be replaced by another of 512.
    listed_ -= held.size();
    held.clear();
    // A page that does not fit is left empty, yet the sender stays listed and its time is renewed.
    if (listed_ + page.universes.size() <= kMaxListed) {
        held = page.universes;
        listed_ += held.size();
    }
    s.name = page.source_name;
    s.address = address;
    s.iface = iface;
    s.last_page = page.last_page;
    s.last_seen_ms = now_ms;
    return true;
}

void SacnSenderTable::age(std::uint64_t now_ms) {
    for (auto it = senders_.begin(); it != senders_.end();) {
        if (stale(it->second.last_seen_ms, now_ms)) {
            forget_pages(it->second);
            it = senders_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<SacnSenderSeen> SacnSenderTable::list(std::uint64_t now_ms) const {
    std::vector<SacnSenderSeen> out;
    for (const auto& [cid, s] : senders_) {
        // Stale senders are skipped rather than erased, as this method is const.
        if (stale(s.last_seen_ms, now_ms)) continue;
        SacnSenderSeen seen{s.name, cid, s.address, s.iface, {}, s.last_seen_ms};
        for (const auto& [number, universes] : s.pages)
            for (std::uint16_t u : universes)
                if (u >= 1 && u <= kMaxDataUniverse) seen.universes.push_back(u);
        std::sort(seen.universes.begin(), seen.universes.end());
        seen.universes.erase(std::unique(seen.universes.begin(), seen.universes.end()), seen.universes.end());
        out.push_back(std::move(seen));
    }
    std::sort(out.begin(), out.end(), [](const SacnSenderSeen& a, const SacnSenderSeen& b) {
        return std::tie(a.name, a.cid) < std::tie(b.name, b.cid);
    });
    return out;
}

}  // namespace plivon
