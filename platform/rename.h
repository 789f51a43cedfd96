#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/rename_outcome.h"

namespace quill::platform {

// Renames folder + oldName to folder + newName within `folder` (which ends in its separator), and never
// replaces or removes an existing file or folder on any path through the code.
// - An empty new name, ".", "..", or one holding NUL or a separator gives InvalidName and touches nothing.
// - An old name that cannot name an entry of the folder (empty, ".", "..", a separator) gives
//   SourceMissing.
// - A new name equal to the old one is Ok when the file exists and SourceMissing when it does
//   not.
// - A change of letter case alone on a case-insensitive file system succeeds. It goes through a
//   temporary name fixed by the two names, so the same rename run again after an interruption
//   finishes it.
// - A new name that is another hard link of the same file is taken: TargetExists, nothing touched.
// - A new name the folder's file system refuses (its description says which) gives InvalidName, or
//   Unknown for a name past a native file system's length, before anything is touched.
// - Where the file system offers no exclusive rename, the new name is checked after the move to
//   hold the file (by the strongest identity the file system offers), and a move that did not
//   happen as asked gives Unknown. The old name written again by another program meanwhile does
//   not make the move fail.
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

    // The same rename for a row that the run record shows an earlier run began and did not live to
    // finish. Only here may a new name that already is another name of the same file (the link of
    // a link-and-unlink move) be finished by removing the old name, and an empty file (or, for a
    // folder, an empty folder) under the new name, which held the name for the move, be removed
    // before the move is made again; rename() reports both as taken.
    RenameOutcome finishInterrupted(std::u16string_view folder, std::u16string_view oldName,
                                    std::u16string_view newName);

private:
    RenameOutcome renameRow(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName,
                            bool finishLink);

    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace quill::platform
