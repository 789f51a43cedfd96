#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform {

// Tells when entries of any of a set of folders change on disk: a file or folder created, deleted,
// renamed, or its attributes changed, by this program or any other. Changes are gathered for
// `settle` after the first one, then `notify` runs once, on the watch's own thread; a burst of
// thousands of changes thus costs a handful of calls.
class FolderWatch {
public:
    using Notify = std::function<void()>;
    explicit FolderWatch(Notify notify, std::chrono::milliseconds settle = std::chrono::milliseconds(50));
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    enum class Outcome {
        Watching,     // every folder that exists is watched (a missing one cannot be)
        TooMany,      // more folders than the system's watches allow this program: none is watched
        Unavailable,  // the system gave no watch at all
    };
    // Watches exactly these folders from now on (full paths, a trailing separator allowed); an empty
    // list ends every watch.
    Outcome watch(const std::vector<std::u16string>& folders);

    // At most this many folders are watched: on Linux a quarter of the user's inotify watches, which
    // every program of the user shares, and never more than kMaxFolders.
    static size_t folderBudget();
    static constexpr size_t kMaxFolders = 8192;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace quill::platform
