// plivon interfaces, run as the real executable: the machine's IPv4 interfaces one per line or as
// JSON, in the order the interface pickers use, loopback last.
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "proto/net.hpp"
#include "shell_test_support.hpp"

namespace {

using plivon::testing::Outcome;
using plivon::testing::run_command;

// The command goes through a shell. The program path is quoted so that spaces in it survive, while
// args is left bare so that a test can add a redirection.
Outcome plivon(const std::string& args) {
    return run_command(std::string("'") + PLIVON_EXE + "' " + args);
}

// getline drops the line ends, and a closing newline does not add an empty last entry, so the size
// is the number of printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(CliInterfaces, OneLinePerInterfaceLoopbackLast) {
    const Outcome r = plivon("interfaces");
    ASSERT_EQ(r.status, 0);
    // The expected list depends on the machine, so the test reads the interfaces itself and sorts
    // them with the shared ordering function. An interface changing between the run and this read
    // would make the two differ.
    const auto entries = plivon::read_address_entries();
    const auto listed = plivon::order_interfaces(entries);
    const auto printed = lines(r.out);
    ASSERT_EQ(printed.size(), listed.size()) << r.out;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::istringstream words(printed[i]);
        std::string name, address, broadcast_word, broadcast, mark;
        // Reading a missing fifth word leaves mark empty, which is what a line without the
        // loopback mark must give.
        words >> name >> address >> broadcast_word >> broadcast >> mark;
        EXPECT_EQ(name, listed[i].name);
        EXPECT_EQ(address, listed[i].ipv4.value_or(""));
        EXPECT_EQ(broadcast_word, "broadcast") << printed[i];
        EXPECT_EQ(broadcast, plivon::iface_address(entries, name)->broadcast.to_string()) << printed[i];
        EXPECT_EQ(mark, listed[i].loopback ? "loopback" : "") << printed[i];
    }
    ASSERT_FALSE(printed.empty());
    // rfind from position 0 is a prefix test. The space keeps a longer name that starts with lo
    // from matching.
    EXPECT_EQ(printed.back().rfind("lo ", 0), 0u) << printed.back();
    EXPECT_NE(printed.back().find("127.0.0.1"), std::string::npos);
}

TEST(CliInterfaces, JsonIsTheListTheUserInterfaceReceives) {
    const Outcome r = plivon("interfaces --json");
    ASSERT_EQ(r.status, 0);
    // ordered_json keeps the keys in printed order, so the comparison below checks their order
    // too; the default json type would sort them.
    const auto json = nlohmann::ordered_json::parse(r.out);
    ASSERT_TRUE(json.is_array());
    ASSERT_FALSE(json.empty());
    for (const auto& entry : json) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : entry.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "ipv4", "up", "loopback"}));
        EXPECT_TRUE(entry["ipv4"].is_string());
        EXPECT_EQ(entry["up"], true);
    }
    EXPECT_EQ(json.back()["name"], "lo");
    EXPECT_EQ(json.back()["ipv4"], "127.0.0.1");
    EXPECT_EQ(json.back()["loopback"], true);
    // Compact, on one line.
    EXPECT_EQ(lines(r.out).size(), 1u);
}

TEST(CliInterfaces, UnknownArgumentIsRefused) {
    // The shell joins stderr to stdout, so the error message can be looked for in r.out.
    const Outcome r = plivon("interfaces --yaml 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("unknown argument '--yaml'"), std::string::npos) << r.out;
}

}  // namespace
