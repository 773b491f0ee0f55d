// Which file an address of the view names, where the view is found, and how files are labelled.
#include "desktop/assets.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "shell_test_support.hpp"

namespace plivon::desktop {
namespace {

namespace fs = std::filesystem;
using plivon::testing::TempDir;

TEST(AssetPath, AddressesInsideTheViewNameTheirFile) {
    const fs::path root = "/opt/ui";
    struct Case {
        const char* uri;
        const char* file;
    };
    // An empty address and a lone slash both lead to index.html, doubled slashes and single dots
    // disappear, and %20 is decoded before the name is joined to the root. The test creates no
    // files, so mapping an address does not depend on the file being there.
    for (const Case& c : {
             Case{"/index.html", "/opt/ui/index.html"},
             Case{"/", "/opt/ui/index.html"},
             Case{"", "/opt/ui/index.html"},
             Case{"/assets/index-fnT.js", "/opt/ui/assets/index-fnT.js"},
             Case{"//assets/./a.css", "/opt/ui/assets/a.css"},
             Case{"/assets/a%20b.png", "/opt/ui/assets/a b.png"},
         }) {
        auto p = asset_path(root, c.uri);
        ASSERT_TRUE(p) << c.uri << ": " << p.error();
        EXPECT_EQ(*p, fs::path(c.file)) << c.uri;
    }
}

TEST(AssetPath, AddressesThatWouldLeaveTheViewAreRefused) {
    // Escapes have to be decoded before the check for parent steps, or %2e%2e would slip past it.
    // An encoded slash, backslash or null byte is refused outright: /assets%2f..%2fx would decode
    // to a path still inside the root and is refused all the same. The last two rows are escapes
    // that are malformed or cut short.
    for (const char* uri : {"/../secret", "/assets/../../etc/passwd", "/..", "/%2e%2e/x", "/assets%2f..%2fx",
                            "/a%5c..", "/a%00b", "/a%zz", "/a%2"}) {
        auto p = asset_path("/opt/ui", uri);
        ASSERT_FALSE(p) << uri;
        // The message quotes the address as it came in, still encoded.
        EXPECT_EQ(p.error(), std::string("not part of the view: ") + uri);
    }
}

// The script type matters because browsers refuse to run a module script served under a type that
// is not JavaScript.
TEST(MimeType, ModulesAreJavascriptAndUnknownFilesAreOpaque) {
    EXPECT_EQ(mime_type("a/index.html"), "text/html");
    EXPECT_EQ(mime_type("assets/index-x.js"), "text/javascript");
    EXPECT_EQ(mime_type("assets/index-x.css"), "text/css");
    EXPECT_EQ(mime_type("icon.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type("font.woff2"), "font/woff2");
    EXPECT_EQ(mime_type("README"), "application/octet-stream");
}

TEST(UiDir, InstalledBeforeTheSourceTreeAndOnlyWithAnIndex) {
    TempDir tmp;
    const fs::path installed = tmp.path() / "usr" / "share" / "plivon" / "ui";
    const fs::path dist = tmp.path() / "src" / "dist";
    // The installed view is found relative to the program: from usr/bin/plivon the candidate is
    // usr/share/plivon/ui.
    const fs::path exe = tmp.path() / "usr" / "bin" / "plivon";
    for (const fs::path& d : {installed, dist, exe.parent_path()}) fs::create_directories(d);

    // A null override and an empty one both count as not set. The cast is needed because a braced
    // list of nullptr and "" has no common type to deduce.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        auto candidates = ui_dir_candidates(unset, exe, dist);
        ASSERT_EQ(candidates.size(), 2u);
        // Compared in canonical form, since the candidate may be spelled differently from the
        // plain path, for example through the program's folder.
        EXPECT_EQ(fs::weakly_canonical(candidates[0]), fs::weakly_canonical(installed));
        EXPECT_EQ(candidates[1], dist);
    }
    auto candidates = ui_dir_candidates(nullptr, exe, dist);
    EXPECT_EQ(find_ui_dir(candidates), std::nullopt);  // no index.html anywhere
    // With an index in dist alone the second candidate is taken. Once the installed folder has one
    // too, it wins by its place in the list.
    plivon::testing::spit(dist / "index.html", "<!doctype html>");
    EXPECT_EQ(find_ui_dir(candidates), fs::weakly_canonical(dist));
    plivon::testing::spit(installed / "index.html", "<!doctype html>");
    EXPECT_EQ(find_ui_dir(candidates), fs::weakly_canonical(installed));
}

TEST(UiDir, AnOverrideIsTheOnlyPlaceLooked) {
    TempDir tmp;
    plivon::testing::spit(tmp.path() / "dist" / "index.html", "<!doctype html>");
    const fs::path override_dir = tmp.path() / "elsewhere";
    auto candidates = ui_dir_candidates(override_dir.c_str(), tmp.path() / "bin" / "plivon", tmp.path() / "dist");
    // The dist folder holds a usable index, yet it is not even a candidate. A wrong override
    // therefore finds nothing instead of quietly falling back to another view.
    EXPECT_EQ(candidates, std::vector<fs::path>{override_dir});
    EXPECT_EQ(find_ui_dir(candidates), std::nullopt);
    plivon::testing::spit(override_dir / "index.html", "<!doctype html>");
    EXPECT_EQ(find_ui_dir(candidates), fs::weakly_canonical(override_dir));
}

// A page planted in the source tree's folder would get the whole command bridge: only a program
// run from its own build folder looks there, and only when no one else can write the folder.
TEST(UiDir, TheSourceTreesViewOnlyForABuildRunInPlaceFromAPrivateFolder) {
    struct Row {
        const char* what;
        // Changes the tree from a state in which the view would be accepted, so a refusal comes
        // from this one change.
        std::function<void(const fs::path& root)> setup;
        const char* exe;  // relative to the test's folder
        bool used;
    };
    const Row rows[] = {
        {"a build run in place", [](const fs::path&) {}, "src/build/bin/plivon", true},
        {"an installed program", [](const fs::path&) {}, "usr/bin/plivon", false},
        {"the view is not built", [](const fs::path& root) { fs::remove_all(root / "src/ui/dist"); },
         "src/build/bin/plivon", false},
        {"the folder writable by others",
         [](const fs::path& root) { fs::permissions(root / "src/ui/dist", fs::perms::others_write, fs::perm_options::add); },
         "src/build/bin/plivon", false},
        {"the folder writable by its group",
         [](const fs::path& root) { fs::permissions(root / "src/ui/dist", fs::perms::group_write, fs::perm_options::add); },
         "src/build/bin/plivon", false},
        {"a folder above writable by others",
         [](const fs::path& root) { fs::permissions(root / "src", fs::perms::others_write, fs::perm_options::add); },
         "src/build/bin/plivon", false},
        {"a folder above writable by others but sticky",
         [](const fs::path& root) {
             // The sticky bit stops other users from renaming or deleting entries they do not own,
             // as in /tmp. They could add files to src but not swap the ui folder for their own,
             // so the view is still used.
             fs::permissions(root / "src", fs::perms::others_all | fs::perms::sticky_bit, fs::perm_options::add);
         },
         "src/build/bin/plivon", true},
        {"the folder is a link to another",
         [](const fs::path& root) {
             // The link stays in place and the folder behind it is opened to others. The decision
             // must rest on the folder the link leads to. The target "real" is relative to src/ui,
             // where the link lives.
             fs::rename(root / "src/ui/dist", root / "src/ui/real");
             fs::create_directory_symlink("real", root / "src/ui/dist");
             fs::permissions(root / "src/ui/real", fs::perms::others_write, fs::perm_options::add);
         },
         "src/build/bin/plivon", false},
    };
    for (const Row& r : rows) {
        TempDir tmp;
        const fs::path dist = tmp.path() / "src/ui/dist";
        plivon::testing::spit(dist / "index.html", "<!doctype html>");
        // Sets 0755 outright on all four levels, so the result does not depend on the umask or on
        // how the temporary folder was made.
        for (const fs::path& d : {tmp.path(), tmp.path() / "src", tmp.path() / "src/ui", dist}) {
            fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        }
        // Must come after the loop above: permissions() replaces the mode by default and would
        // wipe out what the row has set.
        r.setup(tmp.path());
        // No program file is created; its path, inside or outside src/build, is enough to decide.
        // An empty path means that the source tree's view is not offered at all.
        const fs::path got = dev_ui_dist(tmp.path() / r.exe, dist, tmp.path() / "src/build");
        EXPECT_EQ(got, r.used ? dist : fs::path()) << r.what;
    }
    // Another user's folder, where the test may hand one over.
    if (::geteuid() == 0) {
        TempDir tmp;
        const fs::path dist = tmp.path() / "dist";
        plivon::testing::spit(dist / "index.html", "<!doctype html>");
        ASSERT_EQ(::chown(dist.c_str(), 65534, 65534), 0);
        EXPECT_EQ(dev_ui_dist(tmp.path() / "build/plivon", dist, tmp.path() / "build"), fs::path());
    }
}

}  // namespace
}  // namespace plivon::desktop
