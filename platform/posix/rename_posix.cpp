#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/case_mapping.h"
#include "platform/file_name_encoding.h"
#include "platform/posix/entry_name.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/rename_syscall.h"
#include "platform/rename.h"
#include "platform/rename_temporary.h"

namespace quill::platform {
namespace posix {
namespace {

int systemRenameAt(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned int flags) {
#ifdef __linux__
    return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
#else
    (void)oldDirFd, (void)oldName, (void)newDirFd, (void)newName, (void)flags;
    errno = ENOSYS;  // no exclusive rename here: the link / reserved-name paths below do the work
    return -1;
#endif
}

RenameAtFunction g_renameAt = &systemRenameAt;

}  // namespace

void setRenameAtForTesting(RenameAtFunction function) { g_renameAt = function ? function : &systemRenameAt; }

}  // namespace posix

namespace {

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

RenameOutcome outcomeForErrno(int error) {
    switch (error) {
        case ENOENT: return RenameOutcome::SourceMissing;
        case EEXIST:
        case ENOTEMPTY: return RenameOutcome::TargetExists;
        case EINVAL:
        case EILSEQ: return RenameOutcome::InvalidName;
        default: return RenameOutcome::Unknown;  // EACCES, EPERM, EROFS, EBUSY, ENAMETOOLONG, EIO, ...
    }
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && toLower(a[i]) != toLower(b[i])) return false;
    }
    return true;
}

// One entry of a folder, not following a link.
struct Entry {
    int error = 0;  // 0 when the entry exists
    struct stat st {};

    bool exists() const { return error == 0; }
    bool sameFileAs(const Entry& other) const {
        return exists() && other.exists() && st.st_dev == other.st.st_dev && st.st_ino == other.st.st_ino;
    }
};

Entry lookUp(int dirFd, const char* name) {
    Entry entry;
    if (::fstatat(dirFd, name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) entry.error = errno;
    return entry;
}

// True when some entry of the folder is spelled byte for byte like `name`. A case-insensitive file
// system reports a target as existing for any spelling, so only the listing tells whether the target
// is another file or the file itself under a different case. Unreadable folders count as "yes": the
// caller then reports the name as taken and moves nothing.
bool folderHoldsExactName(int dirFd, const char* name) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return true;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return true;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, name) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// True when the folder `name` holds nothing but "." and ".."; unreadable counts as not empty.
bool folderIsEmpty(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// What a file system without RENAME_NOREPLACE needs checked before a plain rename. The FAT driver
// for FUSE (fusefat) removes the old entry before it writes the new one, so a rename it refuses
// drops the file; it refuses names outside printable ASCII and the characters FAT reserves, and any
// name when the disk has no room left for the new entry. It also loses the content of every folder
// it renames. Its create and mkdir corrupt folders that renames have changed, so no probe by creating
// the name is safe there either: the checks are made from the name and the free space alone.
struct FileSystemTraits {
    bool dropsRefusedRenames = false;
};

std::string fileSystemType(dev_t device) {
    FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
    if (!mounts) return {};
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string type;
    char* line = nullptr;
    size_t capacity = 0;
    while (type.empty() && ::getline(&line, &capacity, mounts) > 0) {
        // "id parent major:minor root mount-point options [optional fields] - type source options"
        std::string_view text(line);
        const size_t third = text.find(' ', text.find(' ') + 1);
        if (third == std::string_view::npos || text.substr(third + 1, wanted.size() + 1) != wanted + " ") continue;
        const size_t dash = text.find(" - ", third);
        if (dash == std::string_view::npos) continue;
        const std::string_view rest = text.substr(dash + 3);
        type = std::string(rest.substr(0, rest.find(' ')));
    }
    std::free(line);
    std::fclose(mounts);
    return type;
}

// Asked afresh on every fallback rename: a device number is reused by the next mount, and these
// renames are rare and slow enough that one read of the mount table does not show.
FileSystemTraits traitsOf(int dirFd) {
    struct stat st;
    if (::fstat(dirFd, &st) != 0) return {};
    FileSystemTraits traits;
    traits.dropsRefusedRenames = fileSystemType(st.st_dev) == "fuse.fusefat";
    return traits;
}

bool fusefatHoldsName(const char* name) {
    const size_t length = std::strlen(name);
    if (length > 255) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c >= 0x7F || std::strchr("\"*/:<>?\\|", c)) return false;
    }
    return true;
}

