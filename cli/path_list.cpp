#include "cli/path_list.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/paths.h"
#include "platform/file_name_encoding.h"

namespace quill::cli {
namespace {

std::FILE* openForReading(const std::string& name) {
#ifdef _WIN32
    // The name arrives as UTF-8; the narrow call would read it in the ANSI code page.
    const std::u16string wide = platform::decodeFileName(name);
    return ::_wfopen(std::wstring(wide.begin(), wide.end()).c_str(), L"rb");
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

void addPath(std::string& path, char separator, std::vector<std::string>& paths) {
#ifdef _WIN32
    if (separator == '\n' && path.ends_with('\r')) path.pop_back();
#else
    (void)separator;
#endif
    if (!path.empty()) paths.push_back(std::move(path));
    path.clear();
}

}  // namespace

bool readPathList(std::FILE* in, char separator, std::vector<std::string>& paths) {
    std::string pending;
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        std::string_view data(chunk.data(), n);
        while (!data.empty()) {
            const size_t end = data.find(separator);
            if (end == std::string_view::npos) {
                pending.append(data);
                break;
            }
            pending.append(data.substr(0, end));
            addPath(pending, separator, paths);
            data.remove_prefix(end + 1);
        }
        if (n < chunk.size()) break;
    }
    if (std::ferror(in)) return false;
    addPath(pending, separator, paths);
    return true;
}

std::optional<std::vector<std::u16string>> collectPaths(std::vector<std::string> arguments,
                                                        const std::optional<std::string>& from, char separator,
                                                        std::string& error) {
    if (from) {
        const bool standardInput = *from == "-";
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(nullptr, &std::fclose);
        if (!standardInput) {
            file.reset(openForReading(*from));
            if (!file) {
                error = "cannot read " + *from + ": " + std::strerror(errno);
                return std::nullopt;
            }
        }
        if (!readPathList(standardInput ? stdin : file.get(), separator, arguments)) {
            error = "cannot read " + (standardInput ? std::string("standard input") : *from);
            return std::nullopt;
        }
    }
    auto paths = gatherPaths(arguments);
    if (!paths) error = "cannot read the current directory for a relative PATH";
    return paths;
}

}  // namespace quill::cli
