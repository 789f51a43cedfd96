/*
 * Keeps run records on disk: picks and makes their folder, names, appends to, lists, reads and
 * removes them. An exclusive flock marks a record in use: AppendOnlyFile asks for it on opening
 * and its destructor lets it go by closing the descriptor, while heldByWriter tests for it.
 * AppendOnlyFile::create makes no folders, so makeFolders must come first where the folder may be
 * missing.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/file_name_encoding.h"
#include "platform/posix/system_calls.h"
#include "platform/record_files.h"

namespace quill::platform {
namespace {

std::optional<std::string> bytesOf(std::u16string_view path) { return encodeFileName(path); }

}  // namespace

std::optional<std::u16string> recordFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return decodeFileName(std::string(state) + "/quillmark/");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return decodeFileName(std::string(home) + "/.local/state/quillmark/");
    return std::nullopt;
}

bool makeFolders(std::u16string_view folder) {
    const auto bytes = bytesOf(folder);
    if (!bytes || bytes->empty()) return false;
    const std::string& path = *bytes;
    // The search starts at 1 to skip the root slash: "/a/b/" makes "/a", then "/a/b", and the last
    // mkdir finds the folder there already.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST also comes back for a plain file, so stat has to tell whether a folder is there; it
    // accepts a link to one.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string newRecordStem() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char name[96];
    const size_t n = std::strftime(name, sizeof name, "run-%Y%m%dT%H%M%S", &utc);
    // Zero padding keeps the width fixed, so 5 microseconds reads ".000005Z" and names sort by
    // time; the process id separates runs started in the same microsecond.
    std::snprintf(name + n, sizeof name - n, ".%06ldZ-%ld", static_cast<long>(now.tv_usec),
                  static_cast<long>(::getpid()));
    return decodeFileName(name);
}

std::unique_ptr<AppendOnlyFile> AppendOnlyFile::create(std::u16string_view path, std::string& error) {
    const auto bytes = bytesOf(path);
    if (!bytes) {
        error = "cannot name the run record";
        return nullptr;
    }
    const int fd = ::open(bytes->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create the run record " + *bytes + ": " + std::strerror(errno);
        return nullptr;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);  // tells other programs that this run still goes on
    return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(fd));
}

std::unique_ptr<AppendOnlyFile> AppendOnlyFile::openForAppend(std::u16string_view path) {
    const auto bytes = bytesOf(path);
    if (!bytes) return nullptr;
    const int fd = ::open(bytes->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Unlike in create, a refused lock is a failure here: the file may still have a writer.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(fd));
}

AppendOnlyFile::~AppendOnlyFile() { ::close(static_cast<int>(m_handle)); }

bool AppendOnlyFile::append(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            posix::systemCalls().write(static_cast<int>(m_handle), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than offered: after 60 of 100 the next pass offers the last
        // 40. On failure the part already written stays in the file.
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AppendOnlyFile::sync() { return posix::systemCalls().fdatasync(static_cast<int>(m_handle)) == 0; }

bool readWholeFile(std::u16string_view path, std::string& out) {
    const auto bytes = bytesOf(path);
    if (!bytes) return false;
    const int fd = ::open(bytes->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only after the open, so a failed open leaves the caller's string as it was, while a
    // failed read leaves the part read so far.
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool heldByWriter(std::u16string_view path) {
    const auto bytes = bytesOf(path);
    if (!bytes) return false;
    const int fd = ::open(bytes->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared lock lets two probes overlap without taking each other for a writer; any error but
    // EWOULDBLOCK counts as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::vector<FolderFile> filesIn(std::u16string_view folder) {
    std::vector<FolderFile> files;
    const auto bytes = bytesOf(folder);
    if (!bytes) return files;
    const int fd = ::open(bytes->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return files;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return files;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        // Links are not followed, so they are left out like folders, as is an entry removed since
        // readdir returned it.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({decodeFileName(entry->d_name), static_cast<uint64_t>(st.st_size)});
    }
    ::closedir(dir);
    return files;
}

bool removeFile(std::u16string_view path) {
    const auto bytes = bytesOf(path);
    return bytes && ::unlink(bytes->c_str()) == 0;
}

}  // namespace quill::platform
