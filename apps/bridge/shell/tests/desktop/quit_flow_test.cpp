// The quit flow's states: one confirmation at a time, "Cancel" back to running, "Quit" allowed and
// the engine shut down before the exit, close and exit requests, and the stateless form before
// start-up.
#include "desktop/quit_flow.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

namespace plivon::desktop {
namespace {

using plivon::testing::FakeEngine;

// Records each question and exit code instead of acting on it. The reply is held until the test
// calls answer(), so a test can look at the state while the question is still open.
class ScriptedUi final : public QuitUi {
public:
    void ask_quit(const std::string& message, std::function<void(bool)> answer) override {
        asked.push_back(message);
        pending = std::move(answer);
    }
    void exit(int code) override { exits.push_back(code); }

    void answer(bool quit) {
        // The callback is taken out and the slot cleared before the call, so a question asked from
        // within the callback is kept. Calling this with no question open throws
        // std::bad_function_call.
        auto a = std::move(pending);
        pending = nullptr;
        a(quit);
    }

    std::vector<std::string> asked;
    std::function<void(bool)> pending;
    std::vector<int> exits;
};

class QuitFlowTest : public ::testing::Test {
protected:
    // Members are built in declaration order before this body runs: engine has to precede app, and
    // ui has to precede flow.
    QuitFlowTest() : app(std::make_shared<AppState>("/nonexistent/config.json", engine, RoutingGraph{})) {
        flow.set_app(app);
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<AppState> app;
    ScriptedUi ui;
    QuitFlow flow{ui};
};

TEST(QuitMessage, OneTextForEachStateOfChangesAndOutput) {
    struct Case {
        bool dirty, running;
        const char* text;
    };
    for (const Case& c : {
             Case{false, false, "Quit Plivon?"},
             Case{false, true, "Plivon is running and sending DMX output. Quit and stop output?"},
             Case{true, false, "You have unsaved changes. Quit Plivon without saving them?"},
             Case{true, true, "You have unsaved changes and Plivon is sending DMX output. Quit without saving and stop output?"},
         }) {
        EXPECT_EQ(quit_message(c.dirty, c.running), c.text) << c.dirty << c.running;
    }
    EXPECT_EQ(quit_message(true, true).size(), 95u);
}

TEST_F(QuitFlowTest, AskWithTheTextOfTheMomentAndSwallowFurtherTriggersWhileAsking) {
    app->dirty = true;
    engine->running_flag = true;
    flow.confirm_quit();
    flow.confirm_quit();
    // False tells the caller to keep the window open. Together with the two calls above and the
    // exit request below, four triggers lead to one question.
    EXPECT_FALSE(flow.close_requested());
    flow.exit_requested(std::nullopt);
    EXPECT_EQ(ui.asked, std::vector<std::string>{quit_message(true, true)});
    EXPECT_TRUE(app->quit_prompt_open);
    EXPECT_TRUE(ui.exits.empty());
}

TEST_F(QuitFlowTest, CancelReturnsToRunningAndTheNextTriggerAsksAgain) {
    flow.confirm_quit();
    ui.answer(false);
    EXPECT_FALSE(app->quit_prompt_open);
    EXPECT_FALSE(app->quit_allowed);
    EXPECT_FALSE(engine->was_shut_down());
    EXPECT_TRUE(ui.exits.empty());

    // This trigger asks again only because the cancel cleared quit_prompt_open; otherwise it would
    // be swallowed and the count would stay at 1.
    EXPECT_FALSE(flow.close_requested());
    EXPECT_EQ(ui.asked.size(), 2u);
}

TEST_F(QuitFlowTest, QuitAllowsShutsTheEngineDownThenExitsWithZero) {
    engine->running_flag = true;
    EXPECT_FALSE(flow.close_requested());
    ui.answer(true);
    EXPECT_TRUE(app->quit_allowed);
    EXPECT_FALSE(app->quit_prompt_open);
    EXPECT_TRUE(engine->was_shut_down());
    EXPECT_EQ(ui.exits, std::vector<int>{0});
}

TEST_F(QuitFlowTest, OnceAllowedWindowsCloseAndExitsProceedWithoutAsking) {
    app->quit_allowed = true;
    EXPECT_TRUE(flow.close_requested());
    // Allowing the close does not end the engine; the exit request that follows does.
    EXPECT_FALSE(engine->was_shut_down());
    flow.exit_requested(std::nullopt);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_TRUE(engine->was_shut_down());
    EXPECT_EQ(ui.exits, std::vector<int>{0});
}

TEST_F(QuitFlowTest, ExitRequestsAreStoppedForAConfirmation) {
    // The requested code 3 must not reach the ui before an answer, and Cancel drops the request.
    flow.exit_requested(3);
    EXPECT_EQ(ui.asked.size(), 1u);
    ui.answer(false);
    EXPECT_TRUE(ui.exits.empty());
    EXPECT_FALSE(engine->was_shut_down());
}

// No set_app call is made, so there is no state to read flags from and no engine to shut down.
TEST(QuitFlowBeforeStartUp, AsksThePlainQuestionAndExitsDirectly) {
    ScriptedUi ui;
    QuitFlow flow(ui);
    EXPECT_FALSE(flow.close_requested());
    EXPECT_EQ(ui.asked, std::vector<std::string>{"Quit Plivon?"});
    ui.answer(true);
    EXPECT_EQ(ui.exits, std::vector<int>{0});

    flow.confirm_quit();
    ui.answer(false);
    // The single 0 is left from the first round; Cancel added no second exit.
    EXPECT_EQ(ui.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace plivon::desktop
