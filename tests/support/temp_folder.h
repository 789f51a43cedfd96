#pragma once

// Real folders for tests that touch the disk: a fresh folder under the temporary folder, removed with
// everything in it afterwards, and on POSIX a FAT file system mounted through FUSE where the machine
// offers one. Names and paths are UTF-8 on both systems.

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
    std::optional<std::string> read(const std::string& name) const {
        std::ifstream in(nativePath(path(name)), std::ios::binary);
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

// A small disk image mounted through FUSE where the machine offers it: FAT with fusefat
// (case-insensitive, without RENAME_NOREPLACE, hard links or user attributes) or NTFS with ntfs-3g
// (case-sensitive, without RENAME_NOREPLACE, with hard links). `skipReason()` says why there is none;
// the destructor unmounts even when the test failed.
class FuseImage {
public:
    enum class Kind { Fat, Ntfs };

    explicit FuseImage(Kind kind = Kind::Fat, unsigned kilobytes = 2048) : m_kind(kind) {
        if (!m_folder.valid()) {
            m_skipReason = "no temporary folder";
            return;
        }
        const bool fat = kind == Kind::Fat;
        const std::string mkfs = findProgram(fat ? "mkfs.vfat" : "mkntfs");
        const std::string driver = findProgram(fat ? "fusefat" : "ntfs-3g");
        m_fusermount = findProgram("fusermount3");
        if (m_fusermount.empty()) m_fusermount = findProgram("fusermount");
        m_image = m_folder.path(fat ? "fat.img" : "ntfs.img");
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skipReason = "/dev/fuse is missing or not usable";
        } else if (driver.empty() || mkfs.empty() || m_fusermount.empty()) {
            m_skipReason = fat ? "fusefat, mkfs.vfat (dosfstools) or fusermount (fuse3) is not installed"
                               : "ntfs-3g (with mkntfs) or fusermount (fuse3) is not installed";
        } else {
            m_mountPoint = m_folder.path("mnt");
            ::mkdir(m_mountPoint.c_str(), 0755);
            const std::string size = std::to_string(kilobytes);
            const bool made = fat ? runQuietly(mkfs + " -C '" + m_image + "' " + size)
                                  : runQuietly("truncate -s " + size + "K '" + m_image + "'") &&
                                        runQuietly(mkfs + " -F -Q '" + m_image + "'");
            m_mountCommand = driver + (fat ? " -o rw+ '" : " '") + m_image + "' '" + m_mountPoint + "'";
            if (!made) {
                m_skipReason = fat ? "mkfs.vfat failed" : "mkntfs failed";
            } else if (!mount()) {
                m_skipReason = "the FUSE driver could not mount the image (no permission to mount here?)";
            }
        }
        if (!m_skipReason.empty()) m_mountPoint.clear();
    }
    ~FuseImage() { unmount(); }
    FuseImage(const FuseImage&) = delete;
    FuseImage& operator=(const FuseImage&) = delete;

    const std::string& skipReason() const { return m_skipReason; }
    const std::string& mountPoint() const { return m_mountPoint; }

    // Unmounts, runs the file system's own checker read-only on the image and mounts it again:
    // true when the checker finds nothing to mend.
    bool checkImage() {
        if (m_mountPoint.empty() || !unmount()) return false;
        const bool clean = m_kind == Kind::Fat ? runQuietly(findProgram("fsck.vfat") + " -n '" + m_image + "'")
                                               : runQuietly(findProgram("ntfsfix") + " -n '" + m_image + "'");
        return mount() && clean;
    }

private:
    bool mount() {
        m_mounted = runQuietly(m_mountCommand) && isMounted();
        return m_mounted;
    }
    bool unmount() {
        if (!m_mounted) return true;
        if (!runQuietly(m_fusermount + " -u '" + m_mountPoint + "'"))
            runQuietly(m_fusermount + " -uz '" + m_mountPoint + "'");
        m_mounted = isMounted();
        return !m_mounted && driverGone();
    }
    // The driver writes its last changes after the unmount returns; the image is whole once no
    // process holds it open any more.
    bool driverGone() const {
        for (int wait = 0; wait < 2000; ++wait) {
            if (!imageHeldOpen()) return true;
            ::usleep(5000);
        }
        return false;
    }
    bool imageHeldOpen() const {
        DIR* proc = ::opendir("/proc");
        if (!proc) return false;
        bool held = false;
        while (const dirent* process = held ? nullptr : ::readdir(proc)) {
            if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
            const std::string fds = std::string("/proc/") + process->d_name + "/fd";
            DIR* dir = ::opendir(fds.c_str());
            if (!dir) continue;
            while (const dirent* fd = held ? nullptr : ::readdir(dir)) {
                char target[4096];
                const ssize_t n = ::readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target);
                held = n > 0 && std::string(target, static_cast<size_t>(n)) == m_image;
            }
            ::closedir(dir);
        }
        ::closedir(proc);
        return held;
    }
    bool isMounted() const {
        struct statfs fs;
        return ::statfs(m_mountPoint.c_str(), &fs) == 0 && fs.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
    }

    Kind m_kind;
    TempFolder m_folder;  // outlives the mount
    std::string m_image;
    std::string m_mountPoint;
    std::string m_mountCommand;
    std::string m_fusermount;
    std::string m_skipReason;
    bool m_mounted = false;
};

// The FAT image most tests use.
class FuseFat : public FuseImage {
public:
    FuseFat() : FuseImage(Kind::Fat) {}
};
#endif

}  // namespace quill::testing
