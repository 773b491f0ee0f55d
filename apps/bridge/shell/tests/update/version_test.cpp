// Versions compare number by number and only plain dotted numbers name a version folder.
#include <gtest/gtest.h>

#include "update/version.hpp"

namespace plivon::update {
namespace {

TEST(Version, ComparesComponentsAsNumbers) {
    struct Row {
        const char* a;
        const char* b;
        int order;  // sign of a <=> b
    };
    // Text order would put "0.2.10" below "0.2.2"; here 10 > 2 decides. A missing component counts
    // as zero, so "1.0" equals "1.0.0".
    const Row rows[] = {
        {"0.10.0", "0.9.9", 1}, {"0.2.2", "0.2.10", -1}, {"1.0", "1.0.0", 0},  {"1.0.1", "1.0", 1},
        {"0.3.0", "0.2.2", 1},  {"2", "10", -1},         {"007.1", "7.1", 0},
    };
    for (const Row& r : rows) {
        // Both texts of a row must parse, since the results are dereferenced unchecked.
        const auto cmp = *parse_version(r.a) <=> *parse_version(r.b);
        // An ordering compares only with literal 0, so it is folded to -1, 0 or 1 to match the
        // row's int.
        const int got = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
        EXPECT_EQ(got, r.order) << r.a << " vs " << r.b;
    }
}

TEST(Version, RefusesAnythingButDottedNumbers) {
    // The last two are plain dotted numbers refused for size: ten digits in one component, and
    // nine components.
    for (const char* text : {"", ".", "1.", ".1", "1..2", "..", "1.0-beta", "v1.0", "1.0/..", "-1", " 1.0",
                             "1234567890", "1.2.3.4.5.6.7.8.9"}) {
        EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
    }
    EXPECT_EQ(parse_version("0.3.0")->text(), "0.3.0");
    EXPECT_EQ(current_version().text(), PLIVON_VERSION);
}

}  // namespace
}  // namespace plivon::update
