/*
 * Lists a folder through one find handle, turning its records into entries with write times in
 * Unix seconds. A folder that cannot be searched gives nothing, while an empty one gives an empty
 * list, so callers can tell the two apart.
 */
#include <windows.h>

#include "platform/folder_listing.h"

namespace quill::platform {
namespace {

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

int64_t unixSeconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // A zero time stays 0 instead of becoming -11644473600, a date in 1601.
    if (ticks == 0) return 0;
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kEpochDifference = 11'644'473'600;  // 1601-01-01 to 1970-01-01, in seconds
    // Fractions of a second are dropped: 116444736015000000 ticks give 11644473601 seconds, which
    // becomes 1. The subtraction is signed, so times before 1970 come out negative.
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifference;
}

}  // namespace

std::optional<std::vector<FolderEntry>> listFolder(std::u16string_view folder) {
    if (folder.empty()) return std::nullopt;
    std::wstring pattern = wide(folder);
    // Without the separator, "C:\a" would become "C:\a*" and match names in the parent folder.
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    // The basic level leaves out the short 8.3 names, which the picker never shows.
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has not even "." to find.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") continue;
        FolderEntry& entry = entries.emplace_back();
        entry.name.assign(name.begin(), name.end());
        entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.size = entry.isFolder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.modified = unixSeconds(data.ftLastWriteTime);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}

bool isFolder(std::u16string_view path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace quill::platform
