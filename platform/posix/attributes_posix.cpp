#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef __linux__
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "platform/posix/attributes_seam.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/folder_hold.h"
#include "platform/posix/hidden_list.h"

namespace quill::platform {
namespace {

// Read-only lives in the mode; hidden, system and archive in the FAT attribute byte on vfat and in
// user.DOSATTRIB elsewhere. The directory bit follows the file type.
constexpr uint32_t kModeBits = kAttributeReadOnly;
constexpr uint32_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;
constexpr uint32_t kWritableBits = kModeBits | kStoredBits;
constexpr const char* kDosAttribName = "user.DOSATTRIB";

void (*g_openedHook)() = nullptr;

uint32_t modeWord(const struct stat& st) {
    uint32_t word = 0;
    if (S_ISDIR(st.st_mode)) word |= kAttributeDirectory;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) word |= kAttributeReadOnly;
    return word;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// user.DOSATTRIB as Samba and Wine write it: the text "0x" and hex digits, sometimes followed by a NUL
// and a binary record of Samba's own. Only the text is read; a value in any other form counts as
// absent. A value that carries anything beyond the text is never rewritten, since replacing it would
// lose the rest of that record.
struct DosAttrib {
    bool present = false;
    bool rewritable = true;  // absent, or the text alone
    bool kept = true;        // false: the file system keeps no user attributes for this file
    uint32_t word = 0;       // what the text says; 0 when there is none
};

// One listed file, opened without following a link. A file that cannot be opened for reading (no read
// permission, a socket) is held by an O_PATH descriptor instead, which the calls below reach through
// its /proc/self/fd entry: that names exactly the opened file, never what its name leads to now.
struct OpenFile {
    Descriptor fd;
    bool pathOnly = false;
    bool statted = false;  // `st` is read only where something needs it
    struct stat st {};
    std::optional<std::optional<DosAttrib>> dosAttrib;  // user.DOSATTRIB once read (nullopt inside: unreadable)

    bool stat() {
        statted = statted || ::fstat(fd.get(), &st) == 0;
        return statted;
    }

    std::string procPath() const {
        char path[40];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd.get());
        return path;
    }
};

// The descriptors of files done with, closed a batch at a time: a close is a system call of its own
// for each file, and descriptors opened one after another are mostly consecutive numbers, which one
// close_range() takes together.
class ClosingBatch {
public:
    static constexpr size_t kBatch = 128;

    ClosingBatch() { m_fds.reserve(kBatch); }
    ~ClosingBatch() { closeAll(); }
    ClosingBatch(const ClosingBatch&) = delete;
    ClosingBatch& operator=(const ClosingBatch&) = delete;

    void add(int fd) {
        if (fd < 0) return;
        m_fds.push_back(fd);
        if (m_fds.size() >= kBatch) closeAll();
    }

    void closeAll() {
        std::sort(m_fds.begin(), m_fds.end());
        for (size_t i = 0; i < m_fds.size();) {
            size_t j = i + 1;
            while (j < m_fds.size() && m_fds[j] == m_fds[j - 1] + 1) ++j;
            closeRange(m_fds[i], m_fds[j - 1]);
            i = j;
        }
        m_fds.clear();
    }

private:
    static void closeRange(int first, int last) {
#if defined(__linux__) && defined(SYS_close_range)
        if (first != last && ::syscall(SYS_close_range, first, last, 0) == 0) return;
#endif
        for (int fd = first; fd <= last; ++fd) ::close(fd);
    }

