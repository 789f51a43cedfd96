#pragma once

#include "platform/file_system.h"

namespace quill::platform::posix {

// The description of the file system holding the open folder `dirFd`. Kept per mount for the life of
// the process: the mount table is read once per mount, not per folder.
const FileSystemDescription& describeFileSystemAt(int dirFd);

}  // namespace quill::platform::posix
