#include <windows.h>

#include "platform/file_name_encoding.h"
#include "platform/path_arguments.h"

namespace quill::platform {

std::optional<std::u16string> fullPath(std::u16string_view argument) {
    const std::wstring in(argument.begin(), argument.end());
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(in.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
        if (n == 0) return std::nullopt;
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n);  // the size needed, terminator included
    }
    while (out.size() > 1 && (out.back() == L'\\' || out.back() == L'/') && out[out.size() - 2] != L':' &&
           out[out.size() - 2] != L'\\') {
        out.pop_back();
    }
    return std::u16string(out.begin(), out.end());
}

std::optional<std::vector<std::u16string>> gatherPaths(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::optional<std::u16string> path = fullPath(platform::decodeFileName(argument));
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace quill::platform
