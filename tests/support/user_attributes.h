#pragma once

// The attribute tests keep hidden, system and archive in user.* attributes on POSIX: whether a test
// folder's file system keeps them at all, asked once per test by writing one.

#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace quill::testing {

// Empty where `folder`'s file system keeps user.* attributes; otherwise why a test there skips. The
// probe file is removed again, so the folder is as it was.
inline std::string userAttributesMissing(const TempFolder& folder) {
    const std::string probe = folder.path(".user-attribute-probe");
    folder.write(".user-attribute-probe", "");
    const bool kept = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x0", 3, 0) == 0;
    ::unlink(probe.c_str());
    return kept ? std::string() : "the temporary folder's file system keeps no user.* attributes";
}

}  // namespace quill::testing
