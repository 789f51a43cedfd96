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

    // The directory ends at the last separator; only a dot after it can start the extension.
    size_t afterSeparator = rest.size();
    while (afterSeparator > 0 && !isSeparator(rest[afterSeparator - 1], style)) --afterSeparator;
    const size_t dotInFinal = rest.substr(afterSeparator).rfind(u'.');
    const size_t lastDot =
        dotInFinal == std::u16string_view::npos ? std::u16string_view::npos : afterSeparator + dotInFinal;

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
