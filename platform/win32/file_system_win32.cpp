#include <windows.h>

#include <string>

#include "platform/file_system.h"

namespace quill::platform {

FileSystemDescription describeFileSystem(std::u16string_view folder) {
    using Kind = FileSystemDescription::Kind;
    FileSystemDescription d;
    std::wstring path(folder.begin(), folder.end());
    if (path.empty()) path = L".\\";
    if (path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return d;
    wchar_t name[MAX_PATH + 1];
    DWORD maxComponent = 0, flags = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, nullptr, &maxComponent, &flags, name, MAX_PATH + 1)) return d;
    for (const wchar_t* c = name; *c; ++c) d.type.push_back(static_cast<char>(*c < 0x80 ? *c : '?'));
    d.maxNameLength = maxComponent ? maxComponent : 255;
    d.nameLengthUnit = FileSystemDescription::LengthUnit::Utf16Units;
    d.noReplaceRename = true;  // MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces
    d.foldsCase = (flags & FILE_CASE_SENSITIVE_SEARCH) == 0;
    d.keptModes = true;
    d.reservations = true;
    // Windows' own naming on every volume: these characters and U+0001 to U+001F never name a file.
    d.refusedCharacters = u"\"*:<>?\\|";
    d.refusesControlCharacters = true;
    if (d.type == "NTFS" || d.type == "ReFS") {
        // File IDs name a file by all its names and survive a remount; a freed record's sequence
        // number changes, so no new file is given the ID of a deleted one.
        d.kind = Kind::Native;
        d.hardLinks = (flags & FILE_SUPPORTS_HARD_LINKS) != 0 || d.type == "NTFS";
        d.stableInodes = true;
        d.inodesReused = false;
        d.inodesNameFiles = true;
    } else if (d.type == "FAT" || d.type == "FAT32" || d.type == "exFAT") {
        // File IDs follow the directory entry, which a rename may move.
        d.kind = Kind::Fat;
        d.longNameIsInvalid = true;
    }
    return d;
}

}  // namespace quill::platform
