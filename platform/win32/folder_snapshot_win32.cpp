/*
 * Lists a folder into a snapshot and judges names for a rename before anything is moved. Both
 * snapshot readers start from openFolder(), which sets the name rules and, on failure, the state;
 * on success the caller owns the find handle and sets the state itself. Single entries are looked
 * up by their attributes, and proposed names are checked for form, stored spelling, forbidden
 * characters and length.
 */
#include <windows.h>

#include <string>

#include "platform/folder_snapshot.h"
#include "platform/rename.h"
#include "platform/win32/entry_name.h"

namespace quill::platform {

namespace {

// Starts the folder's listing; INVALID_HANDLE_VALUE where the returned state says why there is none.
FolderSnapshot openFolder(std::u16string_view folder, WIN32_FIND_DATAW& data, HANDLE& find) {
    FolderSnapshot snapshot;
    snapshot.rules = NameRules::Windows;
    snapshot.foldsCase = true;
    std::wstring pattern(folder.begin(), folder.end());
    // The star is appended directly, so the folder must end in its separator: "C:\dir\" becomes
    // "C:\dir\*".
    pattern += L'*';
    find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            snapshot.state = FolderSnapshot::State::Listed;  // the empty root of a drive
        } else if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) {
            snapshot.state = FolderSnapshot::State::Missing;
        } else {
            snapshot.state = FolderSnapshot::State::Unlisted;
        }
    }
    return snapshot;
}

}  // namespace

FolderSnapshot readFolder(std::u16string_view folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = INVALID_HANDLE_VALUE;
    FolderSnapshot snapshot = openFolder(folder, data, find);
    if (find == INVALID_HANDLE_VALUE) return snapshot;
    // openFolder() has already put the first entry in data, so the body runs before the next one
    // is fetched.
    do {
        const std::u16string_view name(reinterpret_cast<const char16_t*>(data.cFileName));
        if (name == u"." || name == u"..") continue;
        snapshot.namesText += name;
        // Names are joined without separators and found by their end offsets: "a.txt" and "bc"
        // give "a.txtbc" with ends 5 and 7.
        snapshot.nameEnds.push_back(static_cast<uint32_t>(snapshot.namesText.size()));
        snapshot.isFolder.push_back((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileW(find, &data));
    // Read before FindClose, which may change the last error. Any other error means the listing
    // broke off; the names gathered so far stay, but the state becomes Unlisted.
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(find);
    snapshot.state = complete ? FolderSnapshot::State::Listed : FolderSnapshot::State::Unlisted;
    return snapshot;
}

FolderSnapshot readFolderFacts(std::u16string_view folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = INVALID_HANDLE_VALUE;
    FolderSnapshot snapshot = openFolder(folder, data, find);
    if (find != INVALID_HANDLE_VALUE) {
        ::FindClose(find);
        // Being able to start the listing is enough here; no names are collected.
        snapshot.state = FolderSnapshot::State::Listed;
    }
    return snapshot;
}

// Windows has no sticky folders: a snapshot never keeps others' entries, so this is never asked.
bool ownedByOthers(std::u16string_view, std::u16string_view) { return false; }

std::optional<bool> lookUpEntry(std::u16string_view folder, std::u16string_view name) {
    std::wstring path(folder.begin(), folder.end());
    path.append(name.begin(), name.end());
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Every failure gives nullopt, so denied access looks the same as a missing entry.
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

RenameOutcome checkRenameNames(std::u16string_view oldName, std::u16string_view newName, std::u16string& stored,
                               bool& respelled) {
    if (!win32::isEntryName(newName)) return RenameOutcome::InvalidName;
    if (!win32::isEntryName(oldName)) return RenameOutcome::SourceMissing;
    const std::u16string_view spelled = win32::storedSpelling(newName);
    if (spelled.empty()) return RenameOutcome::InvalidName;
    // Comparing lengths is enough, as the stored spelling only loses trailing characters. stored
    // is left untouched when nothing was dropped.
    respelled = spelled.size() != newName.size();
    if (respelled) stored.assign(spelled);
    return RenameOutcome::Ok;
}

RenameOutcome nameRefusal(const FolderSnapshot& folder, std::u16string_view name) {
    for (const char16_t c : name) {
        if (c < 0x20 || std::u16string_view(u"\"*<>?|").find(c) != std::u16string_view::npos) {
            return RenameOutcome::InvalidName;
        }
    }
    // A name over the folder's limit gives Unknown, not InvalidName, which is kept for forbidden
    // characters.
    return name.size() > folder.maxNameLength ? RenameOutcome::Unknown : RenameOutcome::Ok;
}

}  // namespace quill::platform
