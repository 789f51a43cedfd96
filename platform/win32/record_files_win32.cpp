/*
 * Keeps run records on disk: it finds and creates their folder, names new records, appends to
 * them, and reads, lists and deletes files. A writer's handle shares reading only, and that is the
 * state heldByWriter() probes for from outside. An AppendOnlyFile owns its handle from creation
 * until its destructor closes it.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/record_files.h"

namespace quill::platform {
namespace {

// wchar_t is 16 bits wide on Windows, so both conversions copy unit by unit and surrogate pairs
// pass unchanged.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string narrow(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::optional<std::u16string> recordFolder() {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    // Zero means the variable is unset or empty; a result of at least the buffer size means the
    // value did not fit.
    if (n == 0 || n >= 32768) return std::nullopt;
    std::wstring folder(buffer, n);
    if (folder.back() != L'\\') folder.push_back(L'\\');
    return narrow(folder + L"Quillmark\\runs\\");
}

bool makeFolders(std::u16string_view folder) {
    std::wstring path = wide(folder);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty()) return false;
    // Starts past the "C:\" of a drive path and creates each parent before its child: "C:\a\b"
    // makes "C:\a" at 4 and "C:\a\b" at 6.
    for (size_t at = 3; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != L'\\' && path[at] != L'/') continue;
        const std::wstring part = path.substr(0, at);
        if (!::CreateDirectoryW(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            // Creation can also fail on a folder that is already there, for lack of rights for
            // instance, so an existing folder lets the walk go on.
            const DWORD attributes = ::GetFileAttributesW(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        }
    }
    // ERROR_ALREADY_EXISTS is also given for a plain file of that name, so the last part is
    // checked to be a folder.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string newRecordStem() {
    // UTC, written from year to millisecond with zero padding, so stems sort by time as text.
    SYSTEMTIME t;
    ::GetSystemTime(&t);
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    wchar_t name[96];
    // Microseconds are not in SYSTEMTIME; the counter's low digits keep names of one millisecond apart.
    std::swprintf(name, 96, L"run-%04u%02u%02uT%02u%02u%02u.%03u%03uZ-%lu", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, static_cast<unsigned>(counter.QuadPart % 1000),
                  ::GetCurrentProcessId());
    return narrow(name);
}

// Shared for reading only while it is held: another program can read the record but not write
// to it, which is how heldByWriter() tells a live run.
std::unique_ptr<AppendOnlyFile> AppendOnlyFile::create(std::u16string_view path, std::string& error) {
    // Append access without general write access makes every write land at the end of the file.
    // CREATE_NEW fails on an existing file, so an earlier record is not overwritten.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create the run record (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(reinterpret_cast<intptr_t>(file)));
}

// Opens an existing record only, and a link itself rather than its target. It returns null while
// another writer holds the file, since that handle does not share writing.
std::unique_ptr<AppendOnlyFile> AppendOnlyFile::openForAppend(std::u16string_view path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(reinterpret_cast<intptr_t>(file)));
}

AppendOnlyFile::~AppendOnlyFile() { ::CloseHandle(reinterpret_cast<HANDLE>(m_handle)); }

bool AppendOnlyFile::append(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large input goes in pieces of at most 1 GiB: 2.5 GiB
        // is written as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(reinterpret_cast<HANDLE>(m_handle), bytes.data() + done, chunk, &written, nullptr) ||
            written == 0) {
            // Bytes written before the failure stay in the file. Treating a write of zero bytes as
            // failure keeps the loop from running forever.
            return false;
        }
        done += written;
    }
    return true;
}

// append() may leave its bytes in the system's cache; this asks for them to be written to the
// device.
bool AppendOnlyFile::sync() { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(m_handle)) != 0; }

bool readWholeFile(std::u16string_view path, std::string& out) {
    // Writing must be shared here, or the open would fail on a record that a live run still holds.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A failed open leaves out untouched, whereas a failed read leaves the part read so far in it.
    out.clear();
    char buffer[1 << 16];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) out.append(buffer, got);
    ::CloseHandle(file);
    return ok;
}

bool heldByWriter(std::u16string_view path) {
    // Asks for append access, which a live writer's sharing mode refuses. Nothing is written, and
    // a missing file counts as not held.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

std::vector<FolderFile> filesIn(std::u16string_view folder) {
    std::vector<FolderFile> files;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((wide(folder) + L"*").c_str(), &data);
    // A folder that cannot be listed gives the same empty result as one without files.
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
        files.push_back(
            {narrow(data.cFileName), (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return files;
}

bool removeFile(std::u16string_view path) { return ::DeleteFileW(wide(path).c_str()) != 0; }

}  // namespace quill::platform
