/*
 * Hands out one descriptor per cell and keeps it until the bound, a failed check or closeAll()
 * ends it. open() tries the held folders first, then opens the path and compares its device and
 * inode with those the cell first gave. noteMove() raises a counter, and a held cell whose own
 * count lags behind gets one stat in open() before reuse. m_last caches the latest look-up for
 * runs of rows from one folder.
 */
#include "platform/posix/folder_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_name_encoding.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/system_calls.h"

namespace quill::platform::posix {
namespace {

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool isPlainPath(const std::string& path) {
    // realpath returns an absolute path free of links, "." and "..", so "/a/b/" matches once
    // trimmed, while "a/b" or "/a/../b" does not.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    std::string_view given(path);
    while (given.size() > 1 && given.back() == '/') given.remove_suffix(1);
    const bool plain = given == resolved;
    std::free(resolved);
    return plain;
}

FolderHold::Opened failed(int error) { return {FolderHold::Folder{}, error}; }

}  // namespace

FolderHold::FolderHold(size_t maxOpen) : m_maxOpen(maxOpen == 0 ? 1 : maxOpen) {}

FolderHold::~FolderHold() { closeAll(); }

void FolderHold::setBeforeClose(std::function<void(int fd)> beforeClose) { m_beforeClose = std::move(beforeClose); }

void FolderHold::closeAll() {
    while (!m_folders.empty()) drop(m_folders.begin());
}

void FolderHold::drop(HeldFolders::iterator it) {
    if (m_beforeClose) m_beforeClose(it->second.folder.fd);
    ::close(it->second.folder.fd);
    m_folders.erase(it);
    // The erased entry may be the cached one, and open() would read through a dangling iterator.
    m_last = m_folders.end();
}

FolderHold::Opened FolderHold::open(std::u16string_view cell) {
    if (m_last == m_folders.end() || m_last->first != cell) m_last = m_folders.find(cell);
    if (m_last != m_folders.end()) {
        Held& held = m_last->second;
        if (held.checked == m_moves) return {held.folder};
        struct stat st;
        if (::stat(held.path.c_str(), &st) == 0 && Identity{st.st_dev, st.st_ino} == held.identity) {
            held.checked = m_moves;
            return {held.folder};
        }
        drop(m_last);
        return failed(ENOENT);  // the listed path no longer leads to the row's folder
    }

    const auto bytes = encodeFileName(cell);
    if (!bytes || bytes->find('\0') != std::string::npos) return failed(ENOENT);
    std::string path = bytes->empty() ? "." : *bytes;
    // At the bound every folder is closed, not just one: with 64 held, a 65th cell ends all
    // descriptors handed out before.
    if (m_folders.size() >= m_maxOpen) closeAll();
    int fd = ::open(path.c_str(), kFolderOpenFlags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !m_folders.empty()) {
        closeAll();
        fd = ::open(path.c_str(), kFolderOpenFlags);
    }
    if (fd < 0) return failed(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    const Identity identity{st.st_dev, st.st_ino};
    // try_emplace keeps an identity already stored, so a reopened cell is compared with its first
    // folder, while a new cell matches itself.
    const auto seen = m_firstSeen.try_emplace(std::u16string(cell), identity).first;
    if (!(seen->second == identity)) {
        ::close(fd);
        return failed(ENOENT);
    }
    const Folder folder{fd, st.st_dev, &describeFileSystemAt(fd)};
    m_last = m_folders.emplace(std::u16string(cell), Held{folder, identity, std::move(path), m_moves, {}}).first;
    return {folder};
}

void FolderHold::noteMove(int dirFd, const char* newName) {
    if (m_folders.size() == 1 && m_last != m_folders.end()) {
        Held& only = m_last->second;
        if (!only.plain) only.plain = isPlainPath(only.path);
        if (*only.plain) return;
    }
    struct stat st;
    // A failed look-up counts as a move too, since the entry might be a folder or link.
    if (systemCalls().fstatat(dirFd, newName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) ++m_moves;
}

}  // namespace quill::platform::posix
