#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

// Where this user's run records are kept, ending in its separator: $XDG_STATE_HOME/quillmark/
// (~/.local/state/quillmark/ when unset or not absolute) on POSIX, %LOCALAPPDATA%\Quillmark\runs\ on
// Windows. Nothing when neither can be told.
std::optional<std::u16string> recordFolder();

// Makes the folder and its missing parents, private to the user. False when it cannot be made.
bool makeFolders(std::u16string_view folder);

// A name for a new record that sorts by the time it is made: "run-20261225T221530.123456Z-4242".
std::u16string newRecordStem();

// A file that only grows at its end, held for the life of the object so others can tell that its
// writer still runs. Nothing is buffered: append() hands the bytes to the system, sync() waits until
// they are on the disk.
class AppendOnlyFile {
public:
    // A new file, which must not exist yet, private to the user.
    static std::unique_ptr<AppendOnlyFile> create(std::u16string_view path, std::string& error);
    // An existing file, to add to its end; nothing when it cannot be opened or a live writer holds it.
    static std::unique_ptr<AppendOnlyFile> openForAppend(std::u16string_view path);

    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    bool append(std::string_view bytes);
    bool sync();

private:
    explicit AppendOnlyFile(intptr_t handle) : m_handle(handle) {}
    intptr_t m_handle;
};

// The whole file; false when it cannot be read.
bool readWholeFile(std::u16string_view path, std::string& out);

// True while the writer of the file still holds it.
bool heldByWriter(std::u16string_view path);

struct FolderFile {
    std::u16string name;
    uint64_t size = 0;
};
// The regular files of a folder (no links followed), in no order.
std::vector<FolderFile> filesIn(std::u16string_view folder);

bool removeFile(std::u16string_view path);

}  // namespace quill::platform
