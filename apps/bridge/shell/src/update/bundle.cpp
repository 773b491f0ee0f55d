/*
 * Turns the bytes of a tar archive into a checked list of entries without writing anything to
 * disk. read_bundle walks the archive block by block: header check, sizes, data, padding. Names
 * that do not fit a header arrive in records of their own and wait in two strings until the next
 * real entry takes them. Once the end marker is seen, a second pass judges paths and links against
 * each other, which needs the complete list first. The entries' data are views into the caller's
 * bytes, so those bytes must outlive the result.
 */
#include "update/bundle.hpp"

#include <set>

namespace plivon::update {

namespace {

constexpr std::size_t kBlock = 512;
// Counts entries that are kept; long-name records, pax headers and the "./" folder do not use it
// up.
constexpr std::size_t kMaxEntries = 100000;

Error bad(const std::string& detail) { return Error{"bad update bundle: " + detail}; }

// ustar header fields: offset and width.
struct Field {
    std::size_t at, len;
};
constexpr Field kName{0, 100}, kMode{100, 8}, kSize{124, 12}, kChecksum{148, 8}, kLinkName{157, 100},
    kMagic{257, 6}, kPrefix{345, 155};
constexpr std::size_t kTypeFlag = 156;

// A field filled to its last byte has no NUL: find then gives npos and substr keeps the full
// width, so a name of exactly 100 characters is read whole.
std::string_view field_text(std::string_view h, Field f) {
    std::string_view s = h.substr(f.at, f.len);
    return s.substr(0, s.find('\0'));
}

// Octal, space or NUL terminated; GNU's base-256 form (high bit set) for sizes of 8 GiB and more
// is refused along with anything else that does not parse.
bool octal(std::string_view h, Field f, std::uint64_t& out) {
    out = 0;
    std::string_view s = h.substr(f.at, f.len);
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '7'; ++i) {
        // Times eight shifts the top three bits out, so a value above UINT64_MAX / 8 is refused
        // before it can wrap.
        if (out > (UINT64_MAX >> 3)) return false;
        out = out * 8 + static_cast<std::uint64_t>(s[i] - '0');
        any = true;
    }
    // After the digits only padding may follow: "644" and a space gives 6*64 + 4*8 + 4 = 420,
    // while "64x" is refused.
    for (; i < s.size(); ++i) {
        if (s[i] != ' ' && s[i] != '\0') return false;
    }
    // A field of nothing but padding is an error, not zero.
    return any;
}

// Adds up the 512 header bytes as unsigned values, counting the eight checksum bytes as spaces,
// because the sum is formed before it is stored in them. The caller must pass a full block; the
// loop indexes up to kBlock without looking at the length.
bool checksum_ok(std::string_view h) {
    std::uint64_t stored = 0;
    if (!octal(h, kChecksum, stored)) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const bool in_field = i >= kChecksum.at && i < kChecksum.at + kChecksum.len;
        sum += in_field ? ' ' : static_cast<unsigned char>(h[i]);
    }
    return sum == stored;
}

// Splits into parts, dropping empty and "." parts. False for absolute paths and "..".
bool normalise(std::string_view raw, std::string& out) {
    if (!raw.empty() && raw.front() == '/') return false;
    out.clear();
    std::size_t start = 0;
    // The test is <= so that an empty text and the part after a trailing slash go through the loop
    // as well; start ends at size + 1. "a//./b/" comes out as "a/b", and "." or an empty text as
    // an empty path, which still returns true and is left to the caller.
    while (start <= raw.size()) {
        std::size_t end = raw.find('/', start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view part = raw.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return true;
}

// "bin/plivon" gives "bin", and "bin" gives the empty string, which stands for the root and ends
// the loop in read_bundle that climbs with it.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The target of `link` (at `path`) walked part by part from the link's folder: it must never
// climb above the tree, and must not pass through another link, whose own target could move the
// walk somewhere the text does not show.
bool link_stays_inside(const std::string& path, const std::string& target, const std::set<std::string>& links) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> stack;
    std::string parent = parent_of(path);
    std::size_t s = 0;
    // An empty parent must be skipped: the loop would push one empty part for it, and a link at
    // the root could then spend a ".." on that part and leave the tree.
    while (!parent.empty() && s <= parent.size()) {
        std::size_t e = parent.find('/', s);
        if (e == std::string::npos) e = parent.size();
        stack.emplace_back(parent.substr(s, e - s));
        s = e + 1;
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // For a link at "lib/a" with target "../../x", the first ".." pops "lib" and the
            // second finds nothing left, so the link is refused.
            if (stack.empty()) return false;
            stack.pop_back();
            continue;
        }
        stack.push_back(part);
        // The path from the root is rebuilt after each named part and looked up among the links.
        // The last part is looked up too, so a link that points straight at another link is
        // refused as well.
        std::string walked;
        for (const auto& p : stack) walked += (walked.empty() ? "" : "/") + p;
        if (links.count(walked) != 0) return false;
    }
    return true;
}