// Room for the longest entry a FAT folder writes for one name (20 long-name slots and the short
// entry, 32 bytes each), in whole clusters, with one to spare for the folder's own growth.
bool roomForNewEntry(int dirFd) {
    struct statvfs fs;
    if (::fstatvfs(dirFd, &fs) != 0 || fs.f_frsize == 0) return false;
    constexpr unsigned long kLongestEntry = 21 * 32;
    return fs.f_bavail >= (kLongestEntry + fs.f_frsize - 1) / fs.f_frsize + 1;
}

// The root folder of a FAT12 or FAT16 volume has a fixed number of entries, and the driver drops a
// file it cannot enter again under its new name there. An empty file under a hidden name as long as
// the new one (so as many long-name entries) shows whether they fit; it goes at once, or in the next
// run if this one was killed in between. Only there: in other folders, which grow, the driver loses
// files after such a create and unlink.
bool roomInVolumeRoot(int dirFd, const char* newName) {
    struct stat folder, parent;
    if (::fstat(dirFd, &folder) != 0 || ::fstatat(dirFd, "..", &parent, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (folder.st_dev == parent.st_dev) return true;  // not the root of the mounted volume
    std::string probe = ".quill-room-";
    probe.resize(std::max(probe.size(), std::strlen(newName)), 'x');
    const Entry stale = lookUp(dirFd, probe.c_str());
    if (stale.exists() && S_ISREG(stale.st.st_mode) && stale.st.st_size == 0) ::unlinkat(dirFd, probe.c_str(), 0);
    const int fd = ::openat(dirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlinkat(dirFd, probe.c_str(), 0) == 0;
}

enum class CaseFix { Allowed, Off };

// What one rename knows beyond its two names.
struct Request {
    CaseFix caseFix = CaseFix::Allowed;
    bool caseOnly = false;  // the names differ in letter case alone
};

RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, Request request);

std::string temporaryName(const char* oldName, const char* newName) {
    const std::u16string name = caseChangeTemporaryName(decodeFileName(oldName), decodeFileName(newName));
    return std::string(name.begin(), name.end());  // ASCII
}

// A case-only change where the file system folds names: through the temporary name, each step
// without replacing. If the second step fails the old name is put back.
RenameOutcome renameThroughTemporary(int dirFd, const char* oldName, const char* newName) {
    const std::string temporary = temporaryName(oldName, newName);
    const Request plain{CaseFix::Off, false};
    const RenameOutcome first = renameIn(dirFd, oldName, temporary.c_str(), plain);
    if (first != RenameOutcome::Ok) return first == RenameOutcome::TargetExists ? RenameOutcome::Unknown : first;

    const RenameOutcome second = renameIn(dirFd, temporary.c_str(), newName, plain);
    if (second == RenameOutcome::Ok) return RenameOutcome::Ok;
    if (renameIn(dirFd, temporary.c_str(), oldName, plain) != RenameOutcome::Ok) return RenameOutcome::Unknown;
    return second;
}

// The new name is taken. It is another file unless it resolves to the source itself (a
// case-insensitive or normalising file system) or the names differ in case alone (a FUSE file
// system may give each spelling its own inode number); only then is the folder listed, so conflicts
// cost no listing in large folders.
RenameOutcome targetTaken(int dirFd, const char* oldName, const char* newName, Request request) {
    if (request.caseFix == CaseFix::Off) return RenameOutcome::TargetExists;
    const Entry source = lookUp(dirFd, oldName);
    if (!source.exists()) return outcomeForErrno(source.error);
    const Entry target = lookUp(dirFd, newName);
    const bool sameFile = target.sameFileAs(source);
    if (!sameFile && !request.caseOnly) return RenameOutcome::TargetExists;
    if (!folderHoldsExactName(dirFd, newName)) return renameThroughTemporary(dirFd, oldName, newName);
    // Both names on one file: what an interrupted link-and-unlink leaves (and the kernel answers a
    // no-replace rename onto an existing name before the file system is asked, so the path taken
    // tells nothing). Dropping the old name finishes the rename and keeps the content under the new.
    if (sameFile && S_ISREG(source.st.st_mode) && source.st.st_nlink >= 2 && ::unlinkat(dirFd, oldName, 0) == 0) {
        return lookUp(dirFd, newName).sameFileAs(source) ? RenameOutcome::Ok : RenameOutcome::Unknown;
    }
    return RenameOutcome::TargetExists;
}

// After a fallback step: the new name must hold the source and the old name must be gone, or the
// row says so rather than report a rename that did not happen as it should.
RenameOutcome verifiedMove(int dirFd, const char* oldName, const char* newName, const Entry& source) {
    const Entry moved = lookUp(dirFd, newName);
    if (!moved.sameFileAs(source) || (moved.st.st_mode & S_IFMT) != (source.st.st_mode & S_IFMT)) {
        return RenameOutcome::Unknown;
    }
    return lookUp(dirFd, oldName).error == ENOENT ? RenameOutcome::Ok : RenameOutcome::Unknown;
}

// Without RENAME_NOREPLACE and without hard links: the target is checked to be free and the file is
// moved by a plain rename. Another process creating the name between the check and the rename would
// lose its file; these file systems offer no exclusive step that does not damage them (see above).
RenameOutcome checkedPlainRename(int dirFd, const char* oldName, const char* newName, const Entry& source,
                                 Request request) {
    const Entry target = lookUp(dirFd, newName);
    if (target.exists()) return targetTaken(dirFd, oldName, newName, request);
    if (target.error != ENOENT) return outcomeForErrno(target.error);
    if (traitsOf(dirFd).dropsRefusedRenames) {
        if (!fusefatHoldsName(newName)) return RenameOutcome::InvalidName;
        if (!roomForNewEntry(dirFd) || !roomInVolumeRoot(dirFd, newName)) return RenameOutcome::Unknown;
        if (S_ISDIR(source.st.st_mode) && !folderIsEmpty(dirFd, oldName)) return RenameOutcome::Unknown;
    }
    if (::renameat(dirFd, oldName, dirFd, newName) != 0) {
        const int error = errno;
        if (!lookUp(dirFd, oldName).sameFileAs(source)) return RenameOutcome::Unknown;  // not where it was
        if (error == EEXIST || error == ENOTEMPTY || error == EISDIR || error == ENOTDIR) {
            return RenameOutcome::TargetExists;  // created by someone else since the check
        }
        return outcomeForErrno(error);
    }
    return verifiedMove(dirFd, oldName, newName, source);
}

// For file systems without RENAME_NOREPLACE. Files: a hard link and an unlink, which never replaces;
// where links are refused, a checked plain rename. Folders: the checked plain rename.
RenameOutcome renameWithoutFlag(int dirFd, const char* oldName, const char* newName, Request request) {
    const Entry source = lookUp(dirFd, oldName);
    if (!source.exists()) return outcomeForErrno(source.error);
    if (S_ISDIR(source.st.st_mode)) return checkedPlainRename(dirFd, oldName, newName, source, request);

    if (::linkat(dirFd, oldName, dirFd, newName, 0) == 0) {
        if (::unlinkat(dirFd, oldName, 0) == 0) return verifiedMove(dirFd, oldName, newName, source);
        if (lookUp(dirFd, newName).sameFileAs(source)) ::unlinkat(dirFd, newName, 0);  // our own second link
        return RenameOutcome::Unknown;
    }
    const int linkError = errno;
    if (linkError == EEXIST) return targetTaken(dirFd, oldName, newName, request);
    if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == EXDEV || linkError == EMLINK ||
        linkError == ENOSYS) {
        return checkedPlainRename(dirFd, oldName, newName, source, request);
    }
    return outcomeForErrno(linkError);
}

RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, Request request) {
    if (posix::g_renameAt(dirFd, oldName, dirFd, newName, posix::kNoReplaceFlag) == 0) return RenameOutcome::Ok;
    const int error = errno;
    switch (error) {
        case EEXIST:
        case ENOTEMPTY: return targetTaken(dirFd, oldName, newName, request);
        case EINVAL:  // FAT through FUSE and other file systems without the flag
        case ENOSYS: return renameWithoutFlag(dirFd, oldName, newName, request);
        default: return outcomeForErrno(error);
    }
}

