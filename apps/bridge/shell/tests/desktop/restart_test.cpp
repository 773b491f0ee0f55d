// A restart shuts the engine down before the process is replaced; when the replacement is refused
// the application goes on with its output as it was, and the reason reaches whoever asked.
#include "desktop/restart.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

namespace plivon::desktop {
namespace {

using plivon::testing::FakeEngine;

class RestartTest : public ::testing::Test {
protected:
    RestartTest() {
        RoutingGraph g = empty_graph();
        g.master.level = 42;
        app = std::make_shared<AppState>("/nonexistent/config.json", engine, g);
        resumed_events = engine->start(g);
    }

    // Every engine spawned, the first one at start-up.
    std::vector<std::shared_ptr<FakeEngine>> spawned;
    std::shared_ptr<RestartableEngine> engine = std::make_shared<RestartableEngine>([this](RoutingGraph graph) {
        auto e = std::make_shared<FakeEngine>();
        e->send(make_set_graph(std::move(graph)));
        spawned.push_back(e);
        return SpawnedEngine{e, std::move(e->receiver)};
    });
    std::shared_ptr<AppState> app;
    Receiver<EngineEvent> resumed_events;
    int resumed = 0;

    Error restart_refused(const std::string& why) {
        return restart_in_place(
            *app, *engine,
            [&] {
                // The process would be replaced here: by then the engine has ended.
                EXPECT_TRUE(spawned.back()->was_shut_down());
                return why;
            },
            [&](Receiver<EngineEvent> events) {
                ++resumed;
                resumed_events = std::move(events);
            });
    }
};

TEST_F(RestartTest, ARefusedExecStartsTheEngineAgainAsItWasAndReportsWhy) {
    engine->send(command::Start{});
    engine->send(command::SetBlackout{true});
    engine->send(command::SetRouteDmx{{1, 2}});
    engine->send(command::SetRouteDmx{{3}});
    engine->send(command::SetDmxSubscribe{true, std::nullopt});
    app->quit_allowed = true;  // the view allowed the quit for the restart's sake

    const Error why = restart_refused("cannot restart /proc/self/exe: Permission denied");
    EXPECT_EQ(why.message, "cannot restart /proc/self/exe: Permission denied");
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(engine->running());
    EXPECT_FALSE(app->quit_allowed);

    auto again = spawned.back();
    EXPECT_FALSE(again->was_shut_down());
    ASSERT_EQ(again->graphs_sent().size(), 1u);
    EXPECT_EQ(again->graphs_sent()[0], app->graph());
    const auto commands = again->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(std::holds_alternative<command::Start>(commands.back()));
    bool blackout = false, dmx = false;
    std::vector<std::uint32_t> routes;
    for (const Command& c : commands) {
        if (auto* b = std::get_if<command::SetBlackout>(&c)) blackout = b->on;
        if (auto* d = std::get_if<command::SetDmxSubscribe>(&c)) dmx = d->on;
        if (auto* r = std::get_if<command::SetRouteDmx>(&c)) routes = r->ids;
    }
    EXPECT_TRUE(blackout);
    EXPECT_TRUE(dmx);
    EXPECT_EQ(routes, std::vector<std::uint32_t>{3});

    // Commands reach the new engine, and a later shutdown (a quit) ends it.
    engine->send(command::Stop{});
    EXPECT_FALSE(engine->running());
    engine->shutdown();
    EXPECT_TRUE(again->was_shut_down());
}

TEST_F(RestartTest, AStoppedEngineComesBackStopped) {
    restart_refused("cannot restart: No such file or directory");
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(spawned.back()->count_starts(), 0u);
}

// A second shutdown (the engine already down for the restart) must not forget that output ran.
TEST_F(RestartTest, RunningIsRememberedFromTheFirstShutdownOnly) {
    engine->send(command::Start{});
    engine->shutdown();
    engine->shutdown();
    engine->start(app->graph());
    EXPECT_TRUE(engine->running());
}

}  // namespace
}  // namespace plivon::desktop
