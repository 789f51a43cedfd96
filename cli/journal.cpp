/*
 * Keeps a journal of a rename run as lines of flat JSON and reads it back with strict checks.
 * JournalWriter::create() writes a header to a new file; intent() and outcome() then only add
 * lines to a pending buffer, which write() hands to the system and finish() also syncs to disk.
 * RunIdentities finds the device and inode of the file behind each source name, from a folder
 * listing where one is usable and by single look-ups otherwise, and remembers which names the run
 * has touched. readJournal() turns the lines into entries, isSameFile() compares a recorded
 * identity with a current one, and markUndone() gives a journal a name that latestJournal() passes
 * over.
 */
#include "cli/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <variant>

#include "cli/output.h"
#include "platform/file_name_encoding.h"

namespace quill::cli {
namespace {

// An undone journal's name also ends with the plain suffix, so a test for a journal still to be
// undone has to check both.
constexpr std::string_view kUndoneSuffix = ".undone.jsonl";
constexpr std::string_view kJournalSuffix = ".jsonl";

// Begins with a comma, so the object must already hold a field; the key goes in unescaped.
void appendNumber(std::string& out, std::string_view key, uint64_t value) {
    out.append(",\"").append(key).append("\":").append(std::to_string(value));
}

// A line of a journal: one flat JSON object of strings, whole numbers and booleans.
using Value = std::variant<std::u16string, uint64_t, bool>;
using Object = std::map<std::string, Value, std::less<>>;

// Reads one line from front to back, with m_at as the only state. A failed parse can leave m_at in
// the middle of the line, so a parser serves one call of object().
class LineParser {
public:
    explicit LineParser(std::string_view text) : m_text(text) {}

    // Spaces between tokens are not skipped: only the compact form the writer produces is
    // accepted. Anything after the closing brace, a '\r' included, makes the whole line
    // unreadable.
    std::optional<Object> object() {
        Object result;
        if (!take('{')) return std::nullopt;
        if (take('}')) return atEnd() ? std::optional(result) : std::nullopt;
        do {
            std::u16string key;
            if (!string(key) || !take(':')) return std::nullopt;
            std::optional<Value> v = value();
            if (!v) return std::nullopt;
            // A key with no byte form is kept under the empty string, which no field look-up here
            // asks for.
            const std::string keyBytes = platform::encodeFileName(key).value_or(std::string());
            if (!result.emplace(keyBytes, std::move(*v)).second) return std::nullopt;  // a repeated key
        } while (take(','));
        if (!take('}') || !atEnd()) return std::nullopt;
        return result;
    }

private:
    bool atEnd() const { return m_at == m_text.size(); }
    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // m_at stays at or below the text's size, so substr() cannot throw. Only the prefix is
    // compared: in "truex" the leftover x fails at the caller's check for ',' or '}'.
    bool word(std::string_view w) {
        if (m_text.substr(m_at, w.size()) != w) return false;
        m_at += w.size();
        return true;
    }

    std::optional<Value> value() {
        if (m_at >= m_text.size()) return std::nullopt;
        const char c = m_text[m_at];
        if (c == '"') {
            std::u16string s;
            if (!string(s)) return std::nullopt;
            return Value(std::move(s));
        }
        if (word("true")) return Value(true);
        if (word("false")) return Value(false);
        if (c < '0' || c > '9') return std::nullopt;
        // A lone 0 is a number, but 07 is refused, as JSON has no leading zeros.
        if (c == '0' && m_at + 1 < m_text.size() && m_text[m_at + 1] >= '0' && m_text[m_at + 1] <= '9') {
            return std::nullopt;
        }
        uint64_t n = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            const uint64_t digit = static_cast<uint64_t>(m_text[m_at++] - '0');
            // Tests before multiplying, so n cannot wrap around. With n at 1844674407370955161 a
            // digit 5 gives exactly UINT64_MAX and passes; for a digit 6 the limit is
            // 1844674407370955160, and the number is refused.
            if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
            n = n * 10 + digit;
        }
        return Value(n);
    }

