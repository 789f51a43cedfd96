#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace quill {

// On Windows wchar_t is a UTF-16 unit, so the core's strings pass to the API as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string fromWide(const wchar_t* text, size_t length) {
    return {reinterpret_cast<const char16_t*>(text), length};
}

// A window's text: an edit field's contents, a control's caption.
inline std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    return fromWide(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

}  // namespace quill