RenameOutcome renameEncoded(int dirFd, const std::string& oldName, const std::string& newName, bool caseOnly) {
    if (oldName == newName) {
        const Entry entry = lookUp(dirFd, oldName.c_str());
        if (entry.exists()) return RenameOutcome::Ok;
        return entry.error == ENOTDIR ? RenameOutcome::SourceMissing : outcomeForErrno(entry.error);
    }
    const RenameOutcome outcome = renameIn(dirFd, oldName.c_str(), newName.c_str(), {CaseFix::Allowed, caseOnly});
    if (outcome != RenameOutcome::SourceMissing) return outcome;
    // An interrupted case-only change left the file under its temporary name: finish it.
    const std::string temporary = temporaryName(oldName.c_str(), newName.c_str());
    if (!lookUp(dirFd, temporary.c_str()).exists()) return outcome;
    const Request plain{CaseFix::Off, false};
    const RenameOutcome finished = renameIn(dirFd, temporary.c_str(), newName.c_str(), plain);
    if (finished == RenameOutcome::Ok) return finished;
    return renameIn(dirFd, temporary.c_str(), oldName.c_str(), plain) == RenameOutcome::Ok ? finished
                                                                                           : RenameOutcome::Unknown;
}

}  // namespace

// Rows usually come folder by folder, so a few open folders serve a whole run; the bound keeps a run
// over rows from thousands of folders within the process's descriptor limit.
constexpr size_t kMaxOpenFolders = 64;