    // A string; \u escapes give UTF-16 units as they stand, lone surrogates included, which is how the
    // writer keeps the undecodable bytes of a name.
    bool string(std::u16string& out) {
        if (!take('"')) return false;
        size_t runStart = m_at;
        // Decodes the unescaped bytes since the last escape in one piece, so that a character of
        // several bytes is not split between two calls.
        const auto flushRun = [&] { out += platform::decodeFileName(m_text.substr(runStart, m_at - runStart)); };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                flushRun();
                ++m_at;
                return true;
            }
            // The cast matters where char is signed: bytes from 0x80 on would be negative there
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            // m_at still stands on the backslash here, so the run ends just before it.
            flushRun();
            if (++m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
                case '"': out.push_back(u'"'); break;
                case '\\': out.push_back(u'\\'); break;
                case '/': out.push_back(u'/'); break;
                case 'b': out.push_back(u'\b'); break;
                case 'f': out.push_back(u'\f'); break;
                case 'n': out.push_back(u'\n'); break;
                case 'r': out.push_back(u'\r'); break;
                case 't': out.push_back(u'\t'); break;
                case 'u': {
                    // Checked once for all four digits, so the loop below can index without a test
                    // of its own.
                    if (m_at + 4 > m_text.size()) return false;
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = m_text[m_at++];
                        const int digit = h >= '0' && h <= '9'   ? h - '0'
                                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                 : -1;
                        if (digit < 0) return false;
                        // Each digit shifts the earlier ones up by four bits: 00e9 goes 0, 0, 14,
                        // then 14 * 16 + 9 = 233.
                        unit = static_cast<char16_t>(unit * 16 + digit);
                    }
                    out.push_back(unit);
                    break;
                }
                default: return false;
            }
            runStart = m_at;
        }
        // The line ended before the closing quote, as it does when a write was cut short.
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

// A missing field and one of another type both give nullptr, so callers treat a wrongly typed
// field as absent; readJournal() notices it in a rename line by counting fields.
const std::u16string* stringField(const Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<std::u16string>(&it->second);
}

const uint64_t* numberField(const Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<uint64_t>(&it->second);
}

bool isEntryName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    // The length is given because the set contains a NUL, at which a plain literal would end and
    // leave only '/' in it.
    return name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
}

// An absolute folder ending in '/', without empty, "." or ".." parts: a journal cannot lead a rename
// anywhere by its path other than where the path plainly says.
bool isPlainFolder(std::u16string_view folder) {
    // The root "/" passes: it is both first and last character, and the loop below has no part to
    // check.
    if (folder.size() < 1 || folder.front() != u'/' || folder.back() != u'/') return false;
    if (folder.find(u'\0') != std::u16string_view::npos) return false;
    size_t start = 1;
    while (start < folder.size()) {
        // The last character is '/', so the search finds one for any start inside the text.
        // "/a/b/" yields a and b and stops at start 5; "/a//" yields an empty part at start 3 and
        // is refused.
        const size_t end = folder.find(u'/', start);
        if (!isEntryName(folder.substr(start, end - start))) return false;
        start = end + 1;
    }
    // A folder with no byte form could not be handed to the system, so it is refused here.
    return platform::encodeFileName(folder).has_value();
}

