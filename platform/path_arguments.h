#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

#ifdef _WIN32
// The full form of one PATH argument, as the system itself resolves it (GetFullPathNameW): relative
// to the current directory of its drive, '/' read as '\', "." and ".." parts resolved. Trailing
// separators then go, except after a drive, so "dir\" names the folder dir and not an empty name in
// it. nullopt when the system cannot resolve it.
std::optional<std::u16string> fullPath(std::u16string_view argument);

// The command line's PATHs with their wildcards expanded, as Windows programs expand them: an argument
// whose last part holds '*' or '?' (which no name can hold) stands for the entries of its folder that
// match, in the order the system lists them, "." and ".." left out, each with the argument's folder
// part as given. One that matches nothing stays as it is.
std::vector<std::string> expandWildcards(const std::vector<std::string>& arguments);
#else
// The absolute form of one PATH argument, as bytes. A relative PATH is joined to `currentDirectory`.
// Only clean-ups that cannot change which file is meant are made: repeated slashes, "." parts and
// trailing slashes go, so "dir/" names the folder dir and not an empty name inside it. A PATH whose
// last part is ".." is resolved, since no row can be named "..". Every other byte stays as given.
std::string absolutePath(std::string_view argument, std::string_view currentDirectory);

// The process's current directory as bytes; nullopt when it cannot be read (it was removed, say).
std::optional<std::string> currentDirectory();
#endif

// The full path of every argument, decoded losslessly into the paths that file-list rows are made
// from; nullopt when a relative one cannot be resolved because the current directory is unreadable.
std::optional<std::vector<std::u16string>> gatherPaths(const std::vector<std::string>& arguments);

}  // namespace quill::platform
