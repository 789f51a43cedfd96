#include "platform/posix/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/file_name_encoding.h"
#include "platform/posix/system_calls.h"

namespace quill::platform {
namespace posix {
namespace {

constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kExtMagic = 0xEF53;
constexpr unsigned long kXfsMagic = 0x58465342;
constexpr unsigned long kBtrfsMagic = 0x9123683E;
constexpr unsigned long kF2fsMagic = 0xF2F52010;
constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kFuseMagic = 0x65735546;

// The type /proc/self/mountinfo gives the mount with this id, or failing that this device
// ("fuse.sshfs", "fuseblk"), and for fuseblk the source's driver name.
std::pair<std::string, std::string> mountTypeAndSource(dev_t device, uint64_t mountId, bool haveMountId) {
    std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
    if (!file) return {};
    std::string type, source;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%u:%u", ::major(device), ::minor(device));
    char* line = nullptr;
    size_t capacity = 0;
    while (type.empty() && ::getline(&line, &capacity, file) > 0) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        char* save = nullptr;
        const char* id = ::strtok_r(line, " \n", &save);
        ::strtok_r(nullptr, " \n", &save);
        const char* numbers = ::strtok_r(nullptr, " \n", &save);
        if (!id || !numbers) continue;
        if (haveMountId ? std::strtoull(id, nullptr, 10) != mountId : std::strcmp(numbers, wanted) != 0) continue;
        while (const char* field = ::strtok_r(nullptr, " \n", &save)) {
            if (std::strcmp(field, "-") != 0) continue;
            if (const char* t = ::strtok_r(nullptr, " \n", &save)) type = t;
            if (const char* s = ::strtok_r(nullptr, " \n", &save)) source = s;
            break;
        }
    }
    std::free(line);
    std::fclose(file);
    return {type, source};
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out.push_back(
                static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// A FUSE mount that names no driver ("fuse", "fuseblk": ntfs-3g, exfat-fuse, bindfs) is told by its
// source: a folder is passed through (bindfs and its kind), a disk or image by the volume's own
// signature in its boot sector, where this process may read it.
FileSystemDescription::Kind kindOfUnnamedFuse(const std::string& source) {
    using Kind = FileSystemDescription::Kind;
    struct stat st;
    if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &st) != 0) return Kind::OtherFuse;
    if (S_ISDIR(st.st_mode)) return Kind::Bindfs;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return Kind::OtherFuse;
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Kind::OtherFuse;
    char sector[90] = {};
    const bool read = ::pread(fd, sector, sizeof sector, 0) == static_cast<ssize_t>(sizeof sector);
    ::close(fd);
    if (!read) return Kind::OtherFuse;
    if (std::memcmp(sector + 3, "NTFS    ", 8) == 0) return Kind::FuseNtfs;
    if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return Kind::FuseExfat;
    if (std::memcmp(sector + 54, "FAT", 3) == 0 || std::memcmp(sector + 82, "FAT32", 5) == 0) return Kind::FuseFat;
    return Kind::OtherFuse;
}

// The characters FAT, exFAT and NTFS in Windows' own naming refuse, besides '/' and NUL.
constexpr std::u16string_view kFatRefused = u"\"*:<>?\\|";

// Each line measured on the driver itself (Debian 12): renameat2 with RENAME_NOREPLACE on a free
// target, link, the numbers of two names of one file and of a listing against a look-up, across a
// remount, statx birth times, a chmod read back, two spellings of one name, the names a create
// refuses, and the longest name in ASCII and in CJK.
FileSystemDescription describe(unsigned long magic, long nameMax, const std::string& type, const std::string& source) {
    using Kind = FileSystemDescription::Kind;
    using Unit = FileSystemDescription::LengthUnit;
    FileSystemDescription d;
    d.type = type;
    if (nameMax > 0) d.maxNameLength = static_cast<uint32_t>(nameMax);
    const auto fatNames = [&d] {
        d.foldsCase = true;
        d.maxNameLength = 255;
        d.nameLengthUnit = Unit::Utf16Units;
        d.refusedCharacters = kFatRefused;
        d.refusesControlCharacters = true;
        d.longNameIsInvalid = true;
        d.keptModes = false;
    };
    switch (magic) {
        case kTmpfsMagic:
        case kExtMagic:
        case kXfsMagic:
        case kBtrfsMagic:
        case kF2fsMagic:
            d.kind = Kind::Native;
            d.noReplaceRename = d.hardLinks = d.stableInodes = d.trueListingInodes = true;
            d.inodesNameFiles = d.reservations = true;
            // ext4, xfs, btrfs, f2fs and tmpfs give statx birth times; where one is missing the
            // record falls back to the number alone, which these never give two living files.
            d.birthTimes = true;
            return d;
        case kMsdosMagic:
        case kExfatMagic:
            d.kind = Kind::Fat;
            d.noReplaceRename = true;  // the kernel drivers take RENAME_NOREPLACE
            d.reservations = true;
            fatNames();
            return d;
        case kFuseMagic: break;
        default:
            // Another kernel file system: exclusive renames are asked for and their refusal handled;
            // its numbers and times are not trusted to survive a remount.
            d.kind = Kind::Unknown;
            d.noReplaceRename = true;
            d.hardLinks = true;
            d.inodesNameFiles = true;
            return d;
    }
    // No FUSE driver measured here takes RENAME_NOREPLACE (each answers EINVAL), so none is asked.
    const std::string subtype = type.rfind("fuse.", 0) == 0 ? type.substr(5) : std::string();
    if (subtype == "fusefat") {
        d.kind = Kind::FuseFat;
    } else if (subtype == "exfat" || subtype == "exfat-fuse") {
        d.kind = Kind::FuseExfat;
    } else if (subtype == "ntfs-3g" || subtype == "ntfs") {
        d.kind = Kind::FuseNtfs;
    } else if (subtype == "sshfs") {
        d.kind = Kind::Sshfs;
    } else if (subtype == "bindfs") {
        d.kind = Kind::Bindfs;
    } else if (type == "fuse" || type == "fuseblk") {
        d.kind = kindOfUnnamedFuse(unescapeMountField(source));
    } else {
        d.kind = Kind::OtherFuse;
    }
    switch (d.kind) {
        case Kind::FuseFat:
            // Refuses everything outside printable ASCII (EPERM); numbers each spelling of a name.
            fatNames();
            d.asciiOnly = true;
            d.refusedCharacters.push_back(u'\x7f');
            break;
        case Kind::FuseExfat:
            // Answers ENOENT for a refused character, as if the file were missing; DEL it takes.
            fatNames();
            d.reservations = true;
            break;
        case Kind::FuseNtfs:
            // ntfs-3g mounts as fuseblk: MFT record numbers name a file by all its names and survive a
            // remount, but a freed record is given to the next new file. Without its permissions
            // option every mode reads 0777. It takes every character POSIX does, in 255 units.
            d.hardLinks = d.stableInodes = d.trueListingInodes = d.inodesNameFiles = true;
            d.reservations = true;
            d.keptModes = false;
            d.maxNameLength = 255;
            d.nameLengthUnit = Unit::Utf16Units;
            break;
        case Kind::Sshfs:
            // Links through the server's hardlink extension; the client numbers each path itself, and
            // caches a file's link count.
            d.hardLinks = true;
            d.reservations = true;
            break;
        case Kind::Bindfs:
            // The numbers and names of the folder below, whose own rules are not known here.
            d.hardLinks = d.stableInodes = d.trueListingInodes = d.inodesNameFiles = true;
            d.reservations = true;
            break;
        default: break;  // an unknown FUSE driver: nothing is assumed
    }
    return d;
}

}  // namespace

// Linux 6.8 numbers each mount once for the life of the system; the older mount id is given to
// the next mount as soon as a volume is unmounted, with the same device number for FUSE volumes.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

const FileSystemDescription& describeFileSystemAt(int dirFd) {
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, uint64_t>, FileSystemDescription> known;
    static const FileSystemDescription unreadable;

    struct statx sx;
    if (systemCalls().statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID_UNIQUE, &sx) != 0) return unreadable;
    const dev_t device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    const bool unique = (sx.stx_mask & STATX_MNT_ID_UNIQUE) != 0;
    if (!unique && systemCalls().statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return unreadable;
    const bool haveMountId = unique || (sx.stx_mask & STATX_MNT_ID) != 0;
    struct statfs fs;
    if (::fstatfs(dirFd, &fs) != 0) return unreadable;
    // Without unique ids only kernel file systems are kept: a FUSE volume mounted in place of
    // another may come back under the same device and mount id.
    const bool keep = unique || (haveMountId && static_cast<unsigned long>(fs.f_type) != kFuseMagic);
    const std::pair<uint64_t, uint64_t> key{unique ? 0 : device, haveMountId ? sx.stx_mnt_id : UINT64_MAX};
    const std::lock_guard lock(mutex);
    if (const auto it = known.find(key); it != known.end() && keep) return it->second;
    // mountinfo names mounts by the old id.
    uint64_t mountId = sx.stx_mnt_id;
    if (unique) {
        struct statx old;
        mountId =
            systemCalls().statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &old) == 0 && (old.stx_mask & STATX_MNT_ID)
                ? old.stx_mnt_id
                : UINT64_MAX;
    }
    const auto [type, source] = mountTypeAndSource(device, mountId, mountId != UINT64_MAX);
    return known[key] = describe(static_cast<unsigned long>(fs.f_type), fs.f_namelen, type, source);
}

}  // namespace posix

FileSystemDescription describeFileSystem(std::u16string_view folder) {
    const auto bytes = encodeFileName(folder);
    if (!bytes) return {};
    const int fd = ::open(bytes->empty() ? "." : bytes->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    FileSystemDescription description = posix::describeFileSystemAt(fd);
    ::close(fd);
    return description;
}

}  // namespace quill::platform
