/*
 * Lists a folder's entries with their kind, size and modification time, and tests whether a path
 * is a folder. Both functions first encode the UTF-16 path and reject one that is empty or has no
 * encoding. The listing then works through one descriptor, shared by the directory stream and the
 * stat calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_name_encoding.h"
#include "platform/folder_listing.h"

namespace quill::platform {
namespace {

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir) ::closedir(dir);
    }
};

}  // namespace

std::optional<std::vector<FolderEntry>> listFolder(std::u16string_view folder) {
    const std::optional<std::string> path = encodeFileName(folder);
    if (!path || path->empty()) return std::nullopt;
    const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Once this succeeds the stream owns fd and closedir closes it; on failure fd must be closed
    // by hand.
    DirCloser dir{::fdopendir(fd)};
    if (!dir.dir) {
        ::close(fd);
        return std::nullopt;
    }

    std::vector<FolderEntry> entries;
    while (const dirent* d = ::readdir(dir.dir)) {
        const char* name = d->d_name;
        // Skips "." and ".." but keeps other dot names, such as ".a" or "..a".
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // One lstat per entry for the size and date columns; a link costs a second call, for its target.
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            // A dangling link keeps its own lstat data, so it is listed as a non-folder.
            if (::fstatat(fd, name, &target, 0) == 0) st = target;
        }
        FolderEntry& entry = entries.emplace_back();
        entry.name = decodeFileName(std::string_view(name, std::strlen(name)));
        entry.isFolder = S_ISDIR(st.st_mode);
        entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    }
    return entries;
}

bool isFolder(std::u16string_view path) {
    const std::optional<std::string> bytes = encodeFileName(path);
    struct stat st;
    return bytes && !bytes->empty() && ::stat(bytes->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quill::platform
