#pragma once
// Which pictures of the moment each page listens to. A frame or a DMX block no page shows is not
// worth its trip: the main window has no use for the debugger's 22 KB block 25 times a second, nor
// the debugger for every route's levels. A page names the events it listens to; until it has, it
// gets every one, as a page that names none (the page shown when the view is missing) always does.
// Only pictures are held back this way: every other event goes to every page, because it says
// something of its own that a page whose naming is still on its way must not miss, and it is rare.
// Main thread only, like the pages' commands and the delivery that read it.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plivon::desktop {

class EventAudience {
public:
    // The page in `view` listens to exactly these events from now on.
    void listen(const void* view, std::vector<std::string> names);
    // A new document in the view, or the view gone: it has named nothing yet.
    void forget(const void* view);
    // Whether the picture `name` goes to `view`.
    bool wants_picture(const void* view, std::string_view name) const;

private:
    std::map<const void*, std::set<std::string, std::less<>>> named_;
};

}  // namespace plivon::desktop
