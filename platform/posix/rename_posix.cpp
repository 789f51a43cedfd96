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
#include "platform/file_system.h"
#include "platform/posix/entry_name.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/folder_hold.h"
#include "platform/posix/system_calls.h"
#include "platform/rename.h"
#include "platform/rename_temporary.h"

namespace quill::platform {
namespace {

const posix::SystemCalls& sys() { return posix::systemCalls(); }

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
    // The same file as far as the file system can tell: by its number where numbers name files,
    // otherwise by type and size, and where one file may have two names (sshfs) by its modification
    // time too, to the second (SFTP's unit). fusefat gives a renamed file the time of the rename.
    bool looksLike(const Entry& other, const FileSystemDescription& fs) const {
        if (fs.inodesNameFiles) return sameFileAs(other);
        return exists() && other.exists() && (st.st_mode & S_IFMT) == (other.st.st_mode & S_IFMT) &&
               st.st_size == other.st.st_size && (!fs.hardLinks || st.st_mtim.tv_sec == other.st.st_mtim.tv_sec);
    }
};

Entry lookUp(int dirFd, const char* name) {
    Entry entry;
    if (sys().fstatat(dirFd, name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) entry.error = errno;
    return entry;
}

// True when some entry of the folder is spelled byte for byte like `name`. A case-insensitive file
// system reports a target as existing for any spelling, so only the listing tells whether the target
// is another file or the file itself under a different case. Unreadable folders count as "yes": the
// caller then reports the name as taken and moves nothing.
bool folderHoldsExactName(int dirFd, const char* name) {
    const int listFd = sys().openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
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
    const int fd = sys().openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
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

// What fusefat needs checked before a plain rename: it removes the old entry before it writes the new
// one, so a rename it refuses drops the file; it refuses any name when the disk has no room left for
// the new entry (the names it refuses are checked from its description before anything else), and it
// loses the content of every folder it renames. Its create and mkdir corrupt folders that renames
// have changed, so no probe by creating the name is safe there, but in the volume's root folder.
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
    if (::fstat(dirFd, &folder) != 0 || sys().fstatat(dirFd, "..", &parent, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (folder.st_dev == parent.st_dev) return true;  // not the root of the mounted volume
    std::string probe = ".quill-room-";
    probe.resize(std::max(probe.size(), std::strlen(newName)), 'x');
    const Entry stale = lookUp(dirFd, probe.c_str());
    if (stale.exists() && S_ISREG(stale.st.st_mode) && stale.st.st_size == 0) sys().unlinkat(dirFd, probe.c_str(), 0);
    const int fd = sys().openat(dirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return sys().unlinkat(dirFd, probe.c_str(), 0) == 0;
}

enum class CaseFix { Allowed, Off };

// What one rename knows beyond its two names.
struct Request {
    const FileSystemDescription* fs = nullptr;  // the folder's file system
    CaseFix caseFix = CaseFix::Allowed;
    bool caseOnly = false;  // the names differ in letter case alone
    // The run record says an earlier run linked the file under the new name and was stopped before
    // it removed the old one: only then may a target that is the same file be finished.
    bool finishLink = false;

    Request plain() const { return {fs, CaseFix::Off, false, false}; }
};

RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, const Request& request);

std::string temporaryName(const char* oldName, const char* newName) {
    const std::u16string name = caseChangeTemporaryName(decodeFileName(oldName), decodeFileName(newName));
    return std::string(name.begin(), name.end());  // ASCII
}

// A case-only change where the file system folds names: through the temporary name, each step
// without replacing. If the second step fails the old name is put back.
RenameOutcome renameThroughTemporary(int dirFd, const char* oldName, const char* newName, const Request& request) {
    const std::string temporary = temporaryName(oldName, newName);
    const RenameOutcome first = renameIn(dirFd, oldName, temporary.c_str(), request.plain());
    if (first != RenameOutcome::Ok) return first == RenameOutcome::TargetExists ? RenameOutcome::Unknown : first;

    const RenameOutcome second = renameIn(dirFd, temporary.c_str(), newName, request.plain());
    if (second == RenameOutcome::Ok) return RenameOutcome::Ok;
    if (renameIn(dirFd, temporary.c_str(), oldName, request.plain()) != RenameOutcome::Ok)
        return RenameOutcome::Unknown;
    return second;
}

// Whether two names hold one file, sure enough to remove one of them. Numbers tell where they name
// files; without links two names never hold one file; where links exist without true numbers
// (sshfs), the two must be alike and hold the same bytes.
bool certainlyOneFile(int dirFd, const char* a, const char* b, const Entry& ea, const Entry& eb,
                      const FileSystemDescription& fs) {
    if (fs.inodesNameFiles) return ea.sameFileAs(eb);
    if (!fs.hardLinks || !ea.looksLike(eb, fs) || !S_ISREG(ea.st.st_mode)) return false;
    const int fa = sys().openat(dirFd, a, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    const int fb = fa < 0 ? -1 : sys().openat(dirFd, b, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    bool same = fa >= 0 && fb >= 0;
    char bufferA[65536], bufferB[65536];
    while (same) {
        const ssize_t na = ::read(fa, bufferA, sizeof bufferA);
        const ssize_t nb = na <= 0 ? na : ::read(fb, bufferB, static_cast<size_t>(na));
        same = na >= 0 && na == nb && std::memcmp(bufferA, bufferB, static_cast<size_t>(na)) == 0;
        if (na <= 0) break;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// Whether `name` is there. A FUSE driver that folds case but numbers each spelling (FAT, exFAT)
// leaves the kernel caching an entry for every spelling looked up, which outlives a rename of the
// file under another spelling: there an open asks the driver itself.
bool existsFreshly(int dirFd, const char* name, const Entry& entry, const FileSystemDescription& fs) {
    if (!entry.exists() || !fs.foldsCase || fs.inodesNameFiles || fs.kind == FileSystemDescription::Kind::Fat) {
        return entry.exists();
    }
    const int fd = sys().openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != ENOENT;  // EACCES and the like: the driver found it
}

// What reservedRename leaves under the new name when it is stopped before the move: an empty file,
// or for a folder an empty folder.
bool isReservation(int dirFd, const char* newName, const Entry& target, const Entry& source) {
    if (!target.exists()) return false;
    if (S_ISDIR(source.st.st_mode)) return S_ISDIR(target.st.st_mode) && folderIsEmpty(dirFd, newName);
    return S_ISREG(target.st.st_mode) && target.st.st_size == 0 && source.st.st_size > 0;
}

// The new name is taken. It is another file unless it resolves to the source itself (a
// case-insensitive or normalising file system) or the names differ in case alone (a FUSE file
// system may give each spelling its own inode number); only then is the folder listed, so conflicts
// cost no listing in large folders.
RenameOutcome targetTaken(int dirFd, const char* oldName, const char* newName, const Request& request) {
    if (request.caseFix == CaseFix::Off) return RenameOutcome::TargetExists;
    const Entry source = lookUp(dirFd, oldName);
    if (!source.exists()) return outcomeForErrno(source.error);
    if (!existsFreshly(dirFd, oldName, source, *request.fs)) return RenameOutcome::SourceMissing;
    const Entry target = lookUp(dirFd, newName);
    const bool sameFile = target.looksLike(source, *request.fs);
    if (request.finishLink && isReservation(dirFd, newName, target, source)) {
        // The empty file or folder an interrupted run put under the new name to hold it.
        if (sys().unlinkat(dirFd, newName, S_ISDIR(target.st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            return RenameOutcome::TargetExists;
        }
        Request again = request;
        again.finishLink = false;
        return renameIn(dirFd, oldName, newName, again);
    }
    if (!sameFile && !request.caseOnly) return RenameOutcome::TargetExists;
    if (!folderHoldsExactName(dirFd, newName)) return renameThroughTemporary(dirFd, oldName, newName, request);
    // Both names on one file: another hard link of it, or what an interrupted link-and-unlink left.
    // Only the second may lose the old name, and only the run record can tell them apart (the
    // link count cannot: FUSE caches it).
    if (sameFile && request.finishLink && S_ISREG(source.st.st_mode) &&
        certainlyOneFile(dirFd, oldName, newName, source, target, *request.fs) &&
        sys().unlinkat(dirFd, oldName, 0) == 0) {
        return lookUp(dirFd, newName).looksLike(source, *request.fs) ? RenameOutcome::Ok : RenameOutcome::Unknown;
    }
    return RenameOutcome::TargetExists;
}

// After a fallback step: the new name must hold the source, and the old name must be gone or hold
// another file (one another program made there since), or the row says so rather than report a
// rename that did not happen as it should.
RenameOutcome verifiedMove(int dirFd, const char* oldName, const char* newName, const Entry& source,
                           const FileSystemDescription& fs) {
    const Entry moved = lookUp(dirFd, newName);
    if (!moved.looksLike(source, fs) || (moved.st.st_mode & S_IFMT) != (source.st.st_mode & S_IFMT)) {
        return RenameOutcome::Unknown;
    }
    const Entry left = lookUp(dirFd, oldName);
    if (left.error == ENOENT) return RenameOutcome::Ok;
    if (!left.exists()) return RenameOutcome::Unknown;
    // Without links one file cannot be under two names once the rename said yes; with links but
    // without true numbers the old name holds the same file when it looks exactly like it.
    if (!fs.hardLinks && !fs.inodesNameFiles) return RenameOutcome::Ok;
    return left.looksLike(source, fs) ? RenameOutcome::Unknown : RenameOutcome::Ok;
}

// A rename that replaces whatever the new name holds, through the table of calls.
int plainRename(int dirFd, const char* oldName, const char* newName) {
    return sys().renameat2(dirFd, oldName, dirFd, newName, 0);
}

// The new name is held by an empty file (O_EXCL) or folder made for the move and the source renamed
// over it: another process that creates the name first makes the reservation fail, and one that
// creates it afterwards finds it taken. What still can go wrong: a process that removes the
// reservation and puts its own file there, or writes into it, in the moment before the rename.
// Its content is checked just before to keep that moment short. Folders are safe throughout: a
// folder is renamed only over an empty folder.
RenameOutcome reservedRename(int dirFd, const char* oldName, const char* newName, const Entry& source,
                             const Request& request) {
    const bool folder = S_ISDIR(source.st.st_mode);
    if (folder) {
        if (sys().mkdirat(dirFd, newName, 0700) != 0) {
            const int error = errno;
            return error == EEXIST ? targetTaken(dirFd, oldName, newName, request) : outcomeForErrno(error);
        }
    } else {
        const int fd = sys().openat(dirFd, newName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            return error == EEXIST ? targetTaken(dirFd, oldName, newName, request) : outcomeForErrno(error);
        }
        ::close(fd);
    }
    const Entry reservation = lookUp(dirFd, newName);
    const auto stillOurs = [&] {
        const Entry now = lookUp(dirFd, newName);
        return now.looksLike(reservation, *request.fs) &&
               (folder ? S_ISDIR(now.st.st_mode) && folderIsEmpty(dirFd, newName)
                       : S_ISREG(now.st.st_mode) && now.st.st_size == 0);
    };
    const auto release = [&] {
        if (stillOurs()) sys().unlinkat(dirFd, newName, folder ? AT_REMOVEDIR : 0);
    };
    if (!reservation.exists() || !stillOurs()) return RenameOutcome::TargetExists;  // taken meanwhile
    if (plainRename(dirFd, oldName, newName) != 0) {
        const int error = errno;
        release();
        if (!lookUp(dirFd, oldName).looksLike(source, *request.fs)) return RenameOutcome::Unknown;
        return error == ENOTEMPTY || error == EISDIR || error == ENOTDIR ? RenameOutcome::TargetExists
                                                                         : outcomeForErrno(error);
    }
    return verifiedMove(dirFd, oldName, newName, source, *request.fs);
}

// Whether the new name is free, as the kernel sees it at this moment. A look-up through a FUSE mount
// may answer from the kernel's cache, which still holds a name another spelling or another process
// has since removed or made; a rename asks the driver afresh about its target, and the kernel
// refuses RENAME_NOREPLACE onto a taken name before the driver (which refuses the flag) is asked.
// Ok: the driver took the flag after all and the file has moved.
RenameOutcome freshTargetCheck(int dirFd, const char* oldName, const char* newName) {
    if (sys().renameat2(dirFd, oldName, dirFd, newName, posix::kNoReplaceFlag) == 0) return RenameOutcome::Ok;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) return RenameOutcome::SourceMissing;  // free: the flag was refused
    return error == EEXIST || error == ENOTEMPTY ? RenameOutcome::TargetExists : outcomeForErrno(error);
}

// Without RENAME_NOREPLACE, links or a safe reservation (fusefat, unknown drivers): the target is
// checked afresh to be free and the file is moved by a plain rename at once. Another process creating
// the name between the check and the rename would lose its file; the driver offers no exclusive step
// that does not damage the volume. The caller has just found the target free.
RenameOutcome checkedPlainRename(int dirFd, const char* oldName, const char* newName, const Entry& source,
                                 const Request& request) {
    // The steps through a case change's temporary name go without: that name is the run's own, and
    // the new spelling is the name the file itself held a moment ago. A kill between them leaves the
    // file under the temporary name, which the same rename run again finishes.
    if (request.fs->reservations && request.caseFix == CaseFix::Allowed) {
        return reservedRename(dirFd, oldName, newName, source, request);
    }
    if (request.fs->kind == FileSystemDescription::Kind::FuseFat) {
        if (!roomForNewEntry(dirFd) || !roomInVolumeRoot(dirFd, newName)) return RenameOutcome::Unknown;
        if (S_ISDIR(source.st.st_mode) && !folderIsEmpty(dirFd, oldName)) return RenameOutcome::Unknown;
        // The checks above took time: the name is asked about again right before the move.
        const RenameOutcome check = freshTargetCheck(dirFd, oldName, newName);
        if (check == RenameOutcome::Ok) return RenameOutcome::Ok;
        if (check == RenameOutcome::TargetExists) return targetTaken(dirFd, oldName, newName, request);
        if (check != RenameOutcome::SourceMissing) return check;
    }
    if (plainRename(dirFd, oldName, newName) != 0) {
        const int error = errno;
        if (!lookUp(dirFd, oldName).looksLike(source, *request.fs)) return RenameOutcome::Unknown;  // not where it was
        if (error == EEXIST || error == ENOTEMPTY || error == EISDIR || error == ENOTDIR) {
            return RenameOutcome::TargetExists;  // created by someone else since the check
        }
        return outcomeForErrno(error);
    }
    return verifiedMove(dirFd, oldName, newName, source, *request.fs);
}

// For file systems without RENAME_NOREPLACE. Files: a hard link and an unlink, which never replaces;
// where links are refused, the reserved or checked plain rename, as for folders.
RenameOutcome renameWithoutFlag(int dirFd, const char* oldName, const char* newName, const Request& request) {
    const FileSystemDescription& fs = *request.fs;
    const Entry source = lookUp(dirFd, oldName);
    if (!source.exists()) return outcomeForErrno(source.error);
    if (!existsFreshly(dirFd, oldName, source, fs)) return RenameOutcome::SourceMissing;
    if (S_ISDIR(source.st.st_mode) || !fs.hardLinks)
        return checkedPlainRename(dirFd, oldName, newName, source, request);

    if (sys().linkat(dirFd, oldName, dirFd, newName, 0) == 0) {
        // A driver may answer yes without making the link: the old name goes only once the new one
        // holds the file.
        if (!lookUp(dirFd, newName).looksLike(source, fs)) return RenameOutcome::Unknown;
        if (sys().unlinkat(dirFd, oldName, 0) == 0) return verifiedMove(dirFd, oldName, newName, source, fs);
        if (lookUp(dirFd, newName).looksLike(source, fs)) sys().unlinkat(dirFd, newName, 0);  // our own second link
        return RenameOutcome::Unknown;
    }
    const int linkError = errno;
    if (linkError == EEXIST) return targetTaken(dirFd, oldName, newName, request);
    if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == EXDEV || linkError == EMLINK ||
        linkError == ENOSYS || (linkError == ENOENT && lookUp(dirFd, oldName).exists())) {
        return checkedPlainRename(dirFd, oldName, newName, source, request);
    }
    return outcomeForErrno(linkError);
}

// The exclusive rename is asked for on every file system, also where the description says it is
// refused: its refusal comes after the kernel's own fresh look at the target (see freshTargetCheck).
RenameOutcome renameIn(int dirFd, const char* oldName, const char* newName, const Request& request) {
    if (sys().renameat2(dirFd, oldName, dirFd, newName, posix::kNoReplaceFlag) == 0) return RenameOutcome::Ok;
    const int error = errno;
    switch (error) {
        case EEXIST:
        case ENOTEMPTY: return targetTaken(dirFd, oldName, newName, request);
        case EINVAL:  // FUSE drivers, and file systems the description does not know
        case ENOSYS: return renameWithoutFlag(dirFd, oldName, newName, request);
        default: return outcomeForErrno(error);
    }
}

RenameOutcome renameEncoded(int dirFd, const std::string& oldName, const std::string& newName, const Request& request) {
    if (oldName == newName) {
        const Entry entry = lookUp(dirFd, oldName.c_str());
        if (existsFreshly(dirFd, oldName.c_str(), entry, *request.fs)) return RenameOutcome::Ok;
        if (entry.exists()) return RenameOutcome::SourceMissing;
        return entry.error == ENOTDIR ? RenameOutcome::SourceMissing : outcomeForErrno(entry.error);
    }
    const RenameOutcome outcome = renameIn(dirFd, oldName.c_str(), newName.c_str(), request);
    if (outcome != RenameOutcome::SourceMissing) return outcome;
    // An interrupted case-only change left the file under its temporary name: finish it.
    const std::string temporary = temporaryName(oldName.c_str(), newName.c_str());
    if (!lookUp(dirFd, temporary.c_str()).exists()) return outcome;
    const RenameOutcome finished = renameIn(dirFd, temporary.c_str(), newName.c_str(), request.plain());
    if (finished == RenameOutcome::Ok) return finished;
    return renameIn(dirFd, temporary.c_str(), oldName.c_str(), request.plain()) == RenameOutcome::Ok
               ? finished
               : RenameOutcome::Unknown;
}

}  // namespace

// The session holds each folder as the attribute and case commands do: one descriptor per folder
// cell, what it first led to remembered, checked again after a folder or link was moved.
struct RenameSession::State {
    posix::FolderHold hold;

    // The open folder of a cell, or the row's outcome.
    std::variant<posix::FolderHold::Folder, RenameOutcome> folderFor(std::u16string_view cell) {
        const posix::FolderHold::Opened opened = hold.open(cell);
        if (opened) return opened.folder;
        return opened.error == ENOENT || opened.error == ENOTDIR ? RenameOutcome::SourceMissing
                                                                 : RenameOutcome::Unknown;
    }
    void noteMove(int dirFd, const char* newName) { hold.noteMove(dirFd, newName); }
};

RenameSession::RenameSession() : m_state(std::make_unique<State>()) {}
RenameSession::~RenameSession() = default;

RenameOutcome RenameSession::rename(std::u16string_view folder, std::u16string_view oldName,
                                    std::u16string_view newName) {
    return renameRow(folder, oldName, newName, false);
}

RenameOutcome RenameSession::finishInterrupted(std::u16string_view folder, std::u16string_view oldName,
                                               std::u16string_view newName) {
    return renameRow(folder, oldName, newName, true);
}

RenameOutcome RenameSession::renameRow(std::u16string_view folder, std::u16string_view oldName,
                                       std::u16string_view newName, bool finishLink) {
    if (!posix::isEntryName(newName)) return RenameOutcome::InvalidName;
    if (!posix::isEntryName(oldName)) return RenameOutcome::SourceMissing;
    if (!folder.empty() && folder.back() != u'/') {
        // The full path is the plain concatenation: a folder cell without its separator glues its last
        // component onto both names.
        const size_t cut = folder.rfind(u'/') + 1;  // npos + 1 == 0
        const std::u16string_view stem = folder.substr(cut);
        return renameRow(folder.substr(0, cut), std::u16string(stem).append(oldName),
                         std::u16string(stem).append(newName), finishLink);
    }
    const auto newBytes = encodeFileName(newName);
    if (!newBytes) return RenameOutcome::InvalidName;
    const auto oldBytes = encodeFileName(oldName);
    if (!oldBytes) return RenameOutcome::SourceMissing;  // no name on disk decodes to it

    State& s = *m_state;
    const auto opened = s.folderFor(folder);
    if (const auto* outcome = std::get_if<RenameOutcome>(&opened)) return *outcome;
    const posix::FolderHold::Folder& open = std::get<posix::FolderHold::Folder>(opened);
    const FileSystemDescription& fs = *open.fileSystem;
    // A name the file system refuses is told before anything is touched: drivers answer such names
    // with errors of other meanings (exFAT's ENOENT, fusefat's EPERM) or lose the file.
    if (*oldBytes != *newBytes) {
        if (const RenameOutcome refusal = nameRefusal(fs, newName); refusal != RenameOutcome::Ok) return refusal;
    }
    const int dirFd = open.fd;
    const Request request{&fs, CaseFix::Allowed, sameIgnoringCase(oldName, newName), finishLink};
    const RenameOutcome outcome = renameEncoded(dirFd, *oldBytes, *newBytes, request);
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
    if (posix::systemCalls().statx(dirFd, name, flags, mask, &st) != 0) return std::nullopt;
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
    const auto opened = m_state->folderFor(folder);
    if (!std::holds_alternative<posix::FolderHold::Folder>(opened)) return std::nullopt;
    return identityAt(std::get<posix::FolderHold::Folder>(opened).fd, bytes->c_str());
}

std::optional<RenameSession::Folder> RenameSession::folder(std::u16string_view cell) {
    if (!cell.empty() && cell.back() != u'/') return std::nullopt;
    const auto opened = m_state->folderFor(cell);
    if (!std::holds_alternative<posix::FolderHold::Folder>(opened)) return std::nullopt;
    const int fd = std::get<posix::FolderHold::Folder>(opened).fd;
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
    const auto opened = m_state->folderFor(cell);
    if (!std::holds_alternative<posix::FolderHold::Folder>(opened)) return false;
    const int dirFd = std::get<posix::FolderHold::Folder>(opened).fd;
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
