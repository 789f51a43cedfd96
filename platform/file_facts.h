#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::platform {

// What the list's sort by date, size and type reads of a file: one call per row.
struct FileFacts {
    bool isFolder = false;  // a folder, or a link to one
    uint64_t size = 0;      // bytes of a file (of a link's target); 0 for folders
    int64_t modified = 0;   // last write, in the system's finest unit since an epoch of its own
};

// The facts of the file at `path`, following links; nothing when it cannot be read.
std::optional<FileFacts> readFileFacts(std::u16string_view path);

}  // namespace quill::platform