// The reverse of statusText(), by exact comparison. Journals store these texts, so changing the
// wording of one makes readJournal() refuse the journals that hold the old wording.
std::optional<Status> statusNamed(std::u16string_view text) {
    for (const Status s : {Status::Unprocessed, Status::Processed, Status::SourceMissing, Status::TargetExists,
                           Status::InvalidName, Status::UnknownError}) {
        if (statusText(s) == text) return s;
    }
    return std::nullopt;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool journalSupported() { return true; }

// Creates each prefix that ends at a slash: "/a/b/" makes /a and then /a/b. A last part without a
// slash after it is not created, only checked. New folders are open to their owner alone.
bool makeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST may also mean a plain file of that name; the final stat() turns that into a
        // failure.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder cell and name are joined as they stand, without adding a separator. A symbolic link
// is identified itself, not its target, and any failure gives no identity.
std::optional<FileIdentity> identityOf(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    path += name;
    const auto bytes = platform::encodeFileName(path);
    struct statx st;
    if (!bytes || ::statx(AT_FDCWD, bytes->c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0) {
        return std::nullopt;
    }
    FileIdentity identity{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, std::nullopt, std::nullopt};
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // means nothing. The time is kept as nanoseconds since 1970.
    if ((st.stx_mask & STATX_BTIME) != 0) {
        identity.born = static_cast<uint64_t>(st.stx_btime.tv_sec) * 1'000'000'000u + st.stx_btime.tv_nsec;
    }
    return identity;
}

// An inode number can be used again once its file is deleted, so birth times are compared too. A
// recorded born must match exactly, and a file that now reports none counts as different. bornBy
// is only an upper limit: with 100 on record, a file born at 80 passes and one born at 150 does
// not. Where no birth time is reported now, bornBy cannot rule anything out.
bool isSameFile(const FileIdentity& recorded, const std::optional<FileIdentity>& now) {
    if (!now || now->device != recorded.device || now->inode != recorded.inode) return false;
    if (recorded.born && now->born != recorded.born) return false;
    return !(recorded.bornBy && now->born && *now->born > *recorded.bornBy);
}

namespace {

// A folder's listing: inode numbers by the hash of each name's bytes, open addressing. Two names with
// one hash make the entry unusable, which only costs a look-up.
class NameTable {
public:
    static uint64_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // The table's size is a power of two, so the mask wraps the index. The search ends because
    // add() keeps at least half of the slots empty. No answer means that the caller must look the
    // name up.
    std::optional<uint64_t> inodeOf(uint64_t hash) const {
        if (m_slots.empty()) return std::nullopt;
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.inode == kEmpty) return std::nullopt;
            if (slot.hash == hash) return slot.inode == kAmbiguous ? std::nullopt : std::optional(slot.inode);
        }
    }

    void add(uint64_t hash, uint64_t inode) {
        if (inode == kEmpty || inode == kAmbiguous) return;  // numbers no file has; looked up instead
        // Grows before more than half the slots would be used: 16 slots hold eight names, and the
        // ninth makes it 32. An empty table starts at 16.
        if ((m_used + 1) * 2 > m_slots.size()) rehash(std::max<size_t>(m_slots.size() * 2, 16));
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.inode == kEmpty) {
                ++m_used;
                slot = Slot{hash, inode};
                return;
            }
            if (slot.hash == hash) {
                // The slot stays in use, so later names with this hash end here too and probe
                // chains passing through it remain whole.
                slot.inode = kAmbiguous;
                return;
            }
        }
    }

    void reserve(size_t names) {
        if (names * 2 > m_slots.size()) rehash(std::bit_ceil(names * 2));
    }

private:
    static constexpr uint64_t kEmpty = 0, kAmbiguous = UINT64_MAX;
    struct Slot {
        uint64_t hash = 0;
        uint64_t inode = kEmpty;
    };

    // The size must be a power of two and larger than the number of used slots. Slots are copied
    // whole, so ambiguous ones stay ambiguous, and hashes already differ, so only a free slot is
    // sought.
    void rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.inode == kEmpty) continue;
            size_t i = slot.hash & (m_slots.size() - 1);
            while (m_slots[i].inode != kEmpty) i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The names renames of the run took or gave up in one folder, a Bloom filter of two bits a name: small
