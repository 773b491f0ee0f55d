// plivon without a subcommand needs a display; without one it says what to run instead.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(NoDisplay, TheWindowRefusesWithExitCode2AndPointsAtHeadless) {
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent '") + PLIVON_EXE + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("plivon: cannot open a display"), std::string::npos) << out;
    EXPECT_NE(out.find("plivon --headless [PROJECT]"), std::string::npos) << out;
}

}  // namespace
