#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>
#include <thread>

#include "platform/file_name_encoding.h"
#include "platform/folder_watch.h"

namespace quill::platform {
namespace {

// What changes a folder's entries as a rename or its prediction sees them; writes into a file do not.
constexpr uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string folderBytes(std::u16string_view folder) {
    while (folder.size() > 1 && folder.back() == u'/') folder.remove_suffix(1);
    return encodeFileName(folder).value_or(std::string());
}

}  // namespace

struct FolderWatch::State {
    Notify notify;
    std::chrono::milliseconds settle;
    int inotify = -1;
    int stop = -1;                       // an eventfd: written once, when the watch ends
    std::map<std::string, int> watches;  // folder bytes -> watch descriptor
    std::thread thread;

    // True when the read brought a change; IN_IGNORED only says a watch was taken off.
    bool drain() {
        alignas(inotify_event) char buffer[16 * 1024];
        bool changed = false;
        for (;;) {
            const ssize_t got = ::read(inotify, buffer, sizeof buffer);
            if (got <= 0) return changed;  // EAGAIN: nothing more for now
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_IGNORED) == 0) changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Waits up to `timeout` (negative: for ever); false once the watch ends.
    bool wait(int timeoutMs, bool& changed) {
        pollfd fds[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return false;
        if (fds[1].revents != 0) return false;
        if (fds[0].revents & POLLIN) changed = drain() || changed;
        return true;
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            bool changed = false;
            if (!wait(-1, changed)) return;
            if (!changed) continue;
            const Clock::time_point deadline = Clock::now() + settle;
            for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
                if (!wait(static_cast<int>(std::min<long long>(left, INT_MAX)), changed)) return;
            }
            notify();
        }
    }
};

FolderWatch::FolderWatch(Notify notify, std::chrono::milliseconds settle) : m_state(std::make_unique<State>()) {
    m_state->notify = std::move(notify);
    m_state->settle = settle;
    m_state->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_state->stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->inotify < 0 || m_state->stop < 0) return;
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

FolderWatch::~FolderWatch() {
    if (m_state->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_state->stop, &one, sizeof one);
        m_state->thread.join();
    }
    if (m_state->inotify >= 0) ::close(m_state->inotify);
    if (m_state->stop >= 0) ::close(m_state->stop);
}

size_t FolderWatch::folderBudget() {
    size_t limit = 8192;  // the kernel's default before it scaled with memory
    std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
    if (long long value = 0; file >> value && value > 0) limit = static_cast<size_t>(value);
    return std::min(kMaxFolders, limit / 4);
}

FolderWatch::Outcome FolderWatch::watch(const std::vector<std::u16string>& folders) {
    State& state = *m_state;
    if (!state.thread.joinable()) return Outcome::Unavailable;
    auto clear = [&] {
        for (const auto& [path, descriptor] : state.watches) ::inotify_rm_watch(state.inotify, descriptor);
        state.watches.clear();
    };
    // The budget is read only for folders to watch: an empty list (a window just opened) costs nothing.
    if (!folders.empty() && folders.size() > folderBudget()) {
        clear();
        return Outcome::TooMany;
    }
    std::map<std::string, int> wanted;
    for (const std::u16string& folder : folders) {
        std::string path = folderBytes(folder);
        if (!path.empty()) wanted.emplace(std::move(path), -1);
    }
    std::map<int, size_t> kept;  // two spellings of one folder (a link) share one descriptor
    for (auto it = state.watches.begin(); it != state.watches.end(); ++it) {
        if (wanted.count(it->first) != 0) ++kept[it->second];
    }
    for (auto it = state.watches.begin(); it != state.watches.end();) {
        if (wanted.count(it->first) != 0) {
            wanted[it->first] = it->second;
            ++it;
        } else {
            if (kept.count(it->second) == 0) ::inotify_rm_watch(state.inotify, it->second);
            it = state.watches.erase(it);
        }
    }
    for (auto& [path, descriptor] : wanted) {
        if (descriptor >= 0) continue;
        descriptor = ::inotify_add_watch(state.inotify, path.c_str(), kEvents);
        if (descriptor >= 0) {
            state.watches[path] = descriptor;
        } else if (errno == ENOSPC || errno == ENOMEM) {
            // The user's watches are used up (by other programs too): none rather than some, so that
            // no folder is silently left out.
            clear();
            return Outcome::TooMany;
        }
        // A folder that is missing or cannot be read is not watched; its rows are foreseen to fail.
    }
    return Outcome::Watching;
}

}  // namespace quill::platform