// enough to stay in the cache, and a name it wrongly counts in only costs a look-up.
class TouchedNames {
public:
    // Must come before add() and mayHold(), which index m_bits unchecked, and it forgets all names
    // added so far. For 1000 names, 32000 bits round up to 32768, which is 512 words and a mask of
    // 32767; the least is 256 bits.
    void reserve(size_t names) {
        m_bits.assign(std::bit_ceil(std::max<size_t>(names * 32, 1 << 8)) / 64, 0);
        m_mask = m_bits.size() * 64 - 1;
    }
    void add(uint64_t hash) {
        for (const uint64_t bit : positions(hash)) m_bits[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    // False is certain: the name was not added. True may come from bits that other names set.
    bool mayHold(uint64_t hash) const {
        for (const uint64_t bit : positions(hash)) {
            if ((m_bits[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return false;
        }
        return true;
    }

private:
    // The rotation brings the hash's upper half down, so the two positions come from different
    // bits of it.
    std::array<uint64_t, 2> positions(uint64_t hash) const { return {hash & m_mask, std::rotr(hash, 32) & m_mask}; }

    std::vector<uint64_t> m_bits;
    uint64_t m_mask = 0;
};

// File systems whose listings give each entry the inode number a look-up at it gives.
bool listsTrueInodes(int dirFd) {
    struct statfs fs;
    // A file system that cannot be determined counts as one not listed below, and its names are
    // looked up one by one.
    if (::fstatfs(dirFd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x01021994:  // tmpfs
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
            return true;
        default: return false;
    }
}

// Uses the wall clock, since the result is compared with birth times of files.
uint64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

struct RunIdentities::State {
    // A listing pays from this many rows on; it stops after twice the folder's rows in entries, so a
    // large folder with a few of the run's files in it costs little more than looking them up.
    static constexpr size_t kListFrom = 16;

    struct Folder {
        uint64_t device = 0;
        // Set before the attempt, so a listing that failed is not tried again.
        bool listingTried = false;
        uint64_t listedBy = 0;  // every listed file was born by then
        NameTable names;
        TouchedNames touched;
    };

    // Folders of many rows by their own identity, so that two cells leading to one share what the run did
    // there; folders of few rows by their cell.
    std::map<std::pair<uint64_t, uint64_t>, Folder> folders;
    static constexpr uint64_t kNoDevice = UINT64_MAX;  // with a running number: a folder known by its cell
    uint64_t unopened = 0;
    // Points into `folders`, a std::map, whose elements stay in place as others are added.
    std::map<std::u16string, Folder*, std::less<>> cells;  // nullptr: the folder cannot be opened
    std::u16string lastCell;
    Folder* lastFolder = nullptr;
    std::string from, to;  // reused name bytes
    std::vector<char> listing;

    // Consecutive rows of one folder need only the comparison with the last cell. A folder that
    // cannot be opened is remembered in `cells` as well, but does not take this shortcut. `rows`
    // counts only when a cell is first seen.
    Folder* folderOf(std::u16string_view cell, size_t rows) {
        if (lastFolder && cell.size() == lastCell.size() &&
            std::memcmp(cell.data(), lastCell.data(), cell.size() * sizeof(char16_t)) == 0) {
            return lastFolder;
        }
        Folder* folder = nullptr;
        if (const auto it = cells.find(cell); it != cells.end()) {
            folder = it->second;
        } else {
            folder = open(cell, rows);
            cells.emplace(std::u16string(cell), folder);
        }
        lastCell.assign(cell);
        lastFolder = folder;
        return folder;
    }

    Folder* open(std::u16string_view cell, size_t rows) {
        // A folder of few rows is not worth an open of its own: its names are looked up one by one,
        // and what the run moved in it is kept by its cell.
        if (rows < kListFrom) {
            // The names table stays empty here, so lookUp() asks the system about each name. The
            // running number keeps such folders apart under the one device number.
            Folder& folder = folders[{kNoDevice, unopened++}];
            folder.touched.reserve(rows);
            return &folder;
        }
        const auto bytes = platform::encodeFileName(cell);
        if (!bytes) return nullptr;
        // Opened as the rename session opens it; reading its entries needs a second open.
        const int fd = ::open(bytes->empty() ? "." : bytes->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct statx st;
        // Stays null if statx() fails, which callers treat like a folder that cannot be opened.
        Folder* folder = nullptr;
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &st) == 0) {
            const uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);  // as identityOf() gives it
            const auto [it, added] = folders.try_emplace({device, st.stx_ino});
            folder = &it->second;
            folder->device = device;
            // Only for a new folder: a second cell leading to the same one must keep the touched
            // names, which reserve() would wipe. More names than reserved for only make wrong hits
            // likelier.
            if (added) folder->touched.reserve(rows);
            if (!folder->listingTried && rows >= kListFrom) {
                folder->listingTried = true;
                list(*folder, fd, 2 * rows);
            }
        }
        ::close(fd);
        return folder;
    }

    void list(Folder& folder, int dirFd, size_t limit) {
        if (!listsTrueInodes(dirFd)) return;
        const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        listing.resize(1 << 18);
        folder.names.reserve(limit / 2);  // as many entries as rows: a list of a whole folder
        size_t entries = 0;
        // The limit is tested between batches, so the last batch may run past it. Names not
        // reached are missing from the table and get looked up.
        while (entries < limit) {
            const ssize_t got = ::getdents64(fd, listing.data(), listing.size());
            // The end of the folder and an error both stop here; entries read so far stay usable.
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(listing.data() + at);
                // Records differ in length, and the step is taken before the `continue` below so
                // that a skipped entry does not hold up the loop.
                at += entry->d_reclen;
                ++entries;
                // A folder may be a mount point or a subvolume, whose own number differs from the one
                // its entry gives; those and entries of unknown type are looked up.
                if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) continue;
                folder.names.add(NameTable::hashOf(entry->d_name), entry->d_ino);
            }
        }
        ::close(fd);
        // Taken after the last read. An earlier time could precede the birth of a file that was
        // listed, and isSameFile() would then reject that file.
        folder.listedBy = nowNanoseconds();
    }
};

RunIdentities::RunIdentities() : m_state(std::make_unique<State>()) {}
RunIdentities::~RunIdentities() = default;

// Rows must be asked for in the order of their renames. False means the answer depends on renames
// not yet carried out: nothing is noted, and the caller has to ask again once none are pending.
// True with no identity means no file was found. For a to b followed by b to c, the first call
// marks a and b, so the second waits and then looks b up.
bool RunIdentities::lookUp(std::u16string_view folderCell, std::u16string_view from, std::u16string_view to,
                           size_t rowsInFolder, bool renamesPending, std::optional<FileIdentity>& identity) {
    State& s = *m_state;
    // A cell without its separator glues its last part onto the names: looked up alone, right before
    // its rename.
    if (!folderCell.empty() && folderCell.back() != u'/') {
        if (renamesPending) return false;
        identity = identityOf(folderCell, from);
        return true;
    }
    State::Folder* folder = s.folderOf(folderCell, rowsInFolder);
    s.from.clear();
    s.to.clear();
    if (!folder || !platform::appendFileName(s.from, from)) {
        identity = std::nullopt;  // the rename finds nothing to move either
        return true;
    }
    const uint64_t fromHash = NameTable::hashOf(s.from);
    std::optional<uint64_t> inode;
    // Asked before the listing, which shows the folder as it was when read and would give a
    // touched name its former inode.
    if (folder->touched.mayHold(fromHash)) {
        if (renamesPending) return false;
        identity = identityOf(folderCell, from);
    } else if ((inode = folder->names.inodeOf(fromHash))) {
        // A listing has no birth times, so the time it was finished stands in as the upper limit.
        identity = FileIdentity{folder->device, *inode, std::nullopt, folder->listedBy};
    } else {
        identity = identityOf(folderCell, from);  // no rename of the run changed what it names
    }
    folder->touched.add(fromHash);
    // The new name is marked too, since a later row may start from it.
    if (platform::appendFileName(s.to, to)) folder->touched.add(NameTable::hashOf(s.to));
    return true;
}

// A relative or unset value is passed over. The result ends in '/', as latestJournal() appends a
// name directly; the folder need not exist yet.
std::optional<std::string> journalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/quillmark/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/quillmark/";
    return std::nullopt;
}

// UTC and fixed-width fields make the names sort by time; microseconds are padded, 42 becoming
// 000042. The process number separates runs started in the same microsecond.
std::string newJournalName() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char name[96];
    const size_t n = std::strftime(name, sizeof name, "run-%Y%m%dT%H%M%S", &utc);
    std::snprintf(name + n, sizeof name - n, ".%06ldZ-%ld.jsonl", static_cast<long>(now.tv_usec),
                  static_cast<long>(::getpid()));
    return name;
}

