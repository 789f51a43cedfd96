#include <windows.h>

#include <string>

#include "platform/attributes.h"

namespace quill::platform {
namespace {

std::wstring widePath(std::u16string_view path) {
    std::wstring wide;
    wide.reserve(path.size());
    for (const char16_t c : path) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

}  // namespace

std::optional<uint32_t> readAttributes(std::u16string_view path) {
    const DWORD word = ::GetFileAttributesW(widePath(path).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return static_cast<uint32_t>(word);
}

bool writeAttributes(std::u16string_view path, uint32_t word) {
    return ::SetFileAttributesW(widePath(path).c_str(), static_cast<DWORD>(word & ~kAttributeDirectory)) != 0;
}

}  // namespace quill::platform
