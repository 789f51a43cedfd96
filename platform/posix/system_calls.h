#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace quill::platform::posix {

// Every system call of the platform layer that touches a file system goes through this one table, so
// a test can make any of them fail, or answer success without doing the work, for the names it picks:
// what a driver does wrong that no real file system does on demand. The real calls are the default.
// Each entry has the signature of the call it stands for.
struct SystemCalls {
    int (*renameat2)(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned int flags);
    int (*linkat)(int oldDirFd, const char* oldName, int newDirFd, const char* newName, int flags);
    int (*unlinkat)(int dirFd, const char* name, int flags);
    int (*openat)(int dirFd, const char* name, int flags, mode_t mode);
    int (*mkdirat)(int dirFd, const char* name, mode_t mode);
    int (*fstatat)(int dirFd, const char* name, struct stat* st, int flags);
    int (*statx)(int dirFd, const char* name, int flags, unsigned int mask, struct statx* st);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fdatasync)(int fd);
    int (*fsetxattr)(int fd, const char* attribute, const void* value, size_t size, int flags);
    ssize_t (*fgetxattr)(int fd, const char* attribute, void* value, size_t size);
    int (*fchmodat)(int dirFd, const char* name, mode_t mode, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
};

// The flag values the table's callers pass.
inline constexpr unsigned int kNoReplaceFlag = 1;  // RENAME_NOREPLACE

// The calls of the running system.
const SystemCalls& realSystemCalls();

// The table in force: the real calls unless a test set its own.
const SystemCalls& systemCalls();

// Puts `calls` in force until the next call; nullptr restores the real calls. Not for use while
// another thread makes platform calls.
void setSystemCallsForTesting(const SystemCalls* calls);

}  // namespace quill::platform::posix
