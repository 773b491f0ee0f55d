// Universe discovery and synchronization packets come from anyone on the show network: parsing
// must never read out of bounds, what it accepts must be as long as its fields say, and it must
// survive a rebuild unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "proto/sacn_discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    if (const auto page = plivon::parse_sacn_discovery(in)) {
        if (size != plivon::kDiscoveryHeaderSize + 2 * page->universes.size() || page->page > page->last_page ||
            page->universes.size() > plivon::kUniversesPerPage || page->source_name.size() > 64)
            __builtin_trap();
        std::vector<std::uint16_t> sorted = page->universes;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const auto pages = plivon::build_sacn_discovery(page->cid, page->source_name, page->universes);
        if (pages.size() != 1) __builtin_trap();
        const auto again = plivon::parse_sacn_discovery(pages[0]);
        if (!again || again->cid != page->cid || again->universes != sorted || again->page != 0 || again->last_page != 0)
            __builtin_trap();
        if (page->source_name.size() < 64 && again->source_name != page->source_name) __builtin_trap();
    }
    if (const auto sync = plivon::parse_sacn_sync(in)) {
        if (size != plivon::kSyncSize) __builtin_trap();
        const auto again = plivon::parse_sacn_sync(plivon::build_sacn_sync(sync->cid, sync->sequence, sync->sync_address));
        if (!again || again->cid != sync->cid || again->sequence != sync->sequence ||
            again->sync_address != sync->sync_address)
            __builtin_trap();
    }
    return 0;
}
