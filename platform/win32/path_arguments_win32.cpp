/*
 * Turns command-line arguments into absolute paths. expandWildcards() replaces patterns in the
 * last path part with the names they match, and gatherPaths() decodes each argument and makes it
 * absolute through fullPath(). Both keep the order of the arguments.
 */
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
        // On success the length excludes the terminator, so it is below the buffer size. A
        // 300-unit path first returns 301, the buffer grows to 301, and the next call returns 300.
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n);  // the size needed, terminator included
    }
    // Trailing separators go, but a drive's root keeps its own: "C:\dir\" becomes "C:\dir", while
    // "C:\" stays.
    while (out.size() > 1 && (out.back() == L'\\' || out.back() == L'/') && out[out.size() - 2] != L':' &&
           out[out.size() - 2] != L'\\') {
        out.pop_back();
    }
    return std::u16string(out.begin(), out.end());
}

std::vector<std::string> expandWildcards(const std::vector<std::string>& arguments) {
    std::vector<std::string> expanded;
    expanded.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        const size_t separator = argument.find_last_of("\\/:");
        // A colon also ends the folder part, so "C:*.txt" has the folder "C:". Wildcards in
        // earlier parts are not expanded.
        const size_t lastPart = separator == std::string::npos ? 0 : separator + 1;
        if (argument.find_first_of("*?", lastPart) == std::string::npos) {
            expanded.push_back(argument);
            continue;
        }
        const std::u16string pattern = decodeFileName(argument);
        const std::string folder = argument.substr(0, lastPart);
        WIN32_FIND_DATAW entry{};
        const HANDLE find = ::FindFirstFileExW(reinterpret_cast<const wchar_t*>(pattern.c_str()), FindExInfoBasic,
                                               &entry, FindExSearchNameMatch, nullptr, 0);
        const size_t before = expanded.size();
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring_view name(entry.cFileName);
                if (name == L"." || name == L"..") continue;
                std::optional<std::string> bytes =
                    encodeFileName(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
                // The find data holds bare names, so the folder is put back as it was typed. A
                // name that cannot be encoded is skipped.
                if (bytes) expanded.push_back(folder + *bytes);
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
        // A pattern that added nothing is passed on unchanged.
        if (expanded.size() == before) expanded.push_back(argument);
    }
    return expanded;
}

std::optional<std::vector<std::u16string>> gatherPaths(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::optional<std::u16string> path = fullPath(platform::decodeFileName(argument));
        // One argument that cannot be resolved discards the whole list.
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace quill::platform