struct RenameSession::State {
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Folder {
        int fd = -1;
        Identity identity;
        std::string path;      // as opened
        uint64_t checked = 0;  // the move count when the path last led to this folder
        // An absolute path without links or "..": no rename inside the folder can change where it
        // leads, so renames in a run over this folder alone need no look at what they moved.
        bool plain = false;
    };
    using Folders = std::map<std::u16string, Folder, std::less<>>;

    Folders folders;  // folder cell -> open directory
    Folders::iterator last = folders.end();
    // The folder each cell led to when first opened in this run: a cell reopened later must lead to
    // the same folder, so a link put in its place during the run redirects nothing.
    std::map<std::u16string, Identity, std::less<>> firstSeen;
    // Renames of folders and links through this session, which may change where a cell leads.
    uint64_t moves = 0;

    ~State() { closeAll(); }

    void closeAll() {
        for (const auto& [cell, folder] : folders) ::close(folder.fd);
        folders.clear();
        last = folders.end();
    }

    static std::optional<Identity> identityOf(int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0) return std::nullopt;
        return Identity{st.st_dev, st.st_ino};
    }

    void drop(Folders::iterator it) {
        ::close(it->second.fd);
        folders.erase(it);
        last = folders.end();
    }

    // The open folder of a cell, or the row's outcome. A cached folder is used as long as no move
    // of this run could have changed where its cell leads; after one, the cell must still lead to it.
    std::variant<int, RenameOutcome> folderFor(std::u16string_view cell) {
        if (last == folders.end() || last->first != cell) last = folders.find(cell);
        if (last != folders.end()) {
            Folder& folder = last->second;
            if (folder.checked == moves) return folder.fd;
            struct stat st;
            if (::stat(folder.path.c_str(), &st) == 0 && Identity{st.st_dev, st.st_ino} == folder.identity) {
                folder.checked = moves;
                return folder.fd;
            }
            drop(last);
            return RenameOutcome::SourceMissing;  // the listed path no longer leads to the file's folder
        }
        const auto bytes = encodeFileName(cell);
        if (!bytes) return RenameOutcome::SourceMissing;
        const std::string path = bytes->empty() ? "." : *bytes;
        if (folders.size() >= kMaxOpenFolders) closeAll();
        int fd = ::open(path.c_str(), kFolderOpenFlags);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !folders.empty()) {
            closeAll();
            fd = ::open(path.c_str(), kFolderOpenFlags);
        }
        if (fd < 0) {
            return (errno == ENOENT || errno == ENOTDIR) ? RenameOutcome::SourceMissing : RenameOutcome::Unknown;
        }
        const std::optional<Identity> identity = identityOf(fd);
        if (!identity) {
            ::close(fd);
            return RenameOutcome::Unknown;
        }
        const auto seen = firstSeen.try_emplace(std::u16string(cell), *identity).first;
        if (!(seen->second == *identity)) {
            ::close(fd);
            return RenameOutcome::SourceMissing;
        }
        last = folders.emplace(std::u16string(cell), Folder{fd, *identity, path, moves, isPlainPath(path)}).first;
        return fd;
    }

    static bool isPlainPath(const std::string& path) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return false;
        std::string_view given(path);
        while (given.size() > 1 && given.back() == '/') given.remove_suffix(1);
        const bool plain = given == resolved;
        std::free(resolved);
        return plain;
    }

    // A renamed folder or link may be a step of other cells' paths ("d/", "link/", "d/../").
    void noteMove(int dirFd, const char* newName) {
        if (folders.size() == 1 && last != folders.end() && last->second.plain) return;
        struct stat st;
        if (::fstatat(dirFd, newName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) ++moves;
    }
};

