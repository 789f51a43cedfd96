#pragma once

#include <string_view>

namespace quill::platform::posix {

// A name that can name an entry of a folder: not empty, "." or "..", and without '/' or NUL.
inline bool isEntryName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (const char16_t c : name) {
        if (c == u'/' || c == u'\0') return false;
    }
    return true;
}

}  // namespace quill::platform::posix
