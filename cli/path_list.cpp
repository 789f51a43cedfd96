#include "cli/path_list.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/file_name_encoding.h"
#include "platform/path_arguments.h"
#include "rules/name_split.h"
#ifdef _WIN32
#include "cli/win/console.h"
#endif

namespace quill::cli {
namespace {

#ifdef _WIN32
std::FILE* openForReading(const std::string& name) {
    // The name arrives as UTF-8; the narrow call would read it in the ANSI code page.
    const std::u16string wide = platform::decodeFileName(name);
    return ::_wfopen(std::wstring(wide.begin(), wide.end()).c_str(), L"rb");
}
#endif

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

// Calls `add` with every non-empty entry of `data`, the separator removed; an `add` that returns a
// bool stops the walk with false.
template <typename Add>
void forEachEntry(std::string_view data, char separator, Add&& add) {
    while (!data.empty()) {
        size_t end = data.find(separator);
        std::string_view entry = data.substr(0, end);
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
#ifdef _WIN32
        if (separator == '\n' && entry.ends_with('\r')) entry.remove_suffix(1);
#endif
        if (entry.empty()) continue;
        if constexpr (std::is_same_v<decltype(add(entry)), bool>) {
            if (!add(entry)) return;
        } else {
            add(entry);
        }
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

using Add = std::function<void(std::u16string_view folder, std::u16string_view name)>;

void addSplit(std::u16string_view path, const Add& add) {
    const PathParts parts = splitPath(path);
    const size_t folderLength = parts.drive.size() + parts.directory.size();
    add(path.substr(0, folderLength), path.substr(folderLength));
}

#ifndef _WIN32
// Where the name starts in a PATH that absolutePath() would give back unchanged (absolute, without
// empty or "." parts, without a trailing slash and not ending in ".."): after its last slash. npos
// for any other PATH.
size_t cleanNameStart(std::string_view path) {
    const size_t size = path.size();
    if (size < 2 || path[0] != '/' || path[size - 1] == '/') return std::string_view::npos;
    // One pass over the bytes: a slash is never the last one, so the byte after it is there.
    size_t last = 0;
    for (size_t at = 0; at < size; ++at) {
        if (path[at] != '/') continue;
        const char next = path[at + 1];
        if (next == '/' || (next == '.' && (at + 2 == size || path[at + 2] == '/'))) return std::string_view::npos;
        last = at;
    }
    return path.ends_with("/..") ? std::string_view::npos : last + 1;
}

// Turns a list's entries into folders and names. No byte of a UTF-8 sequence is a slash, so a path
// decodes as its folder and its name do apart: a folder met again, as most are, is only compared as
// bytes, and each name is decoded once.
class EntryReader {
public:
    explicit EntryReader(const Add& add) : m_add(add) {}

    // False when the current directory, which a relative entry needs, cannot be read.
    bool read(std::string_view entry) {
        const size_t nameStart = cleanNameStart(entry);
        if (nameStart != std::string_view::npos) {
            const std::string_view folder = entry.substr(0, nameStart);
            if (!m_haveFolder || folder != m_folderBytes) {
                m_folderBytes.assign(folder);
                platform::decodeFileName(folder, m_folder);
                m_haveFolder = true;
            }
            platform::decodeFileName(entry.substr(nameStart), m_name);
            m_add(m_folder, m_name);
            return true;
        }
        if (!entry.starts_with('/') && !m_cwd) {
            m_cwd = platform::currentDirectory();
            if (!m_cwd) return false;
        }
        platform::decodeFileName(platform::absolutePath(entry, m_cwd ? *m_cwd : std::string()), m_path);
        addSplit(m_path, m_add);
        return true;
    }

private:
    const Add& m_add;
    std::optional<std::string> m_cwd;
    std::string m_folderBytes;
    std::u16string m_folder;
    bool m_haveFolder = false;
    std::u16string m_name;
    std::u16string m_path;
};

// A list in a regular file is read a piece at a time, twice: once to count its entries, so that the
// rows are made room for once, and once to add them. Reading it again costs less than the pages a
// buffer for the whole file would take.
constexpr size_t kPiece = size_t{1} << 18;

enum class ListRead { Done, Failed, HoldsNul };

// Owns the descriptor it reads.
class ListFile {
public:
    explicit ListFile(int fd)
        : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(kPiece)), m_capacity(kPiece) {}
    ~ListFile() { ::close(m_fd); }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Calls `piece` with the file's bytes from its start, a piece at a time, each ending after a
    // separator (the last one where the file ends); `piece` returns false to stop.
    template <typename Piece>
    ListRead forEachPiece(char separator, Piece&& piece) {
        if (::lseek(m_fd, 0, SEEK_SET) != 0) return ListRead::Failed;
        size_t kept = 0;  // the start of an entry the last piece cut, moved to the front
        for (;;) {
            if (kept == m_capacity) grow(kept);
            const ssize_t n = ::read(m_fd, m_buffer.get() + kept, m_capacity - kept);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ListRead::Failed;
            const std::string_view data(m_buffer.get(), kept + static_cast<size_t>(n));
            if (separator != '\0' && std::memchr(data.data() + kept, '\0', static_cast<size_t>(n))) {
                return ListRead::HoldsNul;
            }
            if (n == 0) {
                if (!data.empty() && !piece(data)) return ListRead::Failed;
                return ListRead::Done;
            }
            const size_t end = data.rfind(separator);
            if (end == std::string_view::npos) {
                kept = data.size();
                continue;
            }
            if (!piece(data.substr(0, end + 1))) return ListRead::Failed;
            kept = data.size() - end - 1;
            std::memmove(m_buffer.get(), m_buffer.get() + end + 1, kept);
        }
    }

private:
    // An entry longer than a piece (no PATH is) still fits.
    void grow(size_t kept) {
        auto larger = std::make_unique_for_overwrite<char[]>(2 * m_capacity);
        std::memcpy(larger.get(), m_buffer.get(), kept);
        m_buffer = std::move(larger);
        m_capacity *= 2;
    }

    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
};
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
                  std::string& error, const std::function<void(size_t)>& expect, const Add& add,
                  [[maybe_unused]] const std::function<void(std::u16string_view folder)>& first) {
    const auto cannotResolve = [&error] {
        error = "cannot read the current directory for a relative PATH";
        return false;
    };
    if (!from) {
        const auto paths = commandLinePaths(arguments);
        if (!paths) return cannotResolve();
        expect(paths->size());
        for (const std::u16string& path : *paths) addSplit(path, add);
        return true;
    }
    const bool standardInput = *from == "-";
    const std::string source = standardInput ? std::string("standard input") : *from;
    // The system stops reading a path at a NUL, so such an entry would name another file than the
    // one listed; it is most likely a list that find -print0 wrote.
    const auto holdsNul = [&] {
        error = "cannot read " + source +
                ": it holds a NUL byte, which no PATH can hold (a list that find -print0 wrote needs --null)";
        return false;
    };
    const auto cannotRead = [&] {
        error = "cannot read " + source;
        return false;
    };
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(nullptr, &std::fclose);
#ifndef _WIN32
    if (!standardInput) {
        const int fd = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot read " + *from + ": " + std::strerror(errno);
            return false;
        }
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            ListFile list(fd);
            size_t separators = 0;
            bool told = !first || !arguments.empty();
            const Add tell = [&](std::u16string_view folder, std::u16string_view) { first(folder); };
            ListRead read = list.forEachPiece(separator, [&](std::string_view piece) {
                if (!told) {
                    EntryReader reader(tell);
                    forEachEntry(piece, separator, [&](std::string_view entry) {
                        told = true;
                        reader.read(entry);
                        return false;
                    });
                }
                separators += static_cast<size_t>(std::count(piece.begin(), piece.end(), separator));
                return true;
            });
            if (read == ListRead::HoldsNul) return holdsNul();
            if (read == ListRead::Failed) return cannotRead();
            const auto paths = commandLinePaths(arguments);
            if (!paths) return cannotResolve();
            expect(paths->size() + separators + 1);
            for (const std::u16string& path : *paths) addSplit(path, add);
            EntryReader reader(add);
            bool resolved = true;
            read = list.forEachPiece(separator, [&](std::string_view piece) {
                forEachEntry(piece, separator, [&](std::string_view entry) {
                    if (resolved) resolved = reader.read(entry);
                });
                return resolved;
            });
            if (!resolved) return cannotResolve();
            // The file changed between the two readings.
            if (read == ListRead::HoldsNul) return holdsNul();
            return read == ListRead::Done || cannotRead();
        }
        file.reset(::fdopen(fd, "rb"));
        if (!file) {
            ::close(fd);
            return cannotRead();
        }
    }
#else
    if (!standardInput) {
        file.reset(openForReading(*from));
        if (!file) {
            error = "cannot read " + *from + ": " + std::strerror(errno);
            return false;
        }
    }
#endif
    // Standard input, and on POSIX a pipe or device named as the list, is read once, whole.
    std::string data;
    if (!readAll(standardInput ? stdin : file.get(), data)) return cannotRead();
#ifdef _WIN32
    const bool marked = data.starts_with("\xEF\xBB\xBF") || data.starts_with("\xFF\xFE");
    if (!toPlainUtf8(data)) {
        error = "cannot read " + source + ": its UTF-16 holds a lone surrogate";
        return false;
    }
    if (!marked) {
        std::optional<std::string> utf8 = listAsUtf8(std::move(data));
        if (!utf8) {
            error = "cannot read " + source + ": it is neither UTF-8 nor text in the system's ANSI code page";
            return false;
        }
        data = std::move(*utf8);
    }
#endif
    if (separator != '\0' && data.find('\0') != std::string::npos) return holdsNul();

    const auto paths = commandLinePaths(arguments);
    if (!paths) return cannotResolve();
    expect(paths->size() + static_cast<size_t>(std::count(data.begin(), data.end(), separator)) + 1);
    for (const std::u16string& path : *paths) addSplit(path, add);
    bool resolved = true;
#ifdef _WIN32
    std::vector<std::string> one(1);
    forEachEntry(data, separator, [&](std::string_view entry) {
        if (!resolved) return;
        one[0].assign(entry);
        const auto full = platform::gatherPaths(one);
        if (full) {
            addSplit(full->front(), add);
        } else {
            resolved = false;
        }
    });
#else
    EntryReader reader(add);
    forEachEntry(data, separator, [&](std::string_view entry) {
        if (resolved) resolved = reader.read(entry);
    });
#endif
    return resolved || cannotResolve();
}

}  // namespace quill::cli
