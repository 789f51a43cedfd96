#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/file_system.h"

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

// Renames folder + oldName to folder + newName within `folder` (which ends in its separator), and never
// replaces or removes an existing file or folder on any path through the code.
// - An empty new name, ".", "..", or one holding NUL or a separator gives InvalidName and touches nothing.
// - An old name that cannot name an entry of the folder (empty, ".", "..", a separator) gives
//   SourceMissing.
// - A new name equal to the old one is Ok when the file exists and SourceMissing when it does
//   not.
// - A change of letter case alone on a case-insensitive file system succeeds. It goes through a
//   temporary name fixed by the two names, so the same rename run again after an interruption
//   finishes it; a target that is another name of the same file (an interrupted link and unlink)
//   is finished by dropping the old name.
// - Where the file system offers no exclusive rename, the new name is checked after the move to
//   hold the file, and a move that did not happen as asked gives Unknown.
// - Every other failure (access denied, read-only file system, busy, ...) gives Unknown.
RenameOutcome renameNoReplace(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName);

// How the folder spells a name that a successful rename gave: nothing when it reads back exactly as
// given. On POSIX, escaped bytes that together form valid UTF-8 read back as that text.
std::optional<std::u16string> nameAsStored(std::u16string_view newName);

// The same rename for many rows in a row: keeps each folder open between calls, so every name is
// resolved within its folder without walking the folder's path again. Once a folder or link has been
// renamed through the session, a folder cell is used again only while its path still leads to the
// folder it led to when first opened; otherwise its rows give SourceMissing and nothing is touched.
class RenameSession {
public:
    RenameSession();
    ~RenameSession();
    RenameSession(const RenameSession&) = delete;
    RenameSession& operator=(const RenameSession&) = delete;

    RenameOutcome rename(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName);

    // The identity of folder + name (not following a link), looked up in the folder the session holds
    // for the cell, so that a check and the rename after it meet the same folder.
    std::optional<FileIdentity> identity(std::u16string_view folder, std::u16string_view name);

    // The folder a cell leads to as it really is: its path without links or "." and ".." parts
    // (ending in its separator), its own identity and its file system.
    struct Folder {
        std::u16string path;
        FileIdentity identity;
        FileSystemDescription fileSystem;
    };
    std::optional<Folder> folder(std::u16string_view cell);

    // The file numbers of a folder's entries from one listing, where its file system's listings give
    // the numbers a look-up gives: `found` gets each name (as the file-name encoding stores it) with
    // its number; folders and entries of unknown type are left out. At most `limit` entries are read.
    // False, with nothing found, where listings give no true numbers.
    bool listNumbers(std::u16string_view cell, size_t limit,
                     const std::function<void(std::string_view name, uint64_t number)>& found);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace quill::platform
