#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/rename.h"

namespace quill::platform {

// How a folder's file system treats the names given to it.
enum class NameRules : uint8_t {
    Posix,         // any bytes but '/' and NUL, up to the file system's length in bytes
    Fat,           // no control characters nor " * / : < > ? \ |, at most 255 units
    FatAsciiOnly,  // the same, and nothing outside ASCII (FAT through FUSE)
    Windows,       // no control characters nor " * / : < > ? \ |
};

// One folder as a rename in it would find it, read once and changing nothing: its entries and the rules
// of its file system. A whole run can be foreseen from these without a look at the disk per row.
struct FolderSnapshot {
    enum class State : uint8_t {
        Listed,       // the entries below are all there is
        Missing,      // no folder under this path: every rename in it gives "source missing"
        Unreachable,  // the folder cannot be opened (a rename in it gives "unknown")
        Unlisted,     // it opens but cannot be listed: renames in it cannot be foreseen
    };
    State state = State::Missing;
    bool foldsCase = false;  // finds a name under any letter case
    bool readOnly = false;   // a read-only file system, which refuses a rename before anything else
    bool writable = true;    // this process may add and remove entries
    // A sticky folder of another user: of its entries this process may move only its own.
    bool keepsOthersEntries = false;
    NameRules rules = NameRules::Posix;
    size_t maxNameLength = 255;        // in bytes under Posix rules, in UTF-16 units otherwise
    FileSystemDescription fileSystem;  // on POSIX, the rules above come from it
    // The folder's path without links or "..", with its separator, where it differs from the path
    // read (a link to a folder, "sub/.."): two paths of one folder are one folder to a run.
    std::u16string resolved;

    // The entries' names one after the other; entry i ends at nameEnds[i]. While every name is ASCII,
    // as most folders' are, they are kept a byte a unit in asciiText (half the room) and namesText is
    // empty; otherwise all are in namesText.
    std::u16string namesText;
    std::string asciiText;
    std::vector<uint32_t> nameEnds;
    std::vector<bool> isFolder;  // a folder, or a link to one

    size_t entryCount() const { return nameEnds.size(); }
    bool ascii() const { return namesText.empty(); }
    std::u16string_view name(size_t entry) const {
        return std::u16string_view(namesText).substr(begin(entry), size(entry));
    }
    std::string_view asciiName(size_t entry) const {
        return std::string_view(asciiText).substr(begin(entry), size(entry));
    }
    // Calls `use` with the entry's name as a std::u16string_view or, in an ASCII folder, a std::string_view.
    template <typename Use>
    decltype(auto) withName(size_t entry, Use&& use) const {
        return ascii() ? use(asciiName(entry)) : use(name(entry));
    }

private:
    size_t begin(size_t entry) const { return entry == 0 ? 0 : nameEnds[entry - 1]; }
    size_t size(size_t entry) const { return nameEnds[entry] - begin(entry); }
};

// Reads the folder (which ends in its separator), as renameNoReplace would meet it.
FolderSnapshot readFolder(std::u16string_view folder);

// The same without the entries, which take most of the time of a large folder: State::Listed stands
// for a folder that opens for listing, whose entries were not read.
FolderSnapshot readFolderFacts(std::u16string_view folder);

// One entry of a folder that can be searched but not listed (State::Unlisted): nothing when no entry
// is found under the name, else whether it is a folder (or a link to one).
std::optional<bool> lookUpEntry(std::u16string_view folder, std::u16string_view name);

// Whether the folder holds an entry under the name that another user owns, which a folder keeping
// others' entries will not let this process move.
bool ownedByOthers(std::u16string_view folder, std::u16string_view name);

// What renameNoReplace answers for two names before it looks at the disk: InvalidName or
// SourceMissing for a name that cannot name an entry of a folder, else Ok. When the folder will spell
// the new name otherwise, `respelled` is set and `stored` holds that spelling.
RenameOutcome checkRenameNames(std::u16string_view oldName, std::u16string_view newName, std::u16string& stored,
                               bool& respelled);

// Ok when the folder's file system holds a free new name as given; otherwise the outcome its
// refusal gives: InvalidName for characters or a length it does not take (FAT), Unknown for
// a name past the length limit of a native file system.
RenameOutcome nameRefusal(const FolderSnapshot& folder, std::u16string_view name);

}  // namespace quill::platform
