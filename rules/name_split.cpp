#include "rules/name_split.h"

namespace quill {

bool isSeparator(char16_t c, PathStyle style) {
    return c == u'/' || (style == PathStyle::Windows && c == u'\\');
}

PathParts splitPath(std::u16string_view path, PathStyle style) {
    PathParts parts;
    std::u16string_view rest = path;
    if (style == PathStyle::Windows && path.size() >= 2 && path[1] == u':') {
        parts.drive = path.substr(0, 2);
        rest = path.substr(2);
    }

    // The directory ends at the last separator; only a dot after it can start the extension. One pass
    // back from the end finds both.
    const bool backslash = style == PathStyle::Windows;
    size_t afterSeparator = rest.size();
    size_t lastDot = std::u16string_view::npos;
    for (; afterSeparator > 0; --afterSeparator) {
        const char16_t c = rest[afterSeparator - 1];
        if (c == u'/' || (backslash && c == u'\\')) break;
        if (c == u'.' && lastDot == std::u16string_view::npos) lastDot = afterSeparator - 1;
    }

    parts.directory = rest.substr(0, afterSeparator);
    const std::u16string_view final = rest.substr(afterSeparator);
    if (lastDot != std::u16string_view::npos) {
        const size_t dot = lastDot - afterSeparator;
        parts.baseName = final.substr(0, dot);
        parts.extension = final.substr(dot);
    } else {
        parts.baseName = final;
    }
    return parts;
}

NameParts splitName(std::u16string_view name, PathStyle style) {
    const PathParts parts = splitPath(name, style);
    return {parts.baseName, parts.extension};
}

}  // namespace quill
