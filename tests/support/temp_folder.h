#pragma once

// Real folders for tests that touch the disk: a fresh folder under the temporary folder, removed with
// everything in it afterwards, and on POSIX a FAT file system mounted through FUSE where the machine
// offers one (tests/support/mounts.h). Names and paths are UTF-8 on both systems.

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_name_encoding.h"

namespace quill::testing {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}
#else
inline constexpr char kSeparator = '/';
inline std::filesystem::path nativePath(const std::string& bytes) { return bytes; }
inline std::string utf8Name(const std::filesystem::path& path) { return path.filename().string(); }
#endif

class TempFolder {
public:
#ifdef _WIN32
    explicit TempFolder(const std::string& under = {}) {
        std::error_code ec;
        const std::filesystem::path base = under.empty() ? std::filesystem::temp_directory_path(ec) : nativePath(under);
        for (unsigned attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            // Wine hands out process ids again soon after, so the id alone does not make a name unique.
            const std::string name = "quill-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                     std::to_string(std::random_device{}()) + "-" + std::to_string(s_made++);
            const std::filesystem::path candidate = base / name;
            if (std::filesystem::create_directory(candidate, ec)) {
                const std::u8string made = candidate.u8string();
                m_path.assign(made.begin(), made.end());
            }
        }
    }
    ~TempFolder() {
        if (m_path.empty()) return;
        std::error_code ec;
        // Read-only entries cannot be deleted.
        for (auto it = std::filesystem::recursive_directory_iterator(nativePath(m_path), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(nativePath(m_path), ec);
    }
#else
    explicit TempFolder(const std::string& under = {}) {
        std::string base = under;
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string pattern = base + "/quill-test-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        if (m_path.empty()) return;
        std::error_code ec;
        // Folders made read-only by a test must become writable again before they can be emptied.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(m_path, ec);
    }
#endif
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    std::string path(const std::string& name) const { return m_path + kSeparator + name; }
    // The folder cell of a row in this folder: ends in its separator.
    std::u16string folder() const { return platform::decodeFileName(m_path + kSeparator); }
    std::u16string folder(const std::string& sub) const { return platform::decodeFileName(path(sub) + kSeparator); }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(nativePath(path(name)), std::ios::binary) << content;
    }
#ifdef _WIN32
    void makeFolder(const std::string& name) const {
        std::error_code ec;
        std::filesystem::create_directory(nativePath(path(name)), ec);
    }
    bool exists(const std::string& name) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path(name)), ec));
    }
#else
    void makeFolder(const std::string& name) const { ::mkdir(path(name).c_str(), 0755); }
    bool exists(const std::string& name) const {
        struct stat st;
        return ::lstat(path(name).c_str(), &st) == 0;
    }
#endif
    std::optional<std::string> read(const std::string& name) const { return readFile(path(name)); }
    static std::optional<std::string> readFile(const std::string& fullPath) {
        std::ifstream in(nativePath(fullPath), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The folder's entries byte for byte, sorted: "name=content" for files, "name/" for folders,
    // "name->target" for links.
    std::vector<std::string> listing(const std::string& sub = {}) const {
        std::vector<std::string> out;
        const std::string dir = sub.empty() ? m_path : path(sub);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(nativePath(dir), ec)) {
            const std::string name = utf8Name(entry.path());
            const std::string rel = sub.empty() ? name : sub + "/" + name;
            if (entry.is_symlink()) {
                out.push_back(name + "->" + std::filesystem::read_symlink(entry.path()).string());
            } else if (entry.is_directory()) {
                out.push_back(name + "/");
            } else {
                out.push_back(name + "=" + read(rel).value_or("?"));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string m_path;
#ifdef _WIN32
    static inline unsigned s_made = 0;
#endif
};

#ifndef _WIN32
inline bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

#endif

}  // namespace quill::testing

// The mounted file systems, which tests have found beside the temporary folders.
#include "tests/support/mounts.h"
