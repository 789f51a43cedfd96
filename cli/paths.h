#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

// The absolute form of one PATH argument, as bytes. A relative PATH is joined to `currentDirectory`.
// Only clean-ups that cannot change which file is meant are made: repeated slashes, "." parts and
// trailing slashes go, so "dir/" names the folder dir and not an empty name inside it. A PATH whose
// last part is ".." is resolved, since no row can be named "..". Every other byte stays as given.
std::string absolutePath(std::string_view argument, std::string_view currentDirectory);

// The process's current directory as bytes; nullopt when it cannot be read (it was removed, say).
std::optional<std::string> currentDirectory();

// absolutePath() for every argument, decoded losslessly into the paths that file-list rows are made
// from. The current directory is read only when some argument is relative.
std::optional<std::vector<std::u16string>> gatherPaths(const std::vector<std::string>& arguments);

}  // namespace quill::cli
