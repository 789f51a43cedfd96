#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/file_name_encoding.h"
#include "platform/posix/entry_name.h"
#include "platform/posix/rename_syscall.h"
#include "platform/rename.h"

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

// 0 when the folder holds an entry of that name, otherwise the error number of the look-up.
int entryLookupError(int dirFd, const char* name) {
    struct stat st;
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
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

enum class CaseFix { Allowed, Off };

// Creating the new name failed. In a folder we may write to, "not permitted" can only be about the
// name itself (FAT through FUSE answers so for characters FAT does not hold).
RenameOutcome creationRefused(int dirFd, int error) {
    if (error == EPERM && ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0) return RenameOutcome::InvalidName;
    return outcomeForErrno(error);
}

RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, CaseFix caseFix);

RenameOutcome targetTaken(int dirFd, const char* oldName, const char* newName, CaseFix caseFix);

// For file systems without RENAME_NOREPLACE. Files: a hard link and an unlink, which never replaces.
// Where links are refused (FAT), the new name is first reserved by an exclusive create and the file is
// renamed over that empty placeholder, so the name is proven free and acceptable to the file system
// before the file moves (FAT through FUSE drops a file that is renamed to a name it refuses).
// Folders: an exclusive mkdir proves the same; the folder replaces its empty placeholder where the file
// system allows that, and otherwise the placeholder is removed and a plain rename follows, which
// leaves a short race against another process creating the name in between.
RenameOutcome renameWithoutFlag(int dirFd, const char* oldName, const char* newName, CaseFix caseFix) {
    struct stat st;
    if (::fstatat(dirFd, oldName, &st, AT_SYMLINK_NOFOLLOW) != 0) return outcomeForErrno(errno);

    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(dirFd, oldName, dirFd, newName, 0) == 0) {
            if (::unlinkat(dirFd, oldName, 0) == 0) return RenameOutcome::Ok;
            ::unlinkat(dirFd, newName, 0);  // our own second link to the same file
            return RenameOutcome::Unknown;
        }
        const int linkError = errno;
        if (linkError == EEXIST) return targetTaken(dirFd, oldName, newName, caseFix);
        if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EXDEV && linkError != EMLINK &&
            linkError != ENOSYS) {
            return outcomeForErrno(linkError);
        }
        const int placeholder =
            ::openat(dirFd, newName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (placeholder < 0) {
            const int error = errno;
            return error == EEXIST ? targetTaken(dirFd, oldName, newName, caseFix) : creationRefused(dirFd, error);
        }
        struct stat reserved;
        const bool known = ::fstat(placeholder, &reserved) == 0;
        ::close(placeholder);
        // Between the create and the rename another process could put a file of its own there; the
        // window is short, and a failed rename removes the name only while it is still our empty file.
        if (::renameat(dirFd, oldName, dirFd, newName) == 0) return RenameOutcome::Ok;
        const int error = errno;
        struct stat now;
        if (known && ::fstatat(dirFd, newName, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
            now.st_size == 0 && now.st_dev == reserved.st_dev && now.st_ino == reserved.st_ino) {
            ::unlinkat(dirFd, newName, 0);
        }
        return outcomeForErrno(error);
    }

    if (::mkdirat(dirFd, newName, 0700) != 0) {
        const int error = errno;
        return error == EEXIST ? targetTaken(dirFd, oldName, newName, caseFix) : creationRefused(dirFd, error);
    }
    if (::renameat(dirFd, oldName, dirFd, newName) == 0) return RenameOutcome::Ok;
    ::unlinkat(dirFd, newName, AT_REMOVEDIR);
    const int lookup = entryLookupError(dirFd, newName);
    if (lookup == 0) return RenameOutcome::TargetExists;
    if (lookup != ENOENT) return outcomeForErrno(lookup);
    if (::renameat(dirFd, oldName, dirFd, newName) == 0) return RenameOutcome::Ok;
    return outcomeForErrno(errno);
}

// A case-only change where the file system folds names: through a fresh temporary name in the same
// folder, each step without replacing. If the second step fails the old name is put back.
RenameOutcome renameThroughTemporary(int dirFd, const char* oldName, const char* newName) {
    static std::atomic<unsigned> counter{0};
    char temporary[64];
    RenameOutcome first = RenameOutcome::TargetExists;
    for (int attempt = 0; attempt < 16 && first == RenameOutcome::TargetExists; ++attempt) {
        std::snprintf(temporary, sizeof temporary, ".quill-%lx-%x.tmp", static_cast<unsigned long>(::getpid()),
                      counter.fetch_add(1));
        first = renameIn(dirFd, oldName, temporary, CaseFix::Off);
    }
    if (first != RenameOutcome::Ok) return first == RenameOutcome::TargetExists ? RenameOutcome::Unknown : first;

    const RenameOutcome second = renameIn(dirFd, temporary, newName, CaseFix::Off);
    if (second == RenameOutcome::Ok) return RenameOutcome::Ok;
    if (renameIn(dirFd, temporary, oldName, CaseFix::Off) != RenameOutcome::Ok) return RenameOutcome::Unknown;
    return second;
}

