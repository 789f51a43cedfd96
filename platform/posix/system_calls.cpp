/*
 * Holds the running system's calls in a constant table, with one shared pointer to the table in
 * force. systemCalls() follows that pointer at each call, so after a swap a reference fetched
 * earlier still leads to the earlier table.
 */
#include "platform/posix/system_calls.h"

#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quill::platform::posix {
namespace {

int realRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned int flags) {
#ifdef __linux__
    return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
#else
    // Only a plain rename, which may replace its target, goes through; any flag is refused before
    // a name is touched.
    if (flags == 0) return ::renameat(oldDirFd, oldName, newDirFd, newName);
    errno = ENOSYS;  // no exclusive rename here: the link / reserved-name paths of the rename do the work
    return -1;
#endif
}

// openat is variadic, so its address does not fit the table's fixed four-argument pointer; the
// wrapper bridges that, as realIoctl does.
int realOpenAt(int dirFd, const char* name, int flags, mode_t mode) { return ::openat(dirFd, name, flags, mode); }

int realStatx(int dirFd, const char* name, int flags, unsigned int mask, struct statx* st) {
    return ::statx(dirFd, name, flags, mask, st);
}

ssize_t realFgetxattr(int fd, const char* attribute, void* value, size_t size) {
    return ::fgetxattr(fd, attribute, value, size);
}

int realIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

constexpr SystemCalls kReal{
    .renameat2 = &realRenameAt2,
    .linkat = &::linkat,
    .unlinkat = &::unlinkat,
    .openat = &realOpenAt,
    .mkdirat = &::mkdirat,
    .fstatat = &::fstatat,
    .statx = &realStatx,
    .write = &::write,
    .fdatasync = &::fdatasync,
    .fsetxattr = &::fsetxattr,
    .fgetxattr = &realFgetxattr,
    .fchmodat = &::fchmodat,
    .ioctl = &realIoctl,
};

const SystemCalls* g_calls = &kReal;

}  // namespace

const SystemCalls& realSystemCalls() { return kReal; }
const SystemCalls& systemCalls() { return *g_calls; }
// Only the address is kept, so the table must outlive its time in force.
void setSystemCallsForTesting(const SystemCalls* calls) { g_calls = calls ? calls : &kReal; }

}  // namespace quill::platform::posix
