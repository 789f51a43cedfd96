#include <windows.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <set>
#include <thread>

#include "platform/folder_watch.h"

namespace quill::platform {
namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES;
constexpr ULONG_PTR kStopKey = 0;

// One folder's handle and the read under way on it, which the system fills in when a change comes.
struct Folder {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool pending = false;  // a read is under way
    alignas(DWORD) char buffer[8 * 1024];

    bool read() {
        overlapped = OVERLAPPED{};
        pending = ::ReadDirectoryChangesW(handle, buffer, sizeof buffer, FALSE, kFilter, nullptr, &overlapped,
                                          nullptr) != FALSE;
        return pending;
    }
};

std::wstring folderPath(std::u16string_view folder) {
    std::wstring path(folder.begin(), folder.end());
    // A drive's root keeps its separator; other folders are opened without one.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

struct FolderWatch::State {
    Notify notify;
    std::chrono::milliseconds settle;
    HANDLE port = nullptr;
    std::list<Folder> folders;  // list: each read holds its folder's address
    std::thread thread;

    // False once the watch ends; `changed` says whether a change came.
    bool wait(DWORD timeoutMs, bool& changed) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, timeoutMs)) {
            if (!overlapped) return true;  // the time ran out
            // A read that failed (its folder was removed, say): the folder's entries changed.
            if (key != kStopKey) reinterpret_cast<Folder*>(key)->pending = false;
            changed = true;
            return true;
        }
        if (key == kStopKey) return false;
        auto* folder = reinterpret_cast<Folder*>(key);
        folder->pending = false;
        changed = true;  // no bytes: more changes than the buffer held, which is a change all the same
        folder->read();
        return true;
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            bool changed = false;
            if (!wait(INFINITE, changed)) return;
            if (!changed) continue;
            const Clock::time_point deadline = Clock::now() + settle;
            for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
                if (!wait(static_cast<DWORD>(left), changed)) return;
            }
            notify();
        }
    }

    void start() {
        if (thread.joinable() || folders.empty()) return;
        thread = std::thread([this] { run(); });
    }

    void stopThread() {
        if (!thread.joinable()) return;
        ::PostQueuedCompletionStatus(port, 0, kStopKey, nullptr);
        thread.join();
    }

    // Only with the thread stopped: a cancelled read still completes, and its buffer must live until then.
    void closeAll() {
        for (Folder& folder : folders) {
            if (folder.pending) {
                ::CancelIoEx(folder.handle, &folder.overlapped);
                DWORD bytes = 0;
                ::GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, TRUE);
            }
            ::CloseHandle(folder.handle);
        }
        folders.clear();
        // Completions of the cancelled reads would otherwise reach the next thread with stale keys.
        for (;;) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* overlapped = nullptr;
            if (!::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0) && !overlapped) break;
        }
    }
};

FolderWatch::FolderWatch(Notify notify, std::chrono::milliseconds settle) : m_state(std::make_unique<State>()) {
    m_state->notify = std::move(notify);
    m_state->settle = settle;
    m_state->port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
}

FolderWatch::~FolderWatch() {
    m_state->stopThread();
    m_state->closeAll();
    if (m_state->port) ::CloseHandle(m_state->port);
}

size_t FolderWatch::folderBudget() { return kMaxFolders; }

FolderWatch::Outcome FolderWatch::watch(const std::vector<std::u16string>& folders) {
    State& state = *m_state;
    if (!state.port) return Outcome::Unavailable;
    std::set<std::wstring> wanted;
    for (const std::u16string& folder : folders) {
        if (!folder.empty()) wanted.insert(folderPath(folder));
    }
    std::set<std::wstring> watched;
    for (const Folder& folder : state.folders) watched.insert(folder.path);
    if (wanted == watched) return Outcome::Watching;

    // The set is made anew: a read is cancelled only while no thread waits for its completion.
    state.stopThread();
    state.closeAll();
    if (wanted.size() > folderBudget()) return Outcome::TooMany;
    for (const std::wstring& path : wanted) {
        Folder& folder = state.folders.emplace_back();
        folder.path = path;
        folder.handle =
            ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        const bool opened =
            folder.handle != INVALID_HANDLE_VALUE &&
            ::CreateIoCompletionPort(folder.handle, state.port, reinterpret_cast<ULONG_PTR>(&folder), 0);
        if (!opened || !folder.read()) {
            // A missing folder is not watched; its rows are foreseen to fail.
            if (folder.handle != INVALID_HANDLE_VALUE) ::CloseHandle(folder.handle);
            state.folders.pop_back();
        }
    }
    state.start();
    return Outcome::Watching;
}

}  // namespace quill::platform
