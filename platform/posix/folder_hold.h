#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/file_system.h"

namespace quill::platform::posix {

// The folders of one command's rows. Each folder cell is opened once by its path (a descriptor that
// only names the folder) and every name of its rows is then resolved within that descriptor, so a
// folder swapped for a link while the command works redirects nothing. The folder a cell led to at
// its first open is remembered for the whole command: a cell opened again (after the bound on open
// folders closed it) must lead to the same folder, or its rows are refused. Once a folder or link has
// been moved through the hold, a held cell is used again only after its path is seen to lead to its
// folder still.
class FolderHold {
public:
    // Rows usually come folder by folder, so a few open folders serve a whole command; the bound keeps
    // a command over rows from thousands of folders within the process's descriptor limit.
    static constexpr size_t kMaxOpenFolders = 64;

    struct Folder {
        int fd = -1;
        dev_t device = 0;
        const FileSystemDescription* fileSystem = nullptr;  // read once per mount, never null
    };
    // The open folder, or the reason there is none: ENOENT (and ENOTDIR) where the cell leads to no
    // folder or to another folder than it led to at first, any other errno where it could not be opened.
    struct Opened {
        Folder folder;
        int error = 0;
        explicit operator bool() const { return error == 0; }
    };

    explicit FolderHold(size_t maxOpen = kMaxOpenFolders);
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    Opened open(std::u16string_view cell);

    // After `newName` was moved into the held folder `dirFd`: a folder or link moved may be a step of
    // other cells' paths ("d/", "link/", "d/../"), so each held cell is checked before its next use.
    void noteMove(int dirFd, const char* newName);

    // Called with each folder's descriptor just before the hold closes it, for work kept per folder.
    void setBeforeClose(std::function<void(int fd)> beforeClose);

    // Closes every folder; what each cell first led to is still remembered.
    void closeAll();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Held {
        Folder folder;
        Identity identity;
        std::string path;      // as opened
        uint64_t checked = 0;  // the move count when the path last led to this folder
        // An absolute path without links or "..": no move inside the folder can change where it leads.
        std::optional<bool> plain;
    };
    using HeldFolders = std::map<std::u16string, Held, std::less<>>;

    void drop(HeldFolders::iterator it);

    size_t m_maxOpen;
    HeldFolders m_folders;
    HeldFolders::iterator m_last = m_folders.end();
    std::map<std::u16string, Identity, std::less<>> m_firstSeen;
    uint64_t m_moves = 0;
    std::function<void(int)> m_beforeClose;
};

}  // namespace quill::platform::posix
