#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/rename.h"
#include "platform/rename_temporary.h"
#include "platform/win32/entry_name.h"

namespace quill::platform {
namespace {

std::wstring widePath(std::u16string_view folder, std::u16string_view name) {
    std::wstring path;
    path.reserve(folder.size() + name.size());
    for (const char16_t c : folder) path.push_back(static_cast<wchar_t>(c));
    for (const char16_t c : name) path.push_back(static_cast<wchar_t>(c));
    return path;
}

RenameOutcome outcomeForError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return RenameOutcome::SourceMissing;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return RenameOutcome::TargetExists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return RenameOutcome::InvalidName;
        default: return RenameOutcome::Unknown;  // access denied, sharing violation, write protect, ...
    }
}

RenameOutcome moveOnce(const std::wstring& from, const std::wstring& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return RenameOutcome::Ok;  // no MOVEFILE_REPLACE_EXISTING
    const RenameOutcome outcome = outcomeForError(::GetLastError());
    // "Not found" and "invalid name" may be about either name (a new name too long for the path is
    // "not found" under Wine); only a source that is really absent is reported as missing.
    if (outcome == RenameOutcome::SourceMissing || outcome == RenameOutcome::InvalidName) {
        const bool sourceThere = ::GetFileAttributesW(from.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (outcome == RenameOutcome::SourceMissing && sourceThere) return RenameOutcome::Unknown;
        if (outcome == RenameOutcome::InvalidName && !sourceThere) return RenameOutcome::SourceMissing;
    }
    return outcome;
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                                  reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// True when the folder lists an entry spelled exactly like `name`.
bool folderHoldsExactName(std::u16string_view folder, std::u16string_view name) {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(widePath(folder, name).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    ::FindClose(find);
    return std::u16string_view(reinterpret_cast<const char16_t*>(data.cFileName)) == name;
}

// Some file systems report a case-only move as done and keep the old spelling, so such a change always
// goes through the temporary name; each step refuses to replace, a failed second step puts the old
// name back, and a rerun after an interruption between the steps finishes the change.
RenameOutcome renameThroughTemporary(std::u16string_view folder, std::u16string_view oldName,
                                     std::u16string_view newName) {
    const std::wstring from = widePath(folder, oldName);
    const std::wstring temporary = widePath(folder, caseChangeTemporaryName(oldName, newName));
    RenameOutcome first = moveOnce(from, temporary);
    if (first == RenameOutcome::SourceMissing && ::GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES) {
        first = RenameOutcome::Ok;  // left there by an interrupted run of this rename
    }
    if (first != RenameOutcome::Ok) return first == RenameOutcome::TargetExists ? RenameOutcome::Unknown : first;
    const RenameOutcome second = moveOnce(temporary, widePath(folder, newName));
    if (second == RenameOutcome::Ok) return RenameOutcome::Ok;
    if (moveOnce(temporary, from) != RenameOutcome::Ok) return RenameOutcome::Unknown;
    return second;
}

}  // namespace

struct RenameSession::State {};

RenameSession::RenameSession() : m_state(std::make_unique<State>()) {}
RenameSession::~RenameSession() = default;

RenameOutcome RenameSession::rename(std::u16string_view folder, std::u16string_view oldName,
                                    std::u16string_view newName) {
    return renameNoReplace(folder, oldName, newName);
}

namespace {

uint64_t nanosecondsSince1970(const FILETIME& time) {  // of a modification time
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr uint64_t kTicksTo1970 = 116444736000000000ull;  // 100 ns ticks from 1601 to 1970
    return ticks < kTicksTo1970 ? 0 : (ticks - kTicksTo1970) * 100;
}

// Opened for its attributes only, sharing everything, not following a reparse point.
HANDLE openForIdentity(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // The 128-bit file ID where the volume gives one (ReFS numbers do not fit the index above).
    FILE_ID_INFO id;
    // The volume keeps the serial number the volume itself gives (Wine puts the device number in here).
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        uint64_t low = 0, high = 0;
        static_assert(sizeof id.FileId.Identifier == 16);
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        if (high == 0 && low != 0) identity.number = low;
    }
    // No birth time: an NTFS file ID carries the sequence number of its record, so a new file never
    // takes the ID of a deleted one, and Wine derives creation times from times a rename changes.
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modified = nanosecondsSince1970(info.ftLastWriteTime);
    identity.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return identity;
}

}  // namespace

std::optional<FileIdentity> RenameSession::identity(std::u16string_view folder, std::u16string_view name) {
    if (!win32::isEntryName(name)) return std::nullopt;
    const HANDLE handle = openForIdentity(widePath(folder, name));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = identityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

std::optional<RenameSession::Folder> RenameSession::folder(std::u16string_view cell) {
    if (cell.empty() || (cell.back() != u'\\' && cell.back() != u'/')) return std::nullopt;
    const HANDLE handle = openForIdentity(widePath(cell, u""));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Folder> result;
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const std::optional<FileIdentity> identity = identityOfHandle(handle);
    ::CloseHandle(handle);
    if (n == 0 || n >= path.size() || !identity) return std::nullopt;
    path.resize(n);
    // "\\?\C:\dir" for a drive, "\\?\UNC\server\share" for a share: kept in the form the rest
    // of the program writes.
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        path = L"\\\\" + path.substr(8);
    } else if (path.starts_with(L"\\\\?\\") && path.size() <= MAX_PATH) {
        path = path.substr(4);
    }
    if (path.back() != L'\\') path.push_back(L'\\');
    result = Folder{std::u16string(path.begin(), path.end()), *identity, describeFileSystem(cell)};
    return result;
}

// Listings give no file numbers here: every file is looked up.
bool RenameSession::listNumbers(std::u16string_view, size_t, const std::function<void(std::string_view, uint64_t)>&) {
    return false;
}

// MoveFileExW moves in one step: no run leaves a file under two names to finish.
RenameOutcome RenameSession::finishInterrupted(std::u16string_view folder, std::u16string_view oldName,
                                               std::u16string_view newName) {
    return renameNoReplace(folder, oldName, newName);
}

// Windows keeps names as UTF-16 units, but its path rules drop trailing dots and spaces: "readme." is
// stored as "readme".
std::optional<std::u16string> nameAsStored(std::u16string_view newName) {
    const std::u16string_view stored = win32::storedSpelling(newName);
    if (stored.size() == newName.size()) return std::nullopt;
    return std::u16string(stored);
}

RenameOutcome renameNoReplace(std::u16string_view folder, std::u16string_view oldName, std::u16string_view requested) {
    if (!win32::isEntryName(requested)) return RenameOutcome::InvalidName;
    if (!win32::isEntryName(oldName)) return RenameOutcome::SourceMissing;
    // Compare and move under the name the file system will really give the file.
    const std::u16string_view newName = win32::storedSpelling(requested);
    if (newName.empty()) return RenameOutcome::InvalidName;
    const std::wstring from = widePath(folder, oldName);
    if (oldName == newName) {
        return ::GetFileAttributesW(from.c_str()) != INVALID_FILE_ATTRIBUTES ? RenameOutcome::Ok
                                                                             : outcomeForError(::GetLastError());
    }
    if (sameIgnoringCase(oldName, newName)) return renameThroughTemporary(folder, oldName, newName);
    const RenameOutcome outcome = moveOnce(from, widePath(folder, newName));
    if (outcome == RenameOutcome::TargetExists && !folderHoldsExactName(folder, newName)) {
        return renameThroughTemporary(folder, oldName, newName);
    }
    return outcome;
}

}  // namespace quill::platform
