#include "cli/path_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/file_name_encoding.h"
#include "platform/path_arguments.h"
#ifdef _WIN32
#include "cli/win/console.h"
#endif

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

// Straight into `data`, sized at once for a file whose size is known, else doubling as it fills.
bool readAll(std::FILE* in, std::string& data) {
    size_t used = data.size();
    size_t expected = 0;
    if (std::fseek(in, 0, SEEK_END) == 0) {
        const long size = std::ftell(in);
        if (size > 0) expected = static_cast<size_t>(size) + 1;  // one more byte sees the end
        std::rewind(in);
    }
    for (;;) {
        data.resize(std::max<size_t>(expected, std::max<size_t>(2 * used, 1 << 20)));
        expected = 0;
        const size_t room = data.size() - used;
        const size_t n = std::fread(data.data() + used, 1, room, in);
        used += n;
        if (n < room) break;
    }
    data.resize(used);
    return !std::ferror(in);
}

// Calls `add` with every non-empty entry of `data`, the separator removed.
template <typename Add>
void forEachEntry(std::string_view data, char separator, Add&& add) {
    while (!data.empty()) {
        size_t end = data.find(separator);
        std::string_view entry = data.substr(0, end);
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
#ifdef _WIN32
        if (separator == '\n' && entry.ends_with('\r')) entry.remove_suffix(1);
#endif
        if (!entry.empty()) add(entry);
    }
}

#ifdef _WIN32
// Notepad and PowerShell write text with a byte-order mark, Windows PowerShell's ">" in UTF-16: such
// a list is read as the UTF-8 it stands for. False for UTF-16 that holds a lone surrogate.
bool toPlainUtf8(std::string& data) {
    if (data.starts_with("\xEF\xBB\xBF")) {
        data.erase(0, 3);
    } else if (data.starts_with("\xFF\xFE")) {
        std::u16string units((data.size() - 2) / 2, u'\0');
        std::memcpy(units.data(), data.data() + 2, units.size() * sizeof(char16_t));
        std::optional<std::string> utf8 = platform::encodeFileName(units);
        if (!utf8 || data.size() % 2 != 0 || platform::decodeFileName(*utf8) != units) return false;
        data = std::move(*utf8);
    }
    return true;
}
#endif

#ifndef _WIN32
// A PATH that absolutePath() would give back unchanged: absolute, without empty or "." parts, without
// a trailing slash and not ending in "..".
bool isCleanAbsolutePath(std::string_view path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1)) {
        const std::string_view rest = path.substr(at + 1);
        if (rest.starts_with('/') || rest == "." || rest.starts_with("./")) return false;
    }
    return !path.ends_with("/..");
}
#endif

// The command line's PATHs; on Windows their wildcards expanded first, as a Windows program's are (a
// list's lines are taken as they stand).
std::optional<std::vector<std::u16string>> commandLinePaths(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    return platform::gatherPaths(platform::expandWildcards(arguments));
#else
    return platform::gatherPaths(arguments);
#endif
}

}  // namespace

bool collectPaths(std::vector<std::string> arguments, const std::optional<std::string>& from, char separator,
                  std::string& error, const std::function<void(size_t)>& expect,
                  const std::function<void(std::u16string_view)>& add) {
    if (!from) {
        const auto paths = commandLinePaths(arguments);
        if (!paths) {
            error = "cannot read the current directory for a relative PATH";
            return false;
        }
        expect(paths->size());
        for (const std::u16string& path : *paths) add(path);
        return true;
    }
    // The list can hold hundreds of thousands of PATHs: each is turned into its row's path straight
    // from the one buffer the list was read into.
    std::string data;
    const bool standardInput = *from == "-";
    if (standardInput) {
        if (!readAll(stdin, data)) {
            error = "cannot read standard input";
            return false;
        }
    } else {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(openForReading(*from), &std::fclose);
        if (!file) {
            error = "cannot read " + *from + ": " + std::strerror(errno);
            return false;
        }
        if (!readAll(file.get(), data)) {
            error = "cannot read " + *from;
            return false;
        }
    }
#ifdef _WIN32
    const bool marked = data.starts_with("\xEF\xBB\xBF") || data.starts_with("\xFF\xFE");
    if (!toPlainUtf8(data)) {
        error = "cannot read " + (standardInput ? std::string("standard input") : *from) +
                ": its UTF-16 holds a lone surrogate";
        return false;
    }
    if (!marked) {
        std::optional<std::string> utf8 = listAsUtf8(std::move(data));
        if (!utf8) {
            error = "cannot read " + (standardInput ? std::string("standard input") : *from) +
                    ": it is neither UTF-8 nor text in the system's ANSI code page";
            return false;
        }
        data = std::move(*utf8);
    }
#endif
    // The system stops reading a path at a NUL, so such an entry would name another file than the
    // one listed; it is most likely a list that find -print0 wrote.
    if (separator != '\0' && data.find('\0') != std::string::npos) {
        error = "cannot read " + (standardInput ? std::string("standard input") : *from) +
                ": it holds a NUL byte, which no PATH can hold (a list that find -print0 wrote needs --null)";
        return false;
    }

    const auto paths = commandLinePaths(arguments);
    if (!paths) {
        error = "cannot read the current directory for a relative PATH";
        return false;
    }
    expect(paths->size() + static_cast<size_t>(std::count(data.begin(), data.end(), separator)) + 1);
    for (const std::u16string& path : *paths) add(path);
    bool resolved = true;
#ifdef _WIN32
    std::vector<std::string> one(1);
    forEachEntry(data, separator, [&](std::string_view entry) {
        if (!resolved) return;
        one[0].assign(entry);
        const auto full = platform::gatherPaths(one);
        if (full) {
            add(full->front());
        } else {
            resolved = false;
        }
    });
#else
    std::optional<std::string> cwd;
    std::u16string path;
    forEachEntry(data, separator, [&](std::string_view entry) {
        if (!resolved) return;
        if (isCleanAbsolutePath(entry)) {
            platform::decodeFileName(entry, path);
            add(path);
            return;
        }
        if (!entry.starts_with('/') && !cwd) {
            cwd = platform::currentDirectory();
            if (!cwd) {
                resolved = false;
                return;
            }
        }
        platform::decodeFileName(platform::absolutePath(entry, cwd ? *cwd : std::string()), path);
        add(path);
    });
#endif
    if (!resolved) {
        error = "cannot read the current directory for a relative PATH";
        return false;
    }
    return true;
}

}  // namespace quill::cli