// pax extended header records: "<len> <key>=<value>\n".
Status read_pax(std::string_view data, std::string& path, std::string& link) {
    while (!data.empty()) {
        const std::size_t sp = data.find(' ');
        if (sp == std::string_view::npos) return bad("damaged pax header");
        std::size_t len = 0;
        for (char c : data.substr(0, sp)) {
            // Once len is larger than the data the next digit fails, which also keeps the
            // multiplication from overflowing on a long run of digits.
            if (c < '0' || c > '9' || len > data.size()) return bad("damaged pax header");
            len = len * 10 + static_cast<std::size_t>(c - '0');
        }
        // The length counts its own digits, the space and the newline: in "12 path=a/b" plus
        // newline, sp is 2 and the record is the 12 - 2 - 2 = 8 characters "path=a/b". Demanding
        // at least sp + 2 keeps that subtraction, and the index len - 1, from going below zero.
        if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return bad("damaged pax header");
        const std::string_view record = data.substr(sp + 1, len - sp - 2);
        const std::size_t eq = record.find('=');
        if (eq == std::string_view::npos) return bad("damaged pax header");
        const std::string_view key = record.substr(0, eq);
        const std::string_view value = record.substr(eq + 1);
        // The system calls that create the entry end a name at its first NUL, so the name checked
        // here would not be the name written.
        if ((key == "path" || key == "linkpath") && value.find('\0') != std::string_view::npos) {
            return bad("a pax `" + std::string(key) + "` holds a NUL byte");
        }
        // A later record with the same key replaces the earlier one; keys not named here are
        // skipped.
        if (key == "path") path = value;
        if (key == "linkpath") link = value;
        // Such a size would replace the one in the next header, by which read_bundle steps through
        // the archive; ignoring it would put the walk at the wrong byte.
        if (key == "size") return bad("pax sizes are not supported");
        data.remove_prefix(len);
    }
    return Ok{};
}

}  // namespace

