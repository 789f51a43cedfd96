#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

// One entry of a folder as a file picker shows it.
struct FolderEntry {
    std::u16string name;    // decoded with the file-name encoding: encoding it gives the bytes on disk
    bool isFolder = false;  // a folder, or a link to one
    uint64_t size = 0;      // bytes of a file (of a link's target); 0 for folders
    int64_t modified = 0;   // last write, seconds since 1970-01-01 UTC; 0 where unknown
};

// Every entry of `folder` except "." and "..", hidden ones included, in the file system's order.
// Nothing when the folder cannot be opened. An entry that vanishes while it is read is left out.
std::optional<std::vector<FolderEntry>> listFolder(std::u16string_view folder);

// Whether `path` names a folder (following links).
bool isFolder(std::u16string_view path);

}  // namespace quill::platform
