// The installation's settings: where they are found, what they may hold, and that a broken file
// is a clear error which never shows the token.
#include <gtest/gtest.h>

#include "update/settings.hpp"
#include "update_test_support.hpp"

namespace plivon::testing {
namespace {

// Checks how the update settings are found and validated. Two tests put real files into the
// temporary XDG folders and call update::load_settings, which looks at the files again on each
// call, so one test can add files step by step. The table test gives text straight to
// update::parse_settings with a made-up path, so it needs no folders. Errors are matched by prefix
// and fragment, which leaves the rest of the wording free.
const std::string kKey = SigningKey().public_base64();
const std::string kDigest(64, 'a');

TEST(Settings, UserFileFirstThenTheInstallationWideOneAndNoneIsEmpty) {
    XdgHomes homes;
    auto none = update::load_settings();
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->endpoint || none->public_key || none->token || none->panel_digest);

    spit(homes.system_settings(), R"({"update_endpoint":"https://example.org/etc.json","panel_digest":")" + kDigest +
                                      "\"}");
    auto system = update::load_settings();
    ASSERT_TRUE(system) << system.error();
    EXPECT_EQ(system->endpoint, "https://example.org/etc.json");
    EXPECT_EQ(system->panel_digest, kDigest);

    // The installation-wide file stays in place, so this load has both to choose from. The unknown
    // key `other` must not make the file invalid.
    spit(homes.user_settings(), R"({"update_endpoint":"http://127.0.0.1:1/u.json","update_public_key":")" + kKey +
                                    R"(","update_token":"t0ken","other":[1,2]})");
    auto user = update::load_settings();
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(user->endpoint, "http://127.0.0.1:1/u.json");
    EXPECT_TRUE(user->public_key);
    EXPECT_EQ(user->token, "t0ken");
    // The other file still holds kDigest, so an empty value here shows that the user file replaces
    // it whole, not key by key.
    EXPECT_EQ(user->panel_digest, std::nullopt) << "files are not merged";
}

TEST(Settings, MalformedValuesAreNamedButNeverQuoted) {
    const std::string secret = "s3cr3t-token";
    struct Row {
        std::string text;
        const char* message;
    };
    // The first two rows break the syntax just after or inside the token, where a parser's message
    // could easily quote it. In the row with `\r\n` the raw string keeps the backslashes, so JSON
    // decoding is what turns them into a real line break.
    const Row rows[] = {
        {R"({"update_token": ")" + secret + R"(" "x": 1})", "not valid JSON (at byte"},
        {R"({"update_token": ")" + secret, "not valid JSON"},
        {"[1]", "expected a JSON object"},
        {R"({"update_token": 5})", "`update_token` must be a string"},
        {R"({"update_token": ")" + secret + R"(\r\nX-Evil: 1"})", "`update_token` must be one line"},
        {R"({"update_endpoint": "ftp://example.org/x.json"})", "`update_endpoint` must be an http:// or https://"},
        {R"({"update_public_key": "c2hvcnQ="})", "`update_public_key` must be the base64 text of a 32-byte"},
        {R"({"update_public_key": "not base64!"})", "`update_public_key` must be the base64"},
        {R"({"panel_digest": ")" + std::string(64, 'A') + R"("})", "`panel_digest` must be 64 lower-case"},
        {R"({"panel_digest": "abc"})", "`panel_digest` must be 64 lower-case"},
    };
    for (const Row& r : rows) {
        auto s = update::parse_settings(r.text, "/x/settings.json");
        ASSERT_FALSE(s) << r.text;
        // rfind with position 0 can match at the start and nowhere else, so this is a starts-with
        // test.
        EXPECT_EQ(s.error().rfind("update settings /x/settings.json: ", 0), 0u) << s.error();
        EXPECT_NE(s.error().find(r.message), std::string::npos) << s.error();
        EXPECT_EQ(s.error().find(secret), std::string::npos) << s.error();
    }
}

TEST(Settings, UnreadableFileIsAnErrorNamingIt) {
    XdgHomes homes;
    fs::create_directories(homes.user_settings());  // a folder where the file should be
    auto s = update::load_settings();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("update settings " + homes.user_settings().string() + ": ", 0), 0u) << s.error();
}

}  // namespace
}  // namespace plivon::testing
