// Bundles are judged whole before anything is written: only files, folders and links that stay
// inside the application folder pass.
#include <gtest/gtest.h>

#include "update/bundle.hpp"
#include "update/install.hpp"
#include "update_test_support.hpp"

namespace plivon::testing {
namespace {

using update::BundleEntry;
using update::read_bundle;

TEST(Bundle, ReadsTheApplicationTree) {
    const auto tar = make_tar(release_tree("0.3.0"));  // the entries' data are views into it
    auto entries = read_bundle(tar);
    ASSERT_TRUE(entries) << entries.error();
    std::vector<std::string> paths;
    for (const BundleEntry& e : *entries) paths.push_back(e.path);
    // Paths come in archive order, which the indexes below depend on. Folders such as share have
    // no entry of their own in this archive, and that is accepted.
    EXPECT_EQ(paths, (std::vector<std::string>{"bin", "bin/plivon", "share/plivon/ui/index.html",
                                               "share/plivon/ui/current", "lib/plivon/plivon-desktop.so"}));
    EXPECT_EQ((*entries)[1].data, version_program("0.3.0"));
    EXPECT_EQ((*entries)[1].mode, 0755u);
    // The link target is reported as written in the archive, not resolved against the link's
    // folder.
    EXPECT_EQ((*entries)[3].link, "index.html");
}

TEST(Bundle, ReadsLongNamesAsGnuTarWritesThem) {
    // The path is 23 + 120 + 3 = 146 characters long, more than the 100 bytes a header has for a
    // name.
    const std::string deep = "share/plivon/ui/assets/" + std::string(120, 'a') + ".js";
    auto tree = release_tree("0.3.0");
    // The full name travels as the data of an extra entry of type L, placed directly before the
    // file it belongs to. That file's own header holds just the first 100 characters, so a reader
    // ignoring the L entry would report a truncated path.
    tree.push_back({"././@LongLink", 'L', 0644, deep + '\0', ""});
    tree.push_back({deep.substr(0, 100), '0', 0644, "x", ""});
    const auto tar = make_tar(tree);
    auto entries = read_bundle(tar);
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(entries->back().path, deep);
}

// Releases are made with the system's tar; every format it writes by default or on request reads.
TEST(Bundle, ReadsWhatGnuTarWrites) {
    TempDir dir;
    // Longer than a header's 100-byte name field: a GNU long name, a pax path or a ustar prefix.
    const std::string deep = "share/plivon/ui/assets/" + std::string(90, 'b') + ".js";
    spit(dir.path() / "tree/bin/plivon", "#!/bin/sh\n");
    // The execute bit matters: a bundle without an executable bin/plivon is refused as a whole.
    fs::permissions(dir.path() / "tree/bin/plivon", fs::perms::owner_all);
    spit(dir.path() / "tree" / deep, "long");
    fs::create_symlink("assets", dir.path() / "tree/share/plivon/ui/static");
    // The long path has 23 + 90 + 3 = 116 characters. For ustar it still fits, because it can be
    // split at a slash into a prefix and the 93-character file name.
    for (const char* format : {"gnu", "posix", "ustar"}) {
        const fs::path out = dir.path() / (std::string(format) + ".tar");
        const std::string cmd = "tar -C " + (dir.path() / "tree").string() + " --format=" + format + " -cf " +
                                out.string() + " bin share";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The archive text needs a name of its own, since the entries refer to its bytes and are
        // read further down.
        const std::string tar = slurp(out);
        auto entries = read_bundle(tar);
        ASSERT_TRUE(entries) << format << ": " << entries.error();
        std::vector<std::string> paths;
        for (const BundleEntry& e : *entries) paths.push_back(e.path);
        // tar stores directory members in the order the file system returns them, so the list is
        // sorted to make the comparison stable.
        std::sort(paths.begin(), paths.end());
        // tar walks the two folders itself, so here every folder has an entry. It stores them with
        // a trailing slash, which the reported paths do not have.
        EXPECT_EQ(paths, (std::vector<std::string>{"bin", "bin/plivon", "share", "share/plivon", "share/plivon/ui",
                                                   "share/plivon/ui/assets", deep, "share/plivon/ui/static"}))
            << format;
    }
}

TEST(Bundle, RefusesEntriesThatLeaveTheFolderOrAreNotPlain) {
    struct Row {
        const char* what;
        TarItem item;
        const char* message;
    };
    // Links are judged from the folder they lie in: from share, the first step of ../../.. reaches
    // the root of the tree and the next one leaves it. In "link through a link" the text alone
    // would end at x inside the tree, four names down and four up. It is refused because current
    // is itself a link, so the steps up would start from wherever it leads.
    const Row rows[] = {
        {"absolute path", {"/etc/cron.d/x", '0', 0644, "x", ""}, "entry `/etc/cron.d/x` points outside"},
        {"parent folder", {"bin/../../x", '0', 0644, "x", ""}, "entry `bin/../../x` points outside"},
        {"parent at the start", {"../x", '0', 0644, "x", ""}, "entry `../x` points outside"},
        {"absolute link", {"share/passwd", '2', 0777, "", "/etc/passwd"}, "link `share/passwd` points outside"},
        {"link climbing out", {"share/up", '2', 0777, "", "../../.."}, "link `share/up` points outside"},
        {"link through a link", {"share/plivon/ui/esc", '2', 0777, "", "current/../../../../x"},
         "link `share/plivon/ui/esc` points outside"},
        {"entry below a link", {"share/plivon/ui/current/x", '0', 0644, "x", ""}, "lies below the link"},
        {"hard link", {"bin/other", '1', 0644, "", "/etc/shadow"}, "is a hard link"},
        {"device", {"dev/sda", '3', 0644, "", ""}, "is a device"},
        {"duplicate", {"./bin/plivon", '0', 0755, "#!/bin/sh\n", ""}, "entry `bin/plivon` appears twice"},
    };
    for (const Row& r : rows) {
        // Each bad item is added to a tree that passes on its own, so the refusal can be put down
        // to that item. The duplicate row also shows that a leading ./ is dropped before paths are
        // compared.
        auto tree = release_tree("0.3.0");
        tree.push_back(r.item);
        const auto tar = make_tar(tree);
        auto entries = read_bundle(tar);
        ASSERT_FALSE(entries) << r.what;
        EXPECT_NE(entries.error().find(r.message), std::string::npos) << r.what << ": " << entries.error();
        // The common prefix has to stand at the very start of the message.
        EXPECT_EQ(entries.error().rfind("bad update bundle: ", 0), 0u) << entries.error();
    }
}

// A name is cut at its first NUL when the entry is created: the part after it must not take part
// in the checks. Here a link made at "share/x" would lead two folders above the tree, and the
// file after it would be written through it.
TEST(Bundle, RefusesNulInPaxNames) {
    using namespace std::string_literals;
    struct Row {
        const char* what;
        std::string records;
        TarItem item;
    };
    // The s suffix keeps the bytes after the NUL, which a plain literal would lose on conversion.
    // Judged by its full text, share/x\0/y/z lies three folders deep and ../../.. would end at the
    // root of the tree, so the link would seem harmless. The name really created is share/x, one
    // folder deep.
    const Row rows[] = {
        {"path", pax_record("path", "share/x\0/y/z"s), {"share/x", '2', 0777, "", "../../.."}},
        {"linkpath", pax_record("linkpath", "current\0/../../../../x"s),
         {"share/plivon/ui/esc", '2', 0777, "", "current"}},
    };
    for (const Row& r : rows) {
        auto tree = release_tree("0.3.0");
        // A pax record applies to the entry that follows it, so it has to be added before the
        // item.
        tree.push_back({"./PaxHeaders/x", 'x', 0644, r.records, ""});
        tree.push_back(r.item);
        tree.push_back({"share/x/evil", '0', 0644, "planted", ""});
        const auto tar = make_tar(tree);
        auto entries = read_bundle(tar);
        ASSERT_FALSE(entries) << r.what;
        EXPECT_NE(entries.error().find("a pax `" + std::string(r.what) + "` holds a NUL byte"), std::string::npos)
            << entries.error();
    }
}

TEST(Bundle, RefusesDamagedArchivesAndTreesWithoutTheProgram) {
    const std::string good = make_tar(release_tree("0.3.0"));
    std::string flipped = good;
    flipped[10] ^= 0x20;  // inside the first header's name: its checksum no longer matches
    const std::vector<TarItem> no_exec{{"bin/plivon", '0', 0644, "#!/bin/sh\n", ""}};
    struct Row {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The first cut keeps two 512-byte headers and 100 bytes of the program's data. The second
    // removes exactly the two zero blocks that end an archive, so all files are complete and only
    // the end is missing. The 2048 letters make four full blocks, which means that row fails on
    // the header and not on the length.
    const Row rows[] = {
        {"cut inside a file", good.substr(0, 1024 + 100), "cut short"},
        {"cut before the end marker", good.substr(0, good.size() - 1024), "cut short"},
        {"damaged header", flipped, "damaged archive header at byte 0"},
        {"not tar at all", std::string(2048, 'x'), "damaged archive header"},
        {"empty", "", "cut short"},
        {"program not executable", make_tar(no_exec), "no executable bin/plivon"},
        {"no program", make_tar({{"share/x", '0', 0644, "x", ""}}), "no executable bin/plivon"},
    };
    for (const Row& r : rows) {
        auto entries = read_bundle(r.bytes);
        ASSERT_FALSE(entries) << r.what;
        EXPECT_NE(entries.error().find(r.message), std::string::npos) << r.what << ": " << entries.error();
    }
}

TEST(Bundle, InstallsCompleteTreesOnlyAndKeepsAnInstalledVersion) {
    TempDir dir;
    const fs::path versions = dir.path() / "versions";
    const auto v = *update::parse_version("0.3.0");
    ASSERT_TRUE(update::install_bundle(make_tar(release_tree("0.3.0")), v, versions));
    // The parent folders of share and lib had no entries in the archive, so installing has to
    // create them.
    EXPECT_EQ(tree_of(versions), (std::vector<std::string>{"0.3.0/", "0.3.0/bin/", "0.3.0/bin/plivon",
                                                           "0.3.0/lib/", "0.3.0/lib/plivon/",
                                                           "0.3.0/lib/plivon/plivon-desktop.so",
                                                           "0.3.0/share/", "0.3.0/share/plivon/",
                                                           "0.3.0/share/plivon/ui/",
                                                           "0.3.0/share/plivon/ui/current -> index.html",
                                                           "0.3.0/share/plivon/ui/index.html"}));
    EXPECT_EQ(fs::status(versions / "0.3.0/bin/plivon").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    // A second install of the same version, and a stale partial folder of another one.
    spit(versions / "0.4.0.partial/junk", "left by a crash");
    // The second bundle carries a different program under the same version. The call succeeds, yet
    // the program from the first install must still be there.
    ASSERT_TRUE(update::install_bundle(make_tar(release_tree("other")), v, versions));
    EXPECT_EQ(slurp(versions / "0.3.0/bin/plivon"), version_program("0.3.0"));
    ASSERT_TRUE(update::install_bundle(make_tar(release_tree("0.4.0")), *update::parse_version("0.4.0"), versions));
    // The stale folder must neither block the install nor leak its junk into the finished version.
    EXPECT_FALSE(fs::exists(versions / "0.4.0.partial"));
    EXPECT_EQ(update::newest_installed(versions, *update::parse_version("0.2.2")), versions / "0.4.0/bin/plivon");
    // Only versions strictly newer than the given one count, so 0.4.0 is not offered to a program
    // that already is 0.4.0.
    EXPECT_EQ(update::newest_installed(versions, *update::parse_version("0.4.0")), std::nullopt);
}

TEST(Bundle, NewestInstalledSkipsPartialAndBrokenFolders) {
    TempDir dir;
    const fs::path versions = dir.path();
    // Creates a version folder with a program of the given permissions, so each folder below
    // differs from a usable one in a single respect.
    auto program = [&](const std::string& folder, fs::perms perms) {
        spit(versions / folder / "bin/plivon", "#!/bin/sh\n");
        fs::permissions(versions / folder / "bin/plivon", perms);
    };
    program("0.3.0", fs::perms::owner_all);
    program("0.9.0.partial", fs::perms::owner_all);
    program("0.8.0", fs::perms::owner_read | fs::perms::owner_write);  // not executable
    fs::create_directories(versions / "0.7.0");                        // no program
    program("0.10.0-rc1", fs::perms::owner_all);
    // 0.3.0 has the lowest number of all the folders, so it can win only if every other one is
    // skipped, the release candidate included.
    EXPECT_EQ(update::newest_installed(versions, *update::parse_version("0.2.2")), versions / "0.3.0/bin/plivon");
    // A versions folder that does not exist yet means that nothing is installed; it is not an
    // error.
    EXPECT_EQ(update::newest_installed(dir.path() / "missing", *update::parse_version("0.2.2")), std::nullopt);
}

}  // namespace
}  // namespace plivon::testing
