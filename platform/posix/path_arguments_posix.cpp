/*
 * Turns path arguments into absolute UTF-16 paths. gatherPaths hands each argument to
 * absolutePath, which puts the working directory before a relative one and tidies the slashes as
 * bytes; decoding comes last. Only a path that ends in ".." is resolved through the file system.
 */
#include "platform/path_arguments.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/file_name_encoding.h"

namespace quill::platform {

std::string absolutePath(std::string_view argument, std::string_view currentDirectory) {
    std::string joined;
    if (argument.empty() || argument[0] != '/') {
        joined.append(currentDirectory).push_back('/');
    }
    joined.append(argument);

    std::string out;
    out.reserve(joined.size());
    bool lastIsDotDot = false;
    size_t at = 0;
    while (at < joined.size()) {
        size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string_view part = std::string_view(joined).substr(at, end - at);
        at = end + 1;
        // In "/home", "a//./b/" becomes "/home/a/b". A ".." is kept, because dropping it with the
        // part before it would go wrong where that part is a link.
        if (part.empty() || part == ".") continue;
        out.push_back('/');
        out.append(part);
        lastIsDotDot = part == "..";
    }
    if (out.empty()) return "/";

    if (lastIsDotDot) {
        // Resolving only here keeps every other path byte-exact; a ".." that leads nowhere stays as
        // given and its rename reports the failure.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(out.c_str(), nullptr), &std::free);
        if (resolved) return resolved.get();
    }
    return out;
}

std::optional<std::string> currentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return std::nullopt;
    return std::string(cwd.get());
}

std::optional<std::vector<std::u16string>> gatherPaths(const std::vector<std::string>& arguments) {
    std::optional<std::string> cwd;
    std::vector<std::u16string> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (!argument.starts_with('/') && !cwd) {
            // Asked for once, at the first relative or empty argument, so absolute paths alone
            // work without a working directory. Failure here gives up the whole list.
            cwd = currentDirectory();
            if (!cwd) return std::nullopt;
        }
        paths.push_back(platform::decodeFileName(absolutePath(argument, cwd ? *cwd : std::string())));
    }
    return paths;
}

}  // namespace quill::platform
