/*
 * Unpacks a bundle into a folder named after its version, and lists the versions already
 * installed. install_bundle reads the whole archive, writes it under a ".partial" name, checks the
 * tree, tries its program and only then renames the folder. From the writing on, a failure is kept
 * in one status, so that a single cleanup at the end covers these steps. The listing functions
 * depend on that order, since they take a folder with a version as its name for a finished
 * install.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "update/bundle.hpp"
#include "update/probe.hpp"
#include "update/settings.hpp"

namespace plivon::update {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes one file and forces it to disk. An archive mode of 0777 becomes 0755, 0444 becomes 0644,
// and 04755 loses its set-user-ID bit; the process's umask may take away more.
Status write_entry_file(const fs::path& path, const BundleEntry& e) {
    // Owner may always read and write; execute bits as the archive says; nothing for others to write.
    const mode_t mode = static_cast<mode_t>((e.mode & 0755) | 0600);
    // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
    // link in its place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return Error{"could not write " + path.string() + ": " + os_error(errno)};
    std::string_view rest = e.data;
    // write may take fewer bytes than offered, so the loop goes on with the rest; a call
    // interrupted by a signal is simply repeated.
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return Error{"could not write " + path.string() + ": " + os_error(err)};
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The rename that completes the install must not overtake the data.
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    // close stands first in the condition so that the descriptor is released even when the sync
    // failed.
    if (::close(fd) != 0 || !synced) return Error{"could not write " + path.string() + ": " + os_error(err)};
    return Ok{};
}

// Creates the entries in archive order below root, which install_bundle has just made empty. Modes
// of folders are not applied; they get the defaults of the process.
Status write_tree(const fs::path& root, const std::vector<BundleEntry>& entries) {
    for (const BundleEntry& e : entries) {
        const fs::path target = root / e.path;
        std::error_code ec;
        // The archive may list a file before its folder, or leave the folder out altogether.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Error{"could not create " + target.parent_path().string() + ": " + ec.message()};
        switch (e.kind) {
            case BundleEntry::Kind::directory:
                fs::create_directories(target, ec);
                if (ec) return Error{"could not create " + target.string() + ": " + ec.message()};
                break;
            case BundleEntry::Kind::symlink:
                // The target is written exactly as in the archive; read_bundle has already refused
                // those that leave the tree.
                if (::symlink(e.link.c_str(), target.c_str()) != 0) {
                    return Error{"could not create " + target.string() + ": " + os_error(errno)};
                }
                break;
            case BundleEntry::Kind::file:
                if (auto st = write_entry_file(target, e); !st) return st;
                break;
        }
    }
    return Ok{};
}

// stat follows links, so a link to an executable file counts as well. The type is tested because
// X_OK also succeeds for a folder that may be searched.
bool is_program(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

Result<fs::path> versions_dir() {
    auto dir = data_dir();
    if (!dir) return Error{"no folder for installed updates: neither XDG_DATA_HOME nor HOME is set"};
    return *dir / "versions";
}

Status install_bundle(std::string_view bundle, const Version& version, const fs::path& versions) {
    // The entries' data point into bundle, so its bytes must stay in place until the tree is
    // written.
    auto entries = read_bundle(bundle);
    if (!entries) return Error{entries.error()};

    const fs::path final_dir = versions / version.text();
    const fs::path partial = versions / (version.text() + ".partial");
    std::error_code ec;
    // Tested after reading, so a damaged bundle is reported even when its version is already
    // installed.
    if (fs::is_directory(final_dir, ec)) return Ok{};
    fs::create_directories(versions, ec);
    if (ec) return Error{"could not create " + versions.string() + ": " + ec.message()};
    fs::remove_all(partial, ec);  // left over from an install that was interrupted
    if (ec) return Error{"could not remove " + partial.string() + ": " + ec.message()};
    // create_directory returns false without an error when the folder exists. As it was removed
    // just above, that means something else has made it since, and the two must not write into one
    // tree.
    if (!fs::create_directory(partial, ec)) {
        return Error{"could not create " + partial.string() + ": " + (ec ? ec.message() : "it exists")};
    }

    Status written = write_tree(partial, *entries);
    // Asked once, so that both checks below judge the update by the same answer.
    const bool window = running_has_window();
    if (written) {
        if (auto whole = check_whole(partial, window); !whole) {
            written = Error{"the update " + version.text() + " is not a whole application, so it was not installed (" +
                            whole.error() + ")"};
        }
    }
    if (written) {
        // Runs the new program from the partial folder, so it must come after the check for
        // wholeness and before the rename makes the version visible.
        if (auto tried = probe_program(partial / "bin" / "plivon", version, window); !tried) {
            written = Error{"the update " + version.text() + " does not start, so it was not installed (" +
                            (partial / "bin" / "plivon").string() + ": " + tried.error() + ")"};
        }
    }
    // Both names are in the same folder, so the rename is a single step: others see either no such
    // version or the complete one.
    if (written && ::rename(partial.c_str(), final_dir.c_str()) != 0) {
        written = Error{"could not complete " + final_dir.string() + ": " + os_error(errno)};
    }
    // The result of the removal is ignored so that the caller gets the error that stopped the
    // install. A partial folder that stays behind is removed by the next install of this version.
    if (!written) fs::remove_all(partial, ec);
    return written;
}

std::vector<InstalledVersion> installed_versions(const fs::path& versions, const Version& own) {
    std::vector<InstalledVersion> out;
    std::error_code ec;
    // A versions folder that is missing or cannot be read sets ec, so the loop does not run and
    // the list is empty.
    for (fs::directory_iterator it(versions, ec), end; !ec && it != end; it.increment(ec)) {
        auto v = parse_version(it->path().filename().string());
        // The running version itself is left out too: with own at 0.3.0, a folder 0.3.0 is skipped
        // and 0.3.1 is kept.
        if (!v || *v <= own || !it->is_directory(ec)) continue;
        const fs::path program = it->path() / "bin" / "plivon";
        if (is_program(program)) out.push_back({*v, program});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.version > b.version; });
    return out;
}

std::optional<fs::path> newest_installed(const fs::path& versions, const Version& own) {
    auto all = installed_versions(versions, own);
    if (all.empty()) return std::nullopt;
    // The list is sorted from newest to oldest, so its front is the newest.
    return all.front().program;
}

// Unlike installed_versions, this neither compares with the running version nor looks for a
// program in the folder, so its answer may be a version that cannot be started.
std::optional<Version> newest_installed_version(const fs::path& versions) {
    std::optional<Version> newest;
    std::error_code ec;
    for (fs::directory_iterator it(versions, ec), end; !ec && it != end; it.increment(ec)) {
        auto v = parse_version(it->path().filename().string());
        if (v && it->is_directory(ec) && (!newest || *v > *newest)) newest = *v;
    }
    return newest;
}

}  // namespace plivon::update
