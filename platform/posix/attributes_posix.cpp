#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __linux__
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"

namespace quill::platform {
namespace {

// Read-only lives in the mode; hidden, system and archive in the FAT attribute byte on vfat and in
// user.DOSATTRIB elsewhere. The directory bit follows the file type.
constexpr uint32_t kModeBits = kAttributeReadOnly;
constexpr uint32_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;
constexpr uint32_t kWritableBits = kModeBits | kStoredBits;
constexpr const char* kDosAttribName = "user.DOSATTRIB";

uint32_t modeWord(const struct stat& st) {
    uint32_t word = 0;
    if (S_ISDIR(st.st_mode)) word |= kAttributeDirectory;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) word |= kAttributeReadOnly;
    return word;
}

#ifdef __linux__

bool onFat(const char* path) {
    struct statfs fs;
    return ::statfs(path, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

// The FAT attribute byte carries the Windows bit values.
class FatFile {
public:
    explicit FatFile(const char* path) : m_fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
    ~FatFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FatFile(const FatFile&) = delete;
    FatFile& operator=(const FatFile&) = delete;

    std::optional<uint32_t> read() const {
        uint32_t attributes = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return std::nullopt;
        return attributes;
    }
    bool write(uint32_t attributes) const {
        return m_fd >= 0 && ::ioctl(m_fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
    }

private:
    int m_fd;
};

// user.DOSATTRIB as Samba and Wine write it: the text "0x" and hex digits, sometimes followed by a NUL
// and a binary record of Samba's own. Only the text is read; a value in any other form counts as
// absent. A value that carries anything beyond the text is never rewritten, since replacing it would
// lose the rest of that record.
struct DosAttrib {
    bool present = false;
    bool rewritable = true;  // absent, or the text alone
    uint32_t word = 0;       // what the text says; 0 when there is none
};

bool parseDosAttribText(const char* value, size_t size, uint32_t* word) {
    if (size < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    uint32_t result = 0;
    size_t i = 2;
    for (; i < size && value[i] != '\0'; ++i) {
        const char c = value[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        if (i >= 10) return false;  // more than eight digits
        result = result << 4 | digit;
    }
    if (i == 2) return false;
    *word = result;
    return true;
}

// nullopt when the value exists but cannot be read; a file system without user attributes has none.
std::optional<DosAttrib> readDosAttrib(const char* path) {
    char value[256];
    const ssize_t size = ::lgetxattr(path, kDosAttribName, value, sizeof value);
    DosAttrib result;
    if (size < 0) {
        if (errno == ENODATA || errno == ENOTSUP || errno == EPERM) return result;
        if (errno != ERANGE) return std::nullopt;
        result.present = true;
        result.rewritable = false;
        return result;
    }
    const auto length = static_cast<size_t>(size);
    result.present = true;
    if (!parseDosAttribText(value, length, &result.word)) {
        result.rewritable = false;
        result.word = 0;
        return result;
    }
    const void* nul = std::memchr(value, '\0', length);
    result.rewritable = !nul || static_cast<const char*>(nul) + 1 == value + length;
    return result;
}

bool writeDosAttrib(const char* path, uint32_t word) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(word));
    return ::lsetxattr(path, kDosAttribName, text, static_cast<size_t>(length), 0) == 0;
}

#endif  // __linux__

}  // namespace

std::optional<uint32_t> readAttributes(std::u16string_view path) {
    const auto bytes = encodeFileName(path);
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string::npos) return std::nullopt;
    struct stat st;
    if (::lstat(bytes->c_str(), &st) != 0) return std::nullopt;
    uint32_t word = modeWord(st);
#ifdef __linux__
    if (!S_ISLNK(st.st_mode) && onFat(bytes->c_str())) {
        const auto fat = FatFile(bytes->c_str()).read();
        if (!fat) return std::nullopt;
        return word | (*fat & kStoredBits);
    }
    const auto stored = readDosAttrib(bytes->c_str());
    if (!stored) return std::nullopt;
    word |= stored->word & ~(kAttributeReadOnly | kAttributeDirectory);
#endif
    return word;
}

bool writeAttributes(std::u16string_view path, uint32_t word) {
    const auto bytes = encodeFileName(path);
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string::npos) return false;
    const char* p = bytes->c_str();
    struct stat st;
    if (::lstat(p, &st) != 0) return false;
    const bool readOnly = word & kAttributeReadOnly;

    // A link has no mode and no user attributes of its own, and following it would change another
    // file: the write holds only where it asks for what the link already shows.
    if (S_ISLNK(st.st_mode)) {
        const auto current = readAttributes(path);
        return current && (*current & kWritableBits) == (word & kWritableBits);
    }

#ifdef __linux__
    if (onFat(p)) {
        // The kernel turns the read-only bit into the write permissions itself.
        const FatFile file(p);
        const auto fat = file.read();
        if (!fat) return false;
        const uint32_t wanted = (*fat & ~kWritableBits) | (word & kWritableBits);
        return wanted == *fat || file.write(wanted);
    }
#endif

    const mode_t mode = st.st_mode & 07777;
    const mode_t newMode = readOnly ? mode & ~mode_t{0222} : mode | S_IWUSR;
    const auto setMode = [&](mode_t m) { return m == mode || ::chmod(p, m) == 0; };

#ifdef __linux__
    const auto stored = readDosAttrib(p);
    if (!stored) return false;
    const uint32_t text = (word & ~kAttributeDirectory) | (stored->word & kAttributeDirectory);
    bool needText = false;
    if (!stored->present) {
        needText = (word & kStoredBits) != 0;
    } else if (stored->rewritable) {
        needText = text != stored->word;
    } else if ((word & kStoredBits) != (stored->word & kStoredBits)) {
        return false;
    }

    const auto setText = [&] {
        if (!needText) return true;
        if (writeDosAttrib(p, text)) return true;
        // Writing user attributes needs write permission; an owner may lend it to themselves briefly.
        if (errno != EACCES || st.st_uid != ::geteuid() || (newMode & S_IWUSR)) return false;
        if (::chmod(p, newMode | S_IWUSR) != 0) return false;
        const bool written = writeDosAttrib(p, text);
        return ::chmod(p, newMode) == 0 && written;
    };
    // With write permission still in place while the attribute is written.
    if (readOnly) return setText() && setMode(newMode);
    return setMode(newMode) && setText();
#else
    return (word & kStoredBits) == 0 && setMode(newMode);
#endif
}

}  // namespace quill::platform
