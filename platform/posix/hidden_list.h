#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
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

// Lists (true) or unlists (false) each name, the last entry for a name deciding, keeping every other
// line as it was; names newly listed are added at the end in the order given. Where something
// changes, the new list is written to a fresh file beside the old one and renamed over it, so a
// reader sees the old list or the new one, never a part. False when the list cannot be read, is not
// a plain file, or the new one cannot be made; with `mayWrite` false, whenever something would change.
bool changeHiddenList(int dirFd, const std::vector<std::pair<std::string, bool>>& names, bool mayWrite = true);

}  // namespace quill::platform::posix
