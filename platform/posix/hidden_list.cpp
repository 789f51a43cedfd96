#include "platform/posix/hidden_list.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace quill::platform::posix {
namespace {

// A list larger than this is not one a file manager wrote or a person keeps: it is left alone.
constexpr off_t kLargestList = 16 << 20;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct List {
    bool exists = false;
    struct stat st {};
    std::string text;
};

std::optional<List> readList(int dirFd) {
    List list;
    const Fd fd(::openat(dirFd, kHiddenListName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return list;
        return std::nullopt;  // ELOOP for a link among them
    }
    if (::fstat(fd.get(), &list.st) != 0 || !S_ISREG(list.st.st_mode) || list.st.st_size > kLargestList) {
        return std::nullopt;
    }
    list.exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        list.text.append(buffer, static_cast<size_t>(n));
        if (list.text.size() > static_cast<size_t>(kLargestList)) return std::nullopt;
    }
    return list;
}

template <typename Line>
void forEachLine(std::string_view text, Line&& line) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        line(text.substr(0, end), end == std::string_view::npos ? text.size() : end + 1);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int exclusiveRename(int dirFd, const char* from, const char* to) {
#ifdef __linux__
    return ::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE);
#else
    (void)dirFd, (void)from, (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// The new list under a fresh name of its own in the folder, then renamed over the old one. A list
// made while none existed does not replace one another program made meanwhile.
bool replaceList(int dirFd, const List& old, std::string_view text) {
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".hidden.quill-%ld-%u", static_cast<long>(::getpid()), counter++);
        temporary = name;
        fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    const Fd file(fd);
    if (old.exists) {
        // The list keeps its owner and mode where the file system keeps them and this process may
        // give them; a list with another owner or mode is still the same list.
        if (::geteuid() == 0 && ::fchown(fd, old.st.st_uid, old.st.st_gid) != 0) errno = 0;
        if (::fchmod(fd, old.st.st_mode & 07777) != 0) errno = 0;
    }
    // On the disk before the rename, so a power cut leaves the old list or the whole new one.
    if (!writeAll(fd, text) || ::fdatasync(fd) != 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return false;
    }
    const char* from = temporary.c_str();
    if (old.exists) {
        if (::renameat(dirFd, from, dirFd, kHiddenListName) == 0) return true;
    } else if (exclusiveRename(dirFd, from, kHiddenListName) == 0) {
        return true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // No exclusive rename on this file system: a link, which never replaces, where there are
        // links; else a plain rename once the name is seen free (a list another program makes in
        // between would be lost).
        if (::linkat(dirFd, from, dirFd, kHiddenListName, 0) == 0) {
            ::unlinkat(dirFd, from, 0);
            return true;
        }
        struct stat st;
        if (errno != EEXIST && ::fstatat(dirFd, kHiddenListName, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
            ::renameat(dirFd, from, dirFd, kHiddenListName) == 0) {
            return true;
        }
    }
    ::unlinkat(dirFd, from, 0);
    return false;
}

// Each name's last place in a list of changes, in one open-addressed table of places and hashes: one
// allocation however many names a command changes in a folder. A large folder's table lies far
// beyond the caches, so each look-up fetches its slot a few names ahead, and a slot's hash is
// compared before its name is fetched.
class NameIndex {
public:
    static constexpr uint32_t npos = UINT32_MAX;
    static constexpr size_t kAhead = 8;  // names hashed and their slots fetched ahead of their look-up

    explicit NameIndex(const std::vector<std::string_view>& names) : m_names(names), m_last(names.size(), true) {
        size_t capacity = 16;
        while (capacity < names.size() * 2) capacity <<= 1;
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        forEachAhead(
            names.size(), [&](size_t i) { return names[i]; },
            [&](size_t i, uint32_t hash) {
                Slot& slot = m_slots[slotOf(names[i], hash)];
                if (slot.place != npos) m_last[slot.place] = false;
                slot = Slot{static_cast<uint32_t>(i), hash};
            });
    }

    // Whether names[i] is the last change of its name.
    bool last(size_t i) const { return m_last[i]; }

    // Calls found(i, place) for lines 0 .. count - 1, with the last place of line(i) among the names or
    // npos.
    template <typename Line, typename Found>
    void findEach(size_t count, Line line, Found found) const {
        forEachAhead(count, line, [&](size_t i, uint32_t hash) { found(i, m_slots[slotOf(line(i), hash)].place); });
    }

private:
    struct Slot {
        uint32_t place = npos;
        uint32_t hash = 0;
    };

    static uint32_t hashOf(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>{}(name)); }

    // Calls use(i, hash of name(i)) in order, each slot fetched kAhead names before its use.
    template <typename Name, typename Use>
    void forEachAhead(size_t count, Name name, Use use) const {
        uint32_t ahead[kAhead];
        const auto fetch = [&](size_t i) {
            ahead[i % kAhead] = hashOf(name(i));
            __builtin_prefetch(&m_slots[ahead[i % kAhead] & m_mask]);
        };
        for (size_t i = 0; i < std::min(count, kAhead); ++i) fetch(i);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t hash = ahead[i % kAhead];
            if (i + kAhead < count) fetch(i + kAhead);
            use(i, hash);
        }
    }