    std::vector<int> m_fds;
};

enum class Opened { File, Link, Failed };

Opened openFile(int folderFd, const char* name, OpenFile& file) {
    // O_NONBLOCK and O_NOCTTY: opening a FIFO or a terminal must neither wait nor take it over.
    file.fd.reset(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd.get() < 0) {
        if (errno == ELOOP) return Opened::Link;
        file.fd.reset(::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (file.fd.get() < 0) return Opened::Failed;
        file.pathOnly = true;
    }
    // Opened for reading without following a link, it is no link; an O_PATH descriptor may be one.
    if (file.pathOnly && !file.stat()) return Opened::Failed;
    if (g_openedHook) g_openedHook();
    return file.pathOnly && S_ISLNK(file.st.st_mode) ? Opened::Link : Opened::File;
}

// What the file system of a descriptor is, as far as attributes go.
struct FileSystem {
    bool fat = false;         // vfat: the attribute byte holds all four
    bool checkModes = false;  // may accept a mode change and drop it (FUSE drivers such as ntfs-3g)
    bool listsHidden = true;  // a ".hidden" may be made there (fusefat damages folders it creates in)
};

bool setMode(const OpenFile& file, mode_t mode) {
    if (!file.pathOnly) return ::fchmod(file.fd.get(), mode) == 0;
#if defined(__linux__) && defined(SYS_fchmodat2)
    // Where the kernel has no fchmodat2 the /proc entry does the same.
    static std::atomic<bool> noFchmodat2{false};
    if (!noFchmodat2.load(std::memory_order_relaxed)) {
        if (::syscall(SYS_fchmodat2, file.fd.get(), "", mode, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOSYS && errno != EINVAL) return false;
        noFchmodat2.store(true, std::memory_order_relaxed);
    }
#endif
    return ::chmod(file.procPath().c_str(), mode) == 0;
}

// What the attribute code needs of the file system's description.
FileSystem attributeFileSystem(const FileSystemDescription& d) {
    const bool fat = d.kind == FileSystemDescription::Kind::Fat && (d.type == "vfat" || d.type == "msdos");
    // File systems of the system's own keep a mode as it is set; on any other a change is read back
    // before it counts as made.
    return {.fat = fat,
            .checkModes = !fat && d.kind != FileSystemDescription::Kind::Native,
            .listsHidden = d.kind != FileSystemDescription::Kind::FuseFat};
}

#ifdef __linux__

// The FAT attribute byte carries the Windows bit values; its ioctls need a descriptor open for reading.
std::optional<uint32_t> readFat(int fd) {
    uint32_t attributes = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return std::nullopt;
    return attributes;
}

bool writeFat(int fd, uint32_t attributes) { return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0; }

bool parseDosAttribText(const char* value, size_t size, uint32_t* word) {
    if (size < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    uint32_t result = 0;
    size_t i = 2;
    for (; i < size && value[i] != '\0'; ++i) {
        const char c = value[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        if (i >= 10) return false;  // more than eight digits
        result = result << 4 | digit;
    }
    if (i == 2) return false;
    *word = result;
    return true;
}

// nullopt when the value exists but cannot be read; a file system without user attributes has none.
std::optional<DosAttrib> readDosAttribOnce(const OpenFile& file) {
    char value[256];
    const ssize_t size = file.pathOnly ? ::getxattr(file.procPath().c_str(), kDosAttribName, value, sizeof value)
                                       : ::fgetxattr(file.fd.get(), kDosAttribName, value, sizeof value);
    DosAttrib result;
    if (size < 0) {
        if (errno == ENODATA) return result;
        if (errno == ENOTSUP || errno == EPERM) {
            result.kept = false;
            return result;
        }
        if (errno != ERANGE) return std::nullopt;
        result.present = true;
        result.rewritable = false;
        return result;
    }
    const auto length = static_cast<size_t>(size);
    result.present = true;
    if (!parseDosAttribText(value, length, &result.word)) {
        result.rewritable = false;
        result.word = 0;
        return result;
    }
    const void* nul = std::memchr(value, '\0', length);
    result.rewritable = !nul || static_cast<const char*>(nul) + 1 == value + length;
    return result;
}

// Read once per opened file: the quick path below and the full edit may both ask.
std::optional<DosAttrib> readDosAttrib(OpenFile& file) {
    if (!file.dosAttrib) file.dosAttrib = readDosAttribOnce(file);
    return *file.dosAttrib;
}

// "0x" and lower-case hex digits without leading zeros, as "0x%x" writes them (snprintf would cost more
// than the rest of a file's change).
size_t formatDosAttrib(uint32_t word, char (&text)[12]) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    size_t n = 0;
    do {
        digits[n++] = kHex[word & 0xF];
        word >>= 4;
    } while (word != 0);
    text[0] = '0';
    text[1] = 'x';
    for (size_t i = 0; i < n; ++i) text[2 + i] = digits[n - 1 - i];
    return 2 + n;
}

bool writeDosAttrib(const OpenFile& file, uint32_t word) {
    char text[12];
    const size_t size = formatDosAttrib(word, text);
    return file.pathOnly ? ::setxattr(file.procPath().c_str(), kDosAttribName, text, size, 0) == 0
                         : ::fsetxattr(file.fd.get(), kDosAttribName, text, size, 0) == 0;
}

#endif  // __linux__

// What to do with the word once it is read: keep it, or write read-only, hidden, system and archive
// from `word` (set and clear applied to the word read, or a whole word given).
struct Edit {
    enum class Kind { Read, Change, Write } kind = Kind::Read;
    uint32_t set = 0;
    uint32_t clear = 0;
    uint32_t word = 0;

    uint32_t wanted(uint32_t current) const { return kind == Kind::Write ? word : (current | set) & ~clear; }
    // Whether the edit may change any of `bits`: a change leaves what it does not name as it is.
    bool touches(uint32_t bits) const { return kind == Kind::Write || ((set | clear) & bits) != 0; }
};

// What one edit of a file did beyond its own word: whether the folder's list of hidden names must
// now hold the file's name, or be left as it is.
struct Listing {
    bool change = false;
    bool hidden = false;
};

// Where the mode must be read back: whether it now is `mode`.
bool modeIs(const OpenFile& file, mode_t mode) {
    struct stat now;
    return ::fstat(file.fd.get(), &now) == 0 && (now.st_mode & 07777) == mode;
}

#ifdef __linux__
// A change of hidden, system or archive where the file keeps its text already: the text is changed
// as it stands, its read-only and directory bits carried through, and the file's mode is never looked
// at. nullopt where that is not enough (no text yet, whose read-only bit comes from the mode; no user
// attributes here; a write refused, which the owner may lend themselves permission for).
std::optional<bool> changeStoredText(OpenFile& file, const FileSystem& fileSystem, const Edit& edit, Listing& listing) {
    if (fileSystem.fat || edit.kind != Edit::Kind::Change || edit.touches(kAttributeReadOnly) ||
        !edit.touches(kStoredBits)) {
        return std::nullopt;
    }
    const auto stored = readDosAttrib(file);
    if (!stored) return false;
    const uint32_t text = (stored->word | edit.set) & ~edit.clear;
    if (!stored->present) {
        if (!stored->kept || (edit.set & kStoredBits) != 0) return std::nullopt;
    } else if (!stored->rewritable) {
        if ((text & kStoredBits) != (stored->word & kStoredBits)) return false;
    } else if (text != stored->word && !writeDosAttrib(file, text)) {
        if (errno == EACCES) return std::nullopt;
        return false;
    }
    if (edit.touches(kAttributeHidden)) listing = {.change = true, .hidden = (edit.set & kAttributeHidden) != 0};
    return true;
}
#endif

// Reads the word of one open file and, for a change, writes it through the same descriptor. The word
// read here is the file's own; the folder's list of hidden names is the caller's.
bool editFile(OpenFile& file, const FileSystem& fileSystem, const Edit& edit, uint32_t* read, Listing& listing) {
    const struct stat& st = file.st;
    uint32_t current = modeWord(st);
    if (edit.kind != Edit::Kind::Read && edit.touches(kAttributeHidden)) {
        listing = {.change = true, .hidden = (edit.wanted(current) & kAttributeHidden) != 0};
    }

#ifdef __linux__
    if (fileSystem.fat) {
        // The ioctls refuse an O_PATH descriptor; vfat holds only files and folders, so opening the
        // very file for reading has no side effect.
        Descriptor readable;
        int fd = file.fd.get();
        if (file.pathOnly) {
            readable.reset(::open(file.procPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            fd = readable.get();
            if (fd < 0) return false;
        }
        const auto fat = readFat(fd);
        if (!fat) return false;
        current |= *fat & kStoredBits;
        if (read) *read = current;
        if (edit.kind == Edit::Kind::Read) return true;
        // The kernel turns the read-only bit into the write permissions itself.
        const uint32_t wanted = (*fat & ~kWritableBits) | (edit.wanted(current) & kWritableBits);
        return wanted == *fat || writeFat(fd, wanted);
    }
    // A change of read-only alone is a change of the mode: the stored word is not read for it.
    const bool storedNeeded = edit.kind == Edit::Kind::Read || edit.touches(kStoredBits);
    std::optional<DosAttrib> stored = DosAttrib{};
    if (storedNeeded) {
        stored = readDosAttrib(file);
        if (!stored) return false;
        current |= stored->word & ~(kAttributeReadOnly | kAttributeDirectory);
    }
#endif
    if (read) *read = current;
    if (edit.kind == Edit::Kind::Read) return true;

    const uint32_t word = edit.wanted(current);
    const bool readOnly = word & kAttributeReadOnly;
    const mode_t mode = st.st_mode & 07777;
    mode_t newMode = mode;
    if (edit.touches(kAttributeReadOnly)) newMode = readOnly ? mode & ~mode_t{0222} : mode | S_IWUSR;
    const auto changeMode = [&](mode_t m) {
        return m == mode || (setMode(file, m) && (!fileSystem.checkModes || modeIs(file, m)));
    };

#ifdef __linux__
    if (!storedNeeded) return changeMode(newMode);
    const uint32_t text = (word & ~kAttributeDirectory) | (stored->word & kAttributeDirectory);
    bool needText = false;
    if (!stored->present) {
        needText = (word & kStoredBits) != 0;
    } else if (stored->rewritable) {
        needText = text != stored->word;
    } else if ((word & kStoredBits) != (stored->word & kStoredBits)) {
        return false;
    }

    const auto setText = [&] {
        if (!needText) return true;
        if (writeDosAttrib(file, text)) return true;
        // Writing user attributes needs write permission; an owner may lend it to themselves briefly.
        if (errno != EACCES || st.st_uid != ::geteuid() || (newMode & S_IWUSR)) return false;
        if (!setMode(file, newMode | S_IWUSR)) return false;
        const bool written = writeDosAttrib(file, text);
        return setMode(file, newMode) && written && (!fileSystem.checkModes || modeIs(file, newMode));
    };
    // With write permission still in place while the attribute is written.
    if (readOnly) return setText() && changeMode(newMode);
    return changeMode(newMode) && setText();
#else
    return (word & kStoredBits) == 0 && changeMode(newMode);
#endif
}

// The folder part and the name of a path: "/a/b" gives "/a/" and "b"; trailing slashes are dropped.
bool splitPath(std::u16string_view path, std::u16string_view& folder, std::u16string_view& name) {
    while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos) {
        folder = u"./";
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
    return !name.empty();
}

bool sameUnits(std::u16string_view a, std::u16string_view b) {
    // memcmp: char_traits<char16_t> compares unit by unit, and this runs for every file.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

// The folders of one editor's files, held as the rename run holds them, and per folder the changes
// its list of hidden names awaits: one write per folder, when the editor finishes or the hold closes
// the folder.
struct AttributeEditor::Folder {
    posix::FolderHold hold;
    std::u16string lastCell;
    posix::FolderHold::Folder last;
    FileSystem lastFileSystem;  // what `last` is, as far as attributes go
    std::string name;           // the current file's name as bytes, its storage reused

    struct HiddenNames {
        // The list itself is read only when it is written, or for a read of a word.
        posix::HiddenListChanges wanted;
        std::vector<size_t> rows;                               // the changes that wait on the write
        bool mayWrite = true;                                   // false where no list may be written (it is still read)
        std::optional<std::unordered_set<std::string>> listed;  // as read, for reads of the word
        bool unreadable = false;
    };
    std::unordered_map<int, HiddenNames> hidden;  // by folder descriptor, while the folder is held
    HiddenNames* lastHidden = nullptr;            // the entry of `last`, once looked up
    std::vector<size_t> failedRows;
    ClosingBatch closing;  // the files' descriptors

    Folder() {
        hold.setBeforeClose([this](int fd) { writeHiddenNames(fd); });
    }
    ~Folder() { hold.closeAll(); }

    void writeHiddenNames(int fd) {
        const auto it = hidden.find(fd);
        if (it == hidden.end()) return;
        if (lastHidden == &it->second) lastHidden = nullptr;
        HiddenNames& names = it->second;
        if (!names.rows.empty() && !posix::changeHiddenList(fd, names.wanted, names.mayWrite)) {
            failedRows.insert(failedRows.end(), names.rows.begin(), names.rows.end());
        }
        hidden.erase(it);
    }

    std::vector<size_t> finish() {
        closing.closeAll();
        hold.closeAll();
        lastCell.clear();
        last = {};
        return std::exchange(failedRows, {});
    }

    bool open(std::u16string_view cell) {
        if (last.fd >= 0 && sameUnits(lastCell, cell)) return true;
        const posix::FolderHold::Opened opened = hold.open(cell);
        last = opened.folder;
        if (opened) lastFileSystem = attributeFileSystem(*last.fileSystem);
        lastHidden = nullptr;
        lastCell.assign(cell);
        if (!opened) last.fd = -1;
        return opened.operator bool();
    }

    HiddenNames& hiddenNames() {
        if (!lastHidden) lastHidden = &hidden[last.fd];
        return *lastHidden;
    }

    // Whether the folder's list holds the name. Changes waiting for the list are written first, so
    // that a read in the middle of changes sees them.
    bool listedHidden(const std::string& fileName) {
        HiddenNames* names = &hiddenNames();
        if (!names->rows.empty()) {
            writeHiddenNames(last.fd);
            names = &hiddenNames();
        }
        if (!names->listed && !names->unreadable) {
            names->listed = posix::readHiddenList(last.fd);
            names->unreadable = !names->listed;
        }
        return names->listed && names->listed->count(fileName) != 0;
    }

    bool edit(std::u16string_view fileName, const Edit& edit, uint32_t* read, size_t row) {
        name.clear();
        if (fileName.empty() || !appendFileName(name, fileName) || name.find('\0') != std::string::npos ||
            name.find('/') != std::string::npos) {
            return false;
        }
        OpenFile file;
        // Declared after `file`, so that it hands the descriptor over as `file` goes.
        struct HandOver {
            ClosingBatch& batch;
            OpenFile& file;
            ~HandOver() { batch.add(file.fd.release()); }
        } handOver{closing, file};
        Listing listing;
        bool done = false;
        switch (openFile(last.fd, name.c_str(), file)) {
            case Opened::Failed: return false;
            case Opened::Link:
                // A link has no mode and no user attributes of its own, and following it would change
                // another file: a write holds only where it asks for what the link already shows.
                if (read) *read = 0;
                done = edit.kind == Edit::Kind::Read || (edit.wanted(0) & kWritableBits) == 0;
                if (done && edit.kind != Edit::Kind::Read && edit.touches(kAttributeHidden)) {
                    listing = {.change = true, .hidden = false};
                }
                break;
            case Opened::File: {
#ifdef __linux__
                // A mount point needs no look here: its own file system keeps the text or refuses it.
                if (const auto quick = changeStoredText(file, lastFileSystem, edit, listing)) {
                    done = *quick;
                    break;
                }
#endif
                if (!file.stat()) return false;
                // A file on another device than its folder is a mount point: its own file system decides.
                const FileSystemDescription* own = last.fileSystem;
                if (file.st.st_dev != last.device) own = &posix::describeFileSystemAt(file.fd.get());
                done = editFile(file, own == last.fileSystem ? lastFileSystem : attributeFileSystem(*own), edit, read,
                                listing);
                break;
            }
        }
        if (!done) return false;
        if (read && !(*read & kAttributeHidden) && listedHidden(name)) *read |= kAttributeHidden;
        if (listing.change) queueListing(listing.hidden, row);
        return true;
    }

    // A change of hidden waits for the folder's list; the file's own word is written already.
    void queueListing(bool listed, size_t row) {
        HiddenNames& names = hiddenNames();
        names.mayWrite = lastFileSystem.listsHidden;
        names.wanted.add(name, listed);
        names.rows.push_back(row);
        names.listed.reset();  // read again after the write
        names.unreadable = false;
    }
};

AttributeEditor::AttributeEditor() : m_folder(std::make_unique<Folder>()) {}
AttributeEditor::~AttributeEditor() = default;

std::optional<uint32_t> AttributeEditor::read(std::u16string_view folder, std::u16string_view name) {
    uint32_t word = 0;
    if (!m_folder->open(folder) || !m_folder->edit(name, Edit{}, &word, 0)) return std::nullopt;
    return word;
}

bool AttributeEditor::change(std::u16string_view folder, std::u16string_view name, uint32_t set, uint32_t clear,
                             size_t row) {
    const Edit edit{.kind = Edit::Kind::Change, .set = set, .clear = clear};
    return m_folder->open(folder) && m_folder->edit(name, edit, nullptr, row);
}

bool AttributeEditor::write(std::u16string_view folder, std::u16string_view name, uint32_t word, size_t row) {
    const Edit edit{.kind = Edit::Kind::Write, .word = word};
    return m_folder->open(folder) && m_folder->edit(name, edit, nullptr, row);
}

std::vector<size_t> AttributeEditor::finish() { return m_folder->finish(); }

std::optional<uint32_t> readAttributes(std::u16string_view path) {
    std::u16string_view folder, name;
    if (!splitPath(path, folder, name)) return std::nullopt;
    return AttributeEditor().read(folder, name);
}

bool writeAttributes(std::u16string_view path, uint32_t word) {
    std::u16string_view folder, name;
    if (!splitPath(path, folder, name)) return false;
    AttributeEditor editor;
    const bool written = editor.write(folder, name, word);
    return editor.finish().empty() && written;
}

namespace posix {
void setAttributeFileOpenedHookForTesting(void (*hook)()) { g_openedHook = hook; }
}  // namespace posix

}  // namespace quill::platform
