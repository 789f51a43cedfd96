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

FileSystemDescription describe(unsigned long magic, long nameMax, const std::string& type, const std::string& source) {
    using Kind = FileSystemDescription::Kind;
    FileSystemDescription d;
    d.type = type;
    if (nameMax > 0) d.maxNameLength = static_cast<uint32_t>(nameMax);
    switch (magic) {
        case kTmpfsMagic:
        case kExtMagic:
        case kXfsMagic:
        case kBtrfsMagic:
        case kF2fsMagic:
            d.kind = Kind::Native;
            d.noReplaceRename = d.hardLinks = d.stableInodes = d.trueListingInodes = true;
            // ext4, xfs, btrfs, f2fs and tmpfs give statx birth times; where one is missing the
            // record falls back to the number alone, which these never give two living files.
            d.birthTimes = true;
            return d;
        case kMsdosMagic:
        case kExfatMagic:
            d.kind = Kind::Fat;
            d.noReplaceRename = true;  // the kernel drivers take RENAME_NOREPLACE
            d.foldsCase = true;
            d.maxNameLength = 255;
            d.nameLengthUnit = FileSystemDescription::LengthUnit::Utf16Units;
            d.keptModes = false;
            return d;
        case kFuseMagic: break;
        default:
            // Another kernel file system: exclusive renames are asked for and their refusal handled;
            // its numbers and times are not trusted to survive a remount.
            d.kind = Kind::Unknown;
            d.noReplaceRename = true;
            d.hardLinks = true;
            return d;
    }
    if (type == "fuse.fusefat") {
        d.kind = Kind::FuseFat;
        d.foldsCase = true;
        d.maxNameLength = 255;
        d.nameLengthUnit = FileSystemDescription::LengthUnit::Utf16Units;
        d.keptModes = false;
    } else if (type == "fuse.exfat" || type == "fuse.exfat-fuse" ||
               (type == "fuseblk" && source.find("exfat") != std::string::npos)) {
        d.kind = Kind::FuseExfat;
        d.foldsCase = true;
        d.maxNameLength = 255;
        d.nameLengthUnit = FileSystemDescription::LengthUnit::Utf16Units;
        d.keptModes = false;
    } else if (type == "fuseblk" || type == "fuse.ntfs-3g" || type == "fuse.ntfs") {
        // ntfs-3g mounts as fuseblk: MFT record numbers name a file by all its names and survive a
        // remount, but a freed record is given to the next new file.
        d.kind = Kind::FuseNtfs;
        d.hardLinks = true;
        d.maxNameLength = 255;
        d.nameLengthUnit = FileSystemDescription::LengthUnit::Utf16Units;
    } else if (type == "fuse.sshfs") {
        d.kind = Kind::Sshfs;  // numbers are made up per name by the client
    } else if (type == "fuse.bindfs") {
        d.kind = Kind::Bindfs;
        d.hardLinks = true;
    } else {
        d.kind = Kind::OtherFuse;
    }
    return d;
}

}  // namespace

const FileSystemDescription& describeFileSystemAt(int dirFd) {
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, uint64_t>, FileSystemDescription> known;
    static const FileSystemDescription unreadable;

    struct statx sx;
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return unreadable;
    const dev_t device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    const bool haveMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    // A device number alone may be given to the next mount; the mount id is not given again while
    // the process runs.
    const std::pair<uint64_t, uint64_t> key{device, haveMountId ? sx.stx_mnt_id : UINT64_MAX};
    const std::lock_guard lock(mutex);
    if (const auto it = known.find(key); it != known.end() && haveMountId) return it->second;
    struct statfs fs;
    if (::fstatfs(dirFd, &fs) != 0) return unreadable;
    const auto [type, source] = mountTypeAndSource(device, sx.stx_mnt_id, haveMountId);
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