    size_t slotOf(std::string_view name, uint32_t hash) const {
        size_t slot = hash & m_mask;
        while (m_slots[slot].place != npos && (m_slots[slot].hash != hash || m_names[m_slots[slot].place] != name)) {
            slot = (slot + 1) & m_mask;
        }
        return slot;
    }

    const std::vector<std::string_view>& m_names;
    std::vector<Slot> m_slots;
    std::vector<bool> m_last;
    size_t m_mask = 0;
};

}  // namespace

bool fitsHiddenList(std::string_view name) { return !name.empty() && name.find('\n') == std::string_view::npos; }

std::optional<std::unordered_set<std::string>> readHiddenList(int dirFd) {
    const std::optional<List> list = readList(dirFd);
    if (!list) return std::nullopt;
    std::unordered_set<std::string> names;
    forEachLine(list->text, [&](std::string_view line, size_t) {
        if (!line.empty()) names.emplace(line);
    });
    return names;
}

std::vector<std::string_view> HiddenListChanges::names() const {
    std::vector<std::string_view> names;
    names.reserve(m_listed.size());
    std::string_view rest(m_names);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        names.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return names;
}

bool changeHiddenList(int dirFd, const HiddenListChanges& changes, bool mayWrite) {
    if (changes.size() >= NameIndex::npos) return false;
    const std::optional<List> list = readList(dirFd);
    if (!list) return false;
    const std::vector<std::string_view> names = changes.names();
    const NameIndex index(names);
    std::vector<bool> present(names.size(), false);  // whether a line of the list holds the name already
    std::string text;
    text.reserve(list->text.size());
    bool changed = false;
    // The lines a batch at a time, so that a look-up's slot is fetched while those before it are
    // looked up, and a list of many short lines takes no more memory for it.
    struct Line {
        std::string_view text;  // without its end
        size_t length;          // with it
    };
    constexpr size_t kBatch = 1024;
    std::vector<Line> batch;
    batch.reserve(kBatch);
    const auto lookUpBatch = [&] {
        index.findEach(
            batch.size(), [&](size_t i) { return batch[i].text; },
            [&](size_t i, uint32_t at) {
                if (at != NameIndex::npos) {
                    if (!changes.listed(at)) {
                        changed = true;  // unlisted: the line goes
                        return;
                    }
                    present[at] = true;
                }
                text.append(batch[i].text.data(), batch[i].length);
            });
        batch.clear();
    };
    forEachLine(list->text, [&](std::string_view line, size_t length) {
        batch.push_back({line, length});
        if (batch.size() == kBatch) lookUpBatch();
    });
    lookUpBatch();
    for (size_t i = 0; i < names.size(); ++i) {
        if (!changes.listed(i) || present[i] || !index.last(i)) continue;
        if (!fitsHiddenList(names[i])) return false;
        if (!text.empty() && text.back() != '\n') text.push_back('\n');
        text.append(names[i]).push_back('\n');
        changed = true;
    }
    return !changed || (mayWrite && replaceList(dirFd, *list, text));
}

}  // namespace quill::platform::posix
