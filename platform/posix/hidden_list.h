#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quill::platform::posix {

// A folder's ".hidden": the names, one per line, that Linux file managers leave out of the folder's
// view. It is read and replaced through the descriptor of its folder and never through a link.

inline constexpr const char* kHiddenListName = ".hidden";

// True when `name` can stand on a line of its own.
bool fitsHiddenList(std::string_view name);

// The names the folder's list holds: none when it has no list, nullopt when the list cannot be read
// or is not a plain file (a link named ".hidden" is never followed).
std::optional<std::unordered_set<std::string>> readHiddenList(int dirFd);

// The changes a command makes to one folder's list, in the order made: each name, and whether it is
// to be listed. A later change of a name decides. The names are kept end to end, a few bytes beyond
// each name, since a command over a large folder keeps one per row until the list is written.
class HiddenListChanges {
public:
    void add(std::string_view name, bool listed) {
        m_names.append(name).push_back('\0');  // no file name holds a NUL
        m_listed.push_back(listed);
    }
    size_t size() const { return m_listed.size(); }
    bool listed(size_t i) const { return m_listed[i]; }
    // Each name, in the order added.
    std::vector<std::string_view> names() const;

private:
    std::string m_names;
    std::vector<bool> m_listed;
};

// Lists or unlists each name of `changes`, keeping every other line as it was; names newly listed are
// added at the end in the order given. Where something changes, the new list is written to a fresh
// file beside the old one and renamed over it, so a reader sees the old list or the new one, never a
// part. False when the list cannot be read, is not a plain file, or the new one cannot be made; with
// `mayWrite` false, whenever something would change.
bool changeHiddenList(int dirFd, const HiddenListChanges& changes, bool mayWrite = true);

}  // namespace quill::platform::posix
