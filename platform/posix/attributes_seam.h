#pragma once

namespace quill::platform::posix {

// Called once a listed file has been opened, before its word is read or written: tests swap a link in
// for the file at that moment, a race no file system produces on demand. nullptr removes it.
void setAttributeFileOpenedHookForTesting(void (*hook)());

}  // namespace quill::platform::posix
