#include "rules/name_split.h"

#include <cstdint>
#include <cstring>

namespace quill {

bool isSeparator(char16_t c, PathStyle style) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); }

namespace {

// Where the text after the last '/' begins (0 when there is none), four units at a time: names without
// a folder are the common case and are scanned whole.
size_t afterLastSlash(std::u16string_view text) {
    constexpr uint64_t kOnes = 0x0001000100010001u;
    constexpr uint64_t kHighs = 0x8000800080008000u;
    size_t end = text.size();
    while (end >= 4) {
        uint64_t block;
        std::memcpy(&block, text.data() + end - 4, sizeof block);
        const uint64_t x = block ^ (kOnes * u'/');
        if (((x - kOnes) & ~x & kHighs) != 0) break;  // some unit of the four is a '/'
        end -= 4;
    }
    while (end > 0 && text[end - 1] != u'/') --end;
    return end;
}

}  // namespace

PathParts splitPath(std::u16string_view path, PathStyle style) {
    PathParts parts;
    std::u16string_view rest = path;
    if (style == PathStyle::Windows && path.size() >= 2 && path[1] == u':') {
        parts.drive = path.substr(0, 2);
        rest = path.substr(2);
    }

    // The directory ends at the last separator; only a dot after it can start the extension. One pass
    // back from the end finds both: to the last dot, then on to the separator alone.
    const bool backslash = style == PathStyle::Windows;
    const auto separates = [backslash](char16_t c) { return c == u'/' || (backslash && c == u'\\'); };
    size_t afterSeparator = rest.size();
    size_t lastDot = std::u16string_view::npos;
    for (; afterSeparator > 0; --afterSeparator) {
        const char16_t c = rest[afterSeparator - 1];
        if (c == u'.') {
            lastDot = afterSeparator - 1;
            break;
        }
        if (separates(c)) break;
    }
    if (backslash) {
        while (afterSeparator > 0 && !separates(rest[afterSeparator - 1])) --afterSeparator;
    } else {
        afterSeparator = afterLastSlash(rest.substr(0, afterSeparator));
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