std::optional<std::string> latestJournal(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::string latest;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("run-") || !endsWith(name, kJournalSuffix) || endsWith(name, kUndoneSuffix)) continue;
        // The names begin with their time, so the greatest one is the latest run.
        if (name > latest) latest = name;
    }
    ::closedir(dir);
    if (latest.empty()) return std::nullopt;
    return folder + latest;
}

std::optional<JournalWriter> JournalWriter::create(const std::string& path, std::string_view command,
                                                   std::string& error) {
    // O_EXCL makes this fail if the name is taken, so an existing journal is not added to or
    // overwritten. Only the owner can read the new file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create the journal " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The writer owns the descriptor from here on and closes it on the failing return below.
    JournalWriter writer(fd);
    std::string header = "{\"journal\":\"quillmark\",\"version\":1,\"command\":";
    appendJsonString(header, platform::decodeFileName(command));
    header.append("}\n");
    if (!writer.writeAll(header)) {
        error = "cannot write the journal " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return writer;
}

JournalWriter::JournalWriter(JournalWriter&& other) noexcept : m_fd(other.m_fd), m_pending(std::move(other.m_pending)) {
    // Leaves the moved-from writer without a descriptor, so that only one of the two closes it.
    other.m_fd = -1;
}

JournalWriter::~JournalWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

// Goes on after a partial write and retries an interrupted one. A write of zero bytes counts as
// failure, or the loop might not end.
bool JournalWriter::writeAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Only buffers the line: to have it in the file before the rename happens, write() must be called
// first. The line has four fields, six with an identity and one more for each birth value, which
// readJournal() checks by count.
void JournalWriter::intent(size_t row, std::u16string_view folder, std::u16string_view from, std::u16string_view to,
                           const std::optional<FileIdentity>& identity) {
    std::string& line = m_pending;
    line.append("{\"row\":").append(std::to_string(row));
    line.append(",\"folder\":");
    appendJsonString(line, folder);
    line.append(",\"from\":");
    appendJsonString(line, from);
    line.append(",\"to\":");
    appendJsonString(line, to);
    if (identity) {
        appendNumber(line, "device", identity->device);
        appendNumber(line, "inode", identity->inode);
        if (identity->born) appendNumber(line, "born", *identity->born);
        if (identity->bornBy) appendNumber(line, "bornBy", *identity->bornBy);
    }
    line.append("}\n");
}

bool JournalWriter::write() {
    const bool written = writeAll(m_pending);
    // Cleared after a failure too, so lines that may be partly in the file are not sent a second
    // time.
    m_pending.clear();
    return written;
}

// Must follow the intent() of the same row, as readJournal() refuses an outcome for a row it has
// not met.
void JournalWriter::outcome(size_t row, Status status) {
    m_pending.append("{\"row\":").append(std::to_string(row)).append(",\"outcome\":");
    appendJsonString(m_pending, statusText(status));
    m_pending.append("}\n");
}

// After a failed write nothing is synced, and the result is false.
bool JournalWriter::finish() { return write() && ::fdatasync(m_fd) == 0; }

// Gives all entries or none: one bad line refuses the journal, apart from an unreadable last line
// without a line feed. A rename whose outcome line is absent still becomes an entry, with its
// outcome left unset by this loop.
std::optional<std::vector<JournalEntry>> readJournal(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the journal " + path;
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    std::map<size_t, size_t> byRow;  // row -> entry
    std::string line;
    size_t number = 0;
    const auto wrong = [&](const std::string& why) {
        error = path + ":" + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        const std::optional<Object> o = LineParser(line).object();
        // A line cut short by a crash can only be the last one, and then has no line feed.
        if (!o && in.eof() && number > 1) break;
        // Reached by a bad line that is complete, and by a cut first line, since without its
        // header the file is not known to be a journal.
        if (!o) return wrong("not a journal line");
        if (number == 1) {
            const std::u16string* journal = stringField(*o, "journal");
            const uint64_t* version = numberField(*o, "version");
            if (!journal || *journal != u"quillmark" || !version || *version != 1)
                return wrong("not a quillmark journal");
            continue;
        }
        const uint64_t* row = numberField(*o, "row");
        if (!row) return wrong("no row");
        // A text field "outcome" is what tells an outcome line from a rename line.
        if (const std::u16string* outcome = stringField(*o, "outcome")) {
            const std::optional<Status> status = statusNamed(*outcome);
            const auto it = byRow.find(*row);
            if (!status || it == byRow.end() || o->size() != 2) return wrong("an outcome of no row on record");
            // A second outcome for the same row replaces the first.
            entries[it->second].outcome = status;
            continue;
        }
        JournalEntry e;
        e.row = *row;
        const std::u16string* folder = stringField(*o, "folder");
        const std::u16string* from = stringField(*o, "from");
        const std::u16string* to = stringField(*o, "to");
        if (!folder || !from || !to) return wrong("a rename without its folder and names");
        if (!isPlainFolder(*folder)) return wrong("a folder that is not a plain absolute path");
        if (!isEntryName(*from) || !isEntryName(*to)) return wrong("a name that is not one entry of its folder");
        e.folder = *folder;
        e.from = *from;
        e.to = *to;
        const uint64_t* device = numberField(*o, "device");
        const uint64_t* inode = numberField(*o, "inode");
        // An inode number identifies a file only together with its device, so one without the
        // other is refused, as are birth values without both.
        if ((device == nullptr) != (inode == nullptr)) return wrong("half an identity");
        const uint64_t* born = numberField(*o, "born");
        const uint64_t* bornBy = numberField(*o, "bornBy");
        if ((born || bornBy) && !device) return wrong("half an identity");
        if (device) {
            e.identity = FileIdentity{*device, *inode, born ? std::optional(*born) : std::nullopt,
                                      bornBy ? std::optional(*bornBy) : std::nullopt};
        }
        // The known fields have been read by now, so a different count reveals an extra field or
        // one of the wrong type. With device, inode and born the line must have 6 + 1 = 7.
        if (o->size() != (device ? 6u : 4u) + (born ? 1u : 0u) + (bornBy ? 1u : 0u)) return wrong("unknown fields");
        // entries.size() is the index the entry gets from the push_back() below, so this must come
        // first.
        if (!byRow.emplace(e.row, entries.size()).second) return wrong("a row on record twice");
        entries.push_back(std::move(e));
    }
    // Not one line was read. A journal with only its header is valid and gives an empty list.
    if (number == 0) return wrong("empty");
    return entries;
}

// Turns run-x.jsonl into run-x.undone.jsonl. A path without the journal suffix, or already marked,
// is left as it is and counts as success.
bool markUndone(const std::string& path) {
    if (!endsWith(path, kJournalSuffix) || endsWith(path, kUndoneSuffix)) return true;
    const std::string target = path.substr(0, path.size() - kJournalSuffix.size()) + std::string(kUndoneSuffix);
    // link + unlink never replaces a file that holds the undone name already.
    if (::link(path.c_str(), target.c_str()) != 0) return false;
    // If this fails, the file remains under both names and the result is false.
    return ::unlink(path.c_str()) == 0;
}

}  // namespace quill::cli
