#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_name_encoding.h"
#include "platform/folder_snapshot.h"
#include "platform/posix/file_system_posix.h"
#include "platform/rename.h"

namespace quill::platform {
namespace {

// The rules of the folder's file system, from its description: the same facts the rename uses.
void readRules(int fd, FolderSnapshot& snapshot) {
    const FileSystemDescription& fs = posix::describeFileSystemAt(fd);
    snapshot.fileSystem = fs;
    snapshot.foldsCase = fs.foldsCase;
    snapshot.maxNameLength = fs.maxNameLength;
    snapshot.rules = fs.asciiOnly                  ? NameRules::FatAsciiOnly
                     : fs.refusesControlCharacters ? NameRules::Fat
                                                   : NameRules::Posix;
    // ext4 and f2fs fold case in folders that carry the casefold flag.
    unsigned int flags = 0;
    if (!snapshot.foldsCase && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
        snapshot.foldsCase = true;
    }
    struct statvfs vfs;
    snapshot.readOnly = ::fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    snapshot.writable = ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    // In a sticky folder the kernel lets only the entry's owner, the folder's owner or root move an
    // entry (root stands for the capability here).
    struct stat st;
    const uid_t user = ::geteuid();
    snapshot.keepsOthersEntries =
        user != 0 && ::fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX) != 0 && st.st_uid != user;
}

bool listEntries(int fd, FolderSnapshot& snapshot) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A link to a folder counts as one: rows may reach a folder through it.
            struct stat st;
            folder = ::fstatat(::dirfd(dir), name, &st, entry->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        const std::string_view bytes(name, std::strlen(name));
        const bool ascii =
            std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && snapshot.ascii()) {
            snapshot.asciiText.append(bytes);
        } else {
            if (snapshot.ascii()) {
                // The first name that is not ASCII: every name so far moves to the UTF-16 text.
                snapshot.namesText.reserve(snapshot.asciiText.size() * 2 + bytes.size());
                for (const char c : snapshot.asciiText) snapshot.namesText.push_back(static_cast<char16_t>(c));
                std::string().swap(snapshot.asciiText);
            }
            snapshot.namesText += decodeFileName(bytes);
        }
        snapshot.nameEnds.push_back(
            static_cast<uint32_t>(snapshot.ascii() ? snapshot.asciiText.size() : snapshot.namesText.size()));
        snapshot.isFolder.push_back(folder);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

struct NameScan {
    bool entryName = true;  // not empty, ".", "..", no '/' nor NUL
    bool encodable = true;  // no lone surrogate but the byte escapes
    bool escapes = false;   // holds byte escapes, which may read back as other text
};

NameScan scanName(std::u16string_view name) {
    NameScan scan;
    scan.entryName = !(name.empty() || name == u"." || name == u"..");
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0xD800) {
            if (c == u'/' || c == u'\0') scan.entryName = false;
        } else if (c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            scan.escapes = true;
        } else if (c <= 0xDFFF) {
            scan.encodable = false;
        }
    }
    return scan;
}

}  // namespace

namespace {

// Opens the folder and reads its rules and its resolved path; `fd` receives a descriptor to list it
// by, or -1 where the returned state already says why there is none.
FolderSnapshot openFolder(std::u16string_view folder, int& fd) {
    FolderSnapshot snapshot;
    fd = -1;
    const auto bytes = encodeFileName(folder);
    if (!bytes) return snapshot;  // no folder on disk decodes to it
    const char* path = bytes->empty() ? "." : bytes->c_str();
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return snapshot;
        // A folder that may be searched but not read still takes renames of names we know; one that
        // may not even be searched refuses every name, as a rename in it is refused.
        const int pathFd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool searchable = pathFd >= 0 && ::faccessat(pathFd, ".", X_OK, AT_EACCESS) == 0;
        snapshot.state = searchable ? FolderSnapshot::State::Unlisted : FolderSnapshot::State::Unreachable;
        if (pathFd >= 0) {
            readRules(pathFd, snapshot);
            ::close(pathFd);
        }
        return snapshot;
    }
    readRules(fd, snapshot);
    if (char* real = ::realpath(path, nullptr)) {
        std::string resolved = real;
        std::free(real);
        if (resolved.back() != '/') resolved.push_back('/');
        std::string given = path;
        if (given.back() != '/') given.push_back('/');
        if (resolved != given) snapshot.resolved = decodeFileName(resolved);
    }
    return snapshot;
}

}  // namespace

FolderSnapshot readFolder(std::u16string_view folder) {
    int fd = -1;
    FolderSnapshot snapshot = openFolder(folder, fd);
    if (fd >= 0)
        snapshot.state = listEntries(fd, snapshot) ? FolderSnapshot::State::Listed : FolderSnapshot::State::Unlisted;
    return snapshot;
}

FolderSnapshot readFolderFacts(std::u16string_view folder) {
    int fd = -1;
    FolderSnapshot snapshot = openFolder(folder, fd);
    if (fd >= 0) {
        ::close(fd);
        snapshot.state = FolderSnapshot::State::Listed;
    }
    return snapshot;
}

bool ownedByOthers(std::u16string_view folder, std::u16string_view name) {
    const auto bytes = encodeFileName(std::u16string(folder).append(name));
    struct stat st;
    return bytes && ::lstat(bytes->c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

std::optional<bool> lookUpEntry(std::u16string_view folder, std::u16string_view name) {
    const auto bytes = encodeFileName(std::u16string(folder).append(name));
    struct stat st;
    if (!bytes || ::lstat(bytes->c_str(), &st) != 0) return std::nullopt;
    struct stat target;
    return S_ISDIR(st.st_mode) ||
           (S_ISLNK(st.st_mode) && ::stat(bytes->c_str(), &target) == 0 && S_ISDIR(target.st_mode));
}

RenameOutcome checkRenameNames(std::u16string_view oldName, std::u16string_view newName, std::u16string& stored,
                               bool& respelled) {
    // The order of renameNoReplace's own tests.
    const NameScan newScan = scanName(newName);
    if (!newScan.entryName) return RenameOutcome::InvalidName;
    const NameScan oldScan = scanName(oldName);
    if (!oldScan.entryName) return RenameOutcome::SourceMissing;
    if (!newScan.encodable) return RenameOutcome::InvalidName;
    if (!oldScan.encodable) return RenameOutcome::SourceMissing;
    respelled = false;
    if (newScan.escapes) {
        if (auto spelled = nameAsStored(newName)) {
            stored = std::move(*spelled);
            respelled = true;
        }
    }
    return RenameOutcome::Ok;
}

RenameOutcome nameRefusal(const FolderSnapshot& folder, std::u16string_view name) {
    return nameRefusal(folder.fileSystem, name);
}

}  // namespace quill::platform
