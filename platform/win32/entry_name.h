#pragma once

#include <string_view>

namespace quill::platform::win32 {

// A name that can name an entry of a folder. ':' would name an alternate data stream of a file
// instead of a file of the folder.
inline bool isEntryName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (const char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\0') return false;
    }
    return true;
}

// The file system drops trailing dots and spaces from a name it stores.
inline std::u16string_view storedSpelling(std::u16string_view name) {
    size_t end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' ')) --end;
    return name.substr(0, end);
}

}  // namespace quill::platform::win32
