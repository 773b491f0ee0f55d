/*
 * Keeps one set of event names per view; the pointer is only a key and is not dereferenced.
 */
#include "desktop/event_audience.hpp"

namespace plivon::desktop {

void EventAudience::listen(const void* view, std::vector<std::string> names) {
    named_[view] = std::set<std::string, std::less<>>(std::make_move_iterator(names.begin()),
                                                       std::make_move_iterator(names.end()));
}

void EventAudience::forget(const void* view) { named_.erase(view); }

bool EventAudience::wants_picture(const void* view, std::string_view name) const {
    // No entry means every picture is wanted, while an entry with an empty set wants none.
    const auto it = named_.find(view);
    return it == named_.end() || it->second.contains(name);
}

}  // namespace plivon::desktop
