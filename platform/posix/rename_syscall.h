#pragma once

namespace quill::platform::posix {

// The one call through which the POSIX rename asks for RENAME_NOREPLACE. Tests put their own in its
// place to produce error numbers that no local file system gives on demand (EIO, EROFS, a file system
// without the flag); nullptr restores the real call.
using RenameAtFunction = int (*)(int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                                 unsigned int flags);
void setRenameAtForTesting(RenameAtFunction function);

// The flag value passed for "do not replace the target".
inline constexpr unsigned int kNoReplaceFlag = 1;  // RENAME_NOREPLACE

}  // namespace quill::platform::posix
