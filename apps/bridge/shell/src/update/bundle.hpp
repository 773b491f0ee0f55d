#pragma once
// The bundle of an update: a tar archive (ustar, with GNU long names and pax paths as GNU tar
// writes them; uncompressed) of the application tree, bin/plivon at its root.
//
// It is read by our own code rather than handed to the system tar: every entry is judged before
// one byte is written, there is no process, shell or option parsing in between, and only plain
// files, folders and links that stay inside the tree exist in the format we accept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace plivon::update {

struct BundleEntry {
    enum class Kind { file, directory, symlink };
    Kind kind = Kind::file;
    std::string path;         // normalised, relative, "/"-separated, no "." or ".." parts
    std::uint32_t mode = 0;   // permission bits from the archive
    std::string_view data;    // file contents (a view into the bundle's bytes)
    std::string link;         // symlink target as written in the archive
};

// Every entry of the archive, checked: absolute paths, "..", duplicate paths, entries below a
// link, links leaving the tree (or passing through another link), hard links and device files are
// refused with an error naming the entry. The tree must hold bin/plivon as an executable file.
Result<std::vector<BundleEntry>> read_bundle(std::string_view bytes);

}  // namespace plivon::update
