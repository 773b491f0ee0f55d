// Pictures of the moment go only to the pages that listen to them; a page that has named nothing
// gets them all, and every other event goes to every page whatever it named.
#include "desktop/event_audience.hpp"

#include <gtest/gtest.h>

#include "desktop/page_commands.hpp"

namespace plivon::desktop {
namespace {

TEST(EventAudience, APictureGoesToThePagesThatListenToItAndToPagesThatNamedNothing) {
    EventAudience audience;
    // The variables serve as identities: their addresses stand for pages and their values are
    // never used. missing_view never calls listen, which makes it the page that has named nothing.
    int main_page = 0, debugger = 0, missing_view = 0;
    audience.listen(&main_page, {"graph:changed", "route:levels", "route:frames"});
    audience.listen(&debugger, {"bridge:dmx", "bridge:universes"});
    struct Case {
        const void* view;
        const char* name;
        bool wanted;
    };
    // Each naming page is asked about its own pictures and the other's, so a list shared between
    // pages would fail.
    for (const Case& c : {Case{&main_page, "route:levels", true}, Case{&main_page, "bridge:dmx", false},
                          Case{&debugger, "bridge:dmx", true}, Case{&debugger, "route:levels", false},
                          Case{&debugger, "route:frames", false}, Case{&missing_view, "bridge:dmx", true},
                          Case{&missing_view, "route:levels", true}})
        EXPECT_EQ(audience.wants_picture(c.view, c.name), c.wanted)
            << (c.view == &main_page ? "main" : c.view == &debugger ? "debugger" : "missing view") << " " << c.name;
}

TEST(EventAudience, NamingAgainReplacesAndANewDocumentStartsOver) {
    EventAudience audience;
    int page = 0;
    audience.listen(&page, {"bridge:dmx"});
    // Replaces the earlier list instead of adding to it, so bridge:dmx is no longer wanted.
    audience.listen(&page, {"route:levels"});
    EXPECT_FALSE(audience.wants_picture(&page, "bridge:dmx"));
    EXPECT_TRUE(audience.wants_picture(&page, "route:levels"));
    // An empty list is not the same as no list: this page gets no pictures, while one that never
    // named anything gets them all.
    audience.listen(&page, {});  // a page that stopped listening to everything
    EXPECT_FALSE(audience.wants_picture(&page, "route:levels"));
    // Drops the record altogether, which puts the page back in the state of one that has named
    // nothing, so pictures flow again until it names its events.
    audience.forget(&page);
    EXPECT_TRUE(audience.wants_picture(&page, "bridge:dmx"));
}

TEST(ListenedEvents, ReadsTheNamesOrSaysWhatIsWrong) {
    const auto names = listened_events(R"({"events":["bridge:dmx","graph:changed"]})");
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(names.value(), (std::vector<std::string>{"bridge:dmx", "graph:changed"}));
    // An empty array is valid input and must come back as an empty list, not as an error, because
    // listen treats it as a choice of its own.
    ASSERT_TRUE(listened_events(R"({"events":[]})"));
    EXPECT_TRUE(listened_events(R"({"events":[]})").value().empty());
    struct Case {
        const char* args;
        const char* error;
    };
    // The rows go from a missing key through a value of the wrong type and an element of the wrong
    // type to arguments that are not an object. In the last case the message names no key, since
    // there is none to blame.
    for (const Case& c : {
             Case{"{}", "invalid args `events` for command `listen_events`: missing required key events"},
             Case{R"({"events":"bridge:dmx"})", "invalid args `events` for command `listen_events`: invalid type: "},
             Case{R"({"events":[1]})", "invalid args `events` for command `listen_events`: invalid type: "},
             Case{"[]", "invalid args for command `listen_events`: invalid type: "},
         }) {
        const auto got = listened_events(c.args);
        ASSERT_FALSE(got) << c.args;
        // Compares the beginning only, which leaves the details after "invalid type: " free to
        // change.
        EXPECT_TRUE(got.error().starts_with(c.error)) << c.args << ": " << got.error();
    }
}

}  // namespace
}  // namespace plivon::desktop