Result<std::vector<BundleEntry>> read_bundle(std::string_view bytes) {
    std::vector<BundleEntry> entries;
    std::string long_name, long_link;  // from GNU 'L'/'K' or pax headers, for the next entry
    std::size_t pos = 0;
    bool ended = false;
    while (pos + kBlock <= bytes.size()) {
        const std::string_view h = bytes.substr(pos, kBlock);
        // One block of zeros is enough to end the archive; whatever follows it is not looked at.
        if (h.find_first_not_of('\0') == std::string_view::npos) {
            ended = true;
            break;
        }
        if (!checksum_ok(h)) return bad("damaged archive header at byte " + std::to_string(pos));
        // Comparing only the first five characters accepts both the POSIX magic, which ends in a
        // NUL, and GNU's, which goes on with a space.
        if (field_text(h, kMagic).rfind("ustar", 0) != 0) return bad("not a tar archive");
        std::uint64_t size = 0, mode = 0;
        if (!octal(h, kSize, size) || !octal(h, kMode, mode)) return bad("damaged archive header at byte " + std::to_string(pos));
        pos += kBlock;
        // The loop condition guarantees pos <= bytes.size() here, so the subtraction cannot wrap,
        // whereas pos + size could.
        if (size > bytes.size() - pos) return bad("the archive is cut short");
        const std::string_view data = bytes.substr(pos, size);
        // Data is padded to whole blocks: 700 bytes advance pos by 1024, and 0 bytes by nothing.
        // If the last padding is missing, pos passes the end, the loop stops, and the absent end
        // marker is reported.
        pos += (size + kBlock - 1) / kBlock * kBlock;

        const char type = h[kTypeFlag];
        if (type == 'L' || type == 'K') {
            (type == 'L' ? long_name : long_link) = std::string(data.substr(0, data.find('\0')));
            continue;
        }
        if (type == 'x') {
            if (auto st = read_pax(data, long_name, long_link); !st) return Error{st.error()};
            continue;
        }
        // Global pax headers are skipped unread, so a path set in one has no effect.
        if (type == 'g') continue;

        std::string raw = long_name;
        if (raw.empty()) {
            const std::string_view prefix = field_text(h, kPrefix);
            raw = prefix.empty() ? std::string(field_text(h, kName))
                                 : std::string(prefix) + "/" + std::string(field_text(h, kName));
        }
        BundleEntry e;
        e.link = long_link.empty() ? std::string(field_text(h, kLinkName)) : long_link;
        // Cleared before any check can skip the entry, so that a long name is used for one entry
        // only and cannot rename the one after it.
        long_name.clear();
        long_link.clear();
        if (!normalise(raw, e.path)) return bad("entry `" + raw + "` points outside the application folder");
        // Set-user-ID, set-group-ID and sticky bits are still in here; whoever writes the file
        // decides which bits to keep.
        e.mode = static_cast<std::uint32_t>(mode & 07777);
        switch (type) {
            case '0':
            case '\0':
            case '7':  // contiguous file: a plain file everywhere that matters
                e.kind = BundleEntry::Kind::file;
                e.data = data;
                break;
            case '5':
                e.kind = BundleEntry::Kind::directory;
                break;
            case '2':
                e.kind = BundleEntry::Kind::symlink;
                break;
            case '1':
                return bad("entry `" + raw + "` is a hard link, which bundles may not contain");
            default:
                return bad("entry `" + raw + "` is a device, FIFO or other special file");
        }
        // Names such as "./" normalise to nothing. That is fine for the root folder, but a file or
        // link needs a name.
        if (e.path.empty()) {
            if (e.kind == BundleEntry::Kind::directory) continue;  // "./" itself
            return bad("an entry has no name");
        }
        if (entries.size() == kMaxEntries) return bad("more than " + std::to_string(kMaxEntries) + " entries");
        entries.push_back(std::move(e));
    }
    if (!ended) return bad("the archive is cut short (no end marker)");

    // Paths are compared in normalised form, so "a/b" and "./a//b" count as the same entry.
    std::set<std::string> paths, links;
    for (const auto& e : entries) {
        if (!paths.insert(e.path).second) return bad("entry `" + e.path + "` appears twice");
        if (e.kind == BundleEntry::Kind::symlink) links.insert(e.path);
    }
    for (const auto& e : entries) {
        // For "a/b/c" this looks up "a/b" and then "a". It has to wait until links is complete,
        // since a link may come later in the archive than the entries below it.
        for (std::string up = parent_of(e.path); !up.empty(); up = parent_of(up)) {
            if (links.count(up) != 0) return bad("entry `" + e.path + "` lies below the link `" + up + "`");
        }
        if (e.kind == BundleEntry::Kind::symlink && !link_stays_inside(e.path, e.link, links)) {
            return bad("link `" + e.path + "` points outside the application folder (to `" + e.link + "`)");
        }
    }
    bool has_program = false;
    for (const auto& e : entries) {
        // The owner's execute bit is the one that counts, and a symlink of this name does not.
        if (e.path == "bin/plivon" && e.kind == BundleEntry::Kind::file && (e.mode & 0100) != 0) has_program = true;
    }
    if (!has_program) return bad("no executable bin/plivon in it");
    return entries;
}

}  // namespace plivon::update
