/*
 * Takes the kind, size and last write time of a path from one attribute query, and gives nothing
 * when the path is empty or the query fails.
 */
#include <windows.h>

#include <string>

#include "platform/file_facts.h"

namespace quill::platform {

std::optional<FileFacts> readFileFacts(std::u16string_view path) {
    const std::wstring wide(path.begin(), path.end());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FileFacts facts;
    facts.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.size = facts.isFolder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The value stays in FILETIME units, 100 ns ticks since 1601, with no shift to the Unix epoch.
    facts.modified = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                          data.ftLastWriteTime.dwLowDateTime);
    return facts;
}

}  // namespace quill::platform
