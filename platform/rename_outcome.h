#pragma once

namespace quill::platform {

// How a rename ended, as the rename run maps it onto status texts. The numbers are the ones the
// program has always reported, so logs and replacement rename functions keep their meaning.
enum class RenameOutcome : int {
    Ok = 0,
    SourceMissing = 2,  // nothing exists under the old name
    TargetExists = 13,  // the new name is taken
    InvalidName = 22,   // the new name cannot name a file in this folder
    Unknown = -1,       // any other failure
};

}  // namespace quill::platform