RenameSession::RenameSession() : m_state(std::make_unique<State>()) {}
RenameSession::~RenameSession() = default;

RenameOutcome RenameSession::rename(std::u16string_view folder, std::u16string_view oldName,
                                    std::u16string_view newName) {
    if (!posix::isEntryName(newName)) return RenameOutcome::InvalidName;
    if (!posix::isEntryName(oldName)) return RenameOutcome::SourceMissing;
    if (!folder.empty() && folder.back() != u'/') {
        // The full path is the plain concatenation: a folder cell without its separator glues its last
        // component onto both names.
        const size_t cut = folder.rfind(u'/') + 1;  // npos + 1 == 0
        const std::u16string_view stem = folder.substr(cut);
        return rename(folder.substr(0, cut), std::u16string(stem).append(oldName),
                      std::u16string(stem).append(newName));
    }
    const auto newBytes = encodeFileName(newName);
    if (!newBytes) return RenameOutcome::InvalidName;
    const auto oldBytes = encodeFileName(oldName);
    if (!oldBytes) return RenameOutcome::SourceMissing;  // no name on disk decodes to it

    State& s = *m_state;
    const std::variant<int, RenameOutcome> opened = s.folderFor(folder);
    if (const auto* outcome = std::get_if<RenameOutcome>(&opened)) return *outcome;
    const int dirFd = std::get<int>(opened);
    const RenameOutcome outcome = renameEncoded(dirFd, *oldBytes, *newBytes, sameIgnoringCase(oldName, newName));
    if (outcome == RenameOutcome::Ok) s.noteMove(dirFd, newBytes->c_str());
    return outcome;
}