RenameOutcome targetTaken(int dirFd, const char* oldName, const char* newName, CaseFix caseFix) {
    if (caseFix == CaseFix::Off || folderHoldsExactName(dirFd, newName)) return RenameOutcome::TargetExists;
    return renameThroughTemporary(dirFd, oldName, newName);
}

RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, CaseFix caseFix) {
    if (posix::g_renameAt(dirFd, oldName, dirFd, newName, posix::kNoReplaceFlag) == 0) return RenameOutcome::Ok;
    const int error = errno;
    switch (error) {
        case EEXIST:
        case ENOTEMPTY: return targetTaken(dirFd, oldName, newName, caseFix);
        case EINVAL:  // FAT through FUSE and other file systems without the flag
        case ENOSYS: return renameWithoutFlag(dirFd, oldName, newName, caseFix);
        default: return outcomeForErrno(error);
    }
}

RenameOutcome renameEncoded(int dirFd, const std::string& oldName, const std::string& newName) {
    if (oldName == newName) {
        const int lookup = entryLookupError(dirFd, oldName.c_str());
        if (lookup == 0) return RenameOutcome::Ok;
        return lookup == ENOTDIR ? RenameOutcome::SourceMissing : outcomeForErrno(lookup);
    }
    return renameIn(dirFd, oldName.c_str(), newName.c_str(), CaseFix::Allowed);
}

struct OpenedFolder {
    int fd = -1;
    int error = 0;                                    // when fd < 0
    RenameOutcome outcome = RenameOutcome::Unknown;  // the row's outcome when fd < 0
};

OpenedFolder openFolder(std::u16string_view folder) {
    const auto bytes = encodeFileName(folder);
    if (!bytes) return {-1, ENOENT, RenameOutcome::SourceMissing};
    const int fd = ::open(bytes->empty() ? "." : bytes->c_str(), kFolderOpenFlags);
    if (fd >= 0) return {fd, 0, RenameOutcome::Ok};
    const int error = errno;
    return {-1, error, (error == ENOENT || error == ENOTDIR) ? RenameOutcome::SourceMissing : RenameOutcome::Unknown};
}

}  // namespace

// Rows usually come folder by folder, so a few open folders serve a whole run; the bound keeps a run
// over rows from thousands of folders within the process's descriptor limit.
constexpr size_t kMaxOpenFolders = 64;

struct RenameSession::State {
    std::map<std::u16string, int, std::less<>> folders;  // folder cell -> open directory
    std::map<std::u16string, int, std::less<>>::iterator last = folders.end();

    ~State() { closeAll(); }

    void closeAll() {
        for (const auto& [folder, fd] : folders) ::close(fd);
        folders.clear();
        last = folders.end();
    }

    // A renamed folder leaves every open descriptor below it pointing at the new place, while the rows
    // still name the old one; those folders are reopened by path when next asked for. A folder cell
    // may reach the moved folder by another spelling (a link, "..", another letter case), so when a
    // folder moved, every cached folder but the one it lives in is dropped.
    void forgetFoldersAfterMove(int dirFd, std::u16string_view folder, const char* newName) {
        if (folders.size() < 2) return;  // only the folder just used, which is not below itself
        struct stat st;
        if (::fstatat(dirFd, newName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) return;
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->first == folder) {
                ++it;
                continue;
            }
            ::close(it->second);
            it = folders.erase(it);
        }
        last = folders.find(folder);
    }
};

RenameSession::RenameSession() : m_state(std::make_unique<State>()) {}
RenameSession::~RenameSession() = default;

RenameOutcome RenameSession::rename(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName) {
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
    if (s.last == s.folders.end() || s.last->first != folder) {
        s.last = s.folders.find(folder);
        if (s.last == s.folders.end()) {
            if (s.folders.size() >= kMaxOpenFolders) s.closeAll();
            OpenedFolder opened = openFolder(folder);
            if (opened.fd < 0 && (opened.error == EMFILE || opened.error == ENFILE) && !s.folders.empty()) {
                s.closeAll();
                opened = openFolder(folder);
            }
            if (opened.fd < 0) return opened.outcome;
            s.last = s.folders.emplace(std::u16string(folder), opened.fd).first;
        }
    }
    const RenameOutcome outcome = renameEncoded(s.last->second, *oldBytes, *newBytes);
    if (outcome == RenameOutcome::Ok) s.forgetFoldersAfterMove(s.last->second, folder, newBytes->c_str());
    return outcome;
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
