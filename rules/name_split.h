#pragma once

#include <string>
#include <string_view>

namespace quill {

// Which characters separate directories. Windows: both slashes, and a drive is any two units whose
// second is a colon. Posix: only '/', no drive, so names holding '\' or ':' stay whole.
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
inline constexpr char16_t kNativeSeparator = u'\\';
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
inline constexpr char16_t kNativeSeparator = u'/';
#endif

// The four parts of a path, as views into the string that was split. Concatenated in order they give
// that string back. No part is ever truncated.
struct PathParts {
    std::u16string_view drive;
    std::u16string_view directory;
    std::u16string_view baseName;
    std::u16string_view extension;

    std::u16string folder() const { return std::u16string(drive) + std::u16string(directory); }
    std::u16string name() const { return std::u16string(baseName) + std::u16string(extension); }
};

struct NameParts {
    std::u16string_view baseName;
    std::u16string_view extension;  // empty, or starts with its dot
};

PathParts splitPath(std::u16string_view path, PathStyle style = kNativeStyle);

// Drive and directory are worked out and dropped: "sub\a.jpg" gives "a" and ".jpg" (Windows style).
NameParts splitName(std::u16string_view name, PathStyle style = kNativeStyle);

inline std::u16string join(std::u16string_view a, std::u16string_view b) {
    std::u16string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

bool isSeparator(char16_t c, PathStyle style = kNativeStyle);

}  // namespace quill