namespace {

uint64_t nanoseconds(const statx_timestamp& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

std::optional<FileIdentity> identityAt(int dirFd, const char* name) {
    struct statx st;
    const unsigned mask = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME;
    const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name, flags, mask, &st) != 0) return std::nullopt;
    FileIdentity identity;
    identity.volume = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.number = st.stx_ino;
    if ((st.stx_mask & STATX_BTIME) != 0) identity.born = nanoseconds(st.stx_btime);
    identity.size = st.stx_size;
    identity.modified = nanoseconds(st.stx_mtime);
    identity.folder = S_ISDIR(st.stx_mode);
    return identity;
}

}  // namespace

std::optional<FileIdentity> RenameSession::identity(std::u16string_view folder, std::u16string_view name) {
    if (!posix::isEntryName(name)) return std::nullopt;
    if (!folder.empty() && folder.back() != u'/') {
        const size_t cut = folder.rfind(u'/') + 1;  // npos + 1 == 0
        return identity(folder.substr(0, cut), std::u16string(folder.substr(cut)).append(name));
    }
    const auto bytes = encodeFileName(name);
    if (!bytes) return std::nullopt;
    const std::variant<int, RenameOutcome> opened = m_state->folderFor(folder);
    if (!std::holds_alternative<int>(opened)) return std::nullopt;
    return identityAt(std::get<int>(opened), bytes->c_str());
}

std::optional<RenameSession::Folder> RenameSession::folder(std::u16string_view cell) {
    if (!cell.empty() && cell.back() != u'/') return std::nullopt;
    const std::variant<int, RenameOutcome> opened = m_state->folderFor(cell);
    if (!std::holds_alternative<int>(opened)) return std::nullopt;
    const int fd = std::get<int>(opened);
    // The kernel's own name of the open folder: no link, "." or ".." in it, whatever the cell says.
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size() || path[0] != '/') return std::nullopt;
    path.resize(static_cast<size_t>(n));
    if (path.ends_with(" (deleted)")) return std::nullopt;
    if (path.back() != '/') path.push_back('/');
    const std::optional<FileIdentity> identity = identityAt(fd, "");
    if (!identity) return std::nullopt;
    return Folder{decodeFileName(path), *identity, posix::describeFileSystemAt(fd)};
}

bool RenameSession::listNumbers(std::u16string_view cell, size_t limit,
                                const std::function<void(std::string_view name, uint64_t number)>& found) {
    if (!cell.empty() && cell.back() != u'/') return false;
    const std::variant<int, RenameOutcome> opened = m_state->folderFor(cell);
    if (!std::holds_alternative<int>(opened)) return false;
    const int dirFd = std::get<int>(opened);
    if (!posix::describeFileSystemAt(dirFd).trueListingInodes) return false;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 18);
    size_t entries = 0;
    while (entries < limit) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            ++entries;
            // A folder may be a mount point or a subvolume, whose own number differs from its entry's.
            if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) continue;
            found(entry->d_name, entry->d_ino);
        }
    }
    ::close(fd);
    return true;
}

RenameOutcome renameNoReplace(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName) {
    return RenameSession().rename(folder, oldName, newName);
}

std::optional<std::u16string> nameAsStored(std::u16string_view newName) {
    // Only byte escapes can read back otherwise, and names rarely hold any.
    bool escaped = false;
    for (const char16_t c : newName) escaped = escaped || (c >= 0xDC80 && c <= 0xDCFF);
    if (!escaped) return std::nullopt;
    const auto bytes = encodeFileName(newName);
    if (!bytes) return std::nullopt;
    std::u16string stored = decodeFileName(*bytes);
    if (stored == newName) return std::nullopt;
    return stored;
}

}  // namespace quill::platform
