// Update bundles come from a server: whatever the bytes, the reader must not read out of bounds,
// and every entry it accepts must stay inside the application folder under the name that will be
// written (no NUL for a system call to cut it at, no "..", nothing absolute, nothing below a link).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "update/bundle.hpp"

namespace {

// Walks `target` from `folder` ("a/b") by its text alone; false when it climbs above the tree.
bool stays_inside(std::string_view folder, std::string_view target) {
    long depth = folder.empty() ? 0 : 1;
    for (char c : folder) depth += c == '/';
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        const std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = plivon::update::read_bundle(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries) return 0;
    std::set<std::string> paths, links;
    bool program = false;
    for (const auto& e : *entries) {
        if (e.path.empty() || e.path.front() == '/' || e.path.find('\0') != std::string::npos) __builtin_trap();
        const std::string framed = "/" + e.path + "/";
        for (const char* bad : {"/../", "/./", "//"}) {
            if (framed.find(bad) != std::string::npos) __builtin_trap();
        }
        if (!paths.insert(e.path).second) __builtin_trap();
        if (e.kind == plivon::update::BundleEntry::Kind::symlink) {
            if (e.link.empty() || e.link.front() == '/' || e.link.find('\0') != std::string::npos) __builtin_trap();
            const std::size_t slash = e.path.rfind('/');
            if (!stays_inside(slash == std::string::npos ? "" : std::string_view(e.path).substr(0, slash), e.link))
                __builtin_trap();
            links.insert(e.path);
        }
        if (e.data.size() > size) __builtin_trap();
        program = program || (e.path == "bin/plivon" && e.kind == plivon::update::BundleEntry::Kind::file);
    }
    for (const auto& p : paths) {
        for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
            if (links.count(p.substr(0, slash)) != 0) __builtin_trap();
        }
    }
    if (!program) __builtin_trap();
    return 0;
}
