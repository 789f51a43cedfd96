#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rename_outcome.h"

namespace quill::platform {

// What a folder's file system really offers, read once per folder and used by every part that
// renames, changes attributes, foresees or records: the rename, the attribute and case commands,
// the prediction and the run record. Unknown drivers get the conservative answer to every question.
struct FileSystemDescription {
    enum class Kind : uint8_t {
        Unknown,
        Native,   // a kernel file system of the system's own (ext2-4, xfs, btrfs, tmpfs, f2fs; NTFS on Windows)
        Fat,      // vfat or exfat in the kernel; FAT or exFAT volumes on Windows
        FuseFat,  // fusefat
        FuseExfat,
        FuseNtfs,  // ntfs-3g
        Sshfs,
        Bindfs,
        OtherFuse,
    };
    enum class LengthUnit : uint8_t { Bytes, Utf16Units };

    Kind kind = Kind::Unknown;
    std::string type;  // as the system names it ("ext4", "fuse.sshfs", "NTFS"); may be empty

    bool noReplaceRename = false;  // an exclusive rename that never replaces (RENAME_NOREPLACE, MoveFileExW)
    bool hardLinks = false;        // link() makes a second name of the same file
    // Inode numbers (file IDs) that name one file by all its names, are kept across mounts and are
    // not given to a new file while the old one lives: fit to tell a file from another after a restart.
    bool stableInodes = false;
    bool inodesReused = true;        // a freed number may be given to a later file (birth time then tells)
    bool trueListingInodes = false;  // a folder listing gives each entry the number a look-up gives
    bool birthTimes = false;         // a true creation time per file
    bool keptModes = true;           // chmod is kept (not every FUSE driver keeps it)
    bool foldsCase = false;          // finds a name under any letter case
    uint32_t maxNameLength = 255;
    LengthUnit nameLengthUnit = LengthUnit::Bytes;

    // Beyond what the description above says, for the rename's steps where no exclusive rename exists.
    // A new name may be held by an empty file (O_EXCL) or folder made for the move and then renamed
    // over: the driver's create and mkdir leave the folder sound. fusefat's do not.
    bool reservations = false;
    // The numbers stat gives name the file, not the name: two names of one file give one number.
    // Where they do not (sshfs, FUSE drivers that number each path), a file is recognised by its type,
    // size and modification time.
    bool inodesNameFiles = false;
    // What the file system refuses in a name, checked before anything is touched: the characters
    // (besides '/' and NUL), control characters (U+0001 to U+001F), anything outside ASCII.
    std::u16string refusedCharacters;
    bool refusesControlCharacters = false;
    bool asciiOnly = false;
    // A name past maxNameLength gives InvalidName (FAT, exFAT: the name is wrong for that disk) or,
    // as the kernel's ENAMETOOLONG always has, Unknown.
    bool longNameIsInvalid = false;

    bool operator==(const FileSystemDescription&) const = default;
};

// Ok when the file system takes `name` (an entry name, as the rename gives it) as it stands;
// otherwise the outcome a rename to it gives: InvalidName for a refused character, InvalidName or
// Unknown for a name too long (see longNameIsInvalid). Shared by the rename and the prediction.
RenameOutcome nameRefusal(const FileSystemDescription& fileSystem, std::u16string_view name);

// The description of the file system holding `folder` (a folder path, with or without its trailing
// separator). Unreadable folders get the default, conservative description.
FileSystemDescription describeFileSystem(std::u16string_view folder);

}  // namespace quill::platform
