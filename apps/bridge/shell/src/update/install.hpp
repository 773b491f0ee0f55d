#pragma once
// Installed updates live per user in <data dir>/versions/<version>, one complete application tree
// each. A tree is written into "<version>.partial" and renamed to its final name only when every
// file is on disk, so a folder with a version as its name is always complete and came from a
// verified bundle. Nothing else is touched: no root, no package manager, and the running version
// stays where it is.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "update/version.hpp"

namespace plivon::update {

// <data dir>/versions, or an error when no data folder can be found.
Result<std::filesystem::path> versions_dir();

// Unpacks a bundle whose signature has been checked. The bundle is read and judged in full before
// the versions folder changes; the unpacked tree's bin/plivon must answer `version` to --version
// (update/probe.hpp) before the folder gets its final name; on any failure the partial tree is
// removed again. A version that is already installed is left as it is.
Status install_bundle(std::string_view bundle, const Version& version, const std::filesystem::path& versions);

struct InstalledVersion {
    Version version;
    std::filesystem::path program;  // <versions>/<version>/bin/plivon
};

// The installed versions newer than `own` with an executable bin/plivon, newest first.
std::vector<InstalledVersion> installed_versions(const std::filesystem::path& versions, const Version& own);

// The newest of them: its program.
std::optional<std::filesystem::path> newest_installed(const std::filesystem::path& versions, const Version& own);

// The newest complete version folder, whatever it holds; nullopt when there is none.
std::optional<Version> newest_installed_version(const std::filesystem::path& versions);

}  // namespace plivon::update
