#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quill::platform {

// The temporary name a case-only rename passes through. It is fixed by the two names, so the same
// rename run again after an interruption between the two steps finds the file there and finishes
// the change; a dot in front keeps it out of most listings meanwhile.
inline std::u16string caseChangeTemporaryName(std::u16string_view oldName, std::u16string_view newName) {
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the units of "old/new": no name holds a '/'
    const auto mix = [&hash](std::u16string_view text) {
        for (const char16_t unit : text) hash = (hash ^ unit) * 0x100000001b3ull;
    };
    mix(oldName);
    mix(u"/");
    mix(newName);
    char text[40];
    std::snprintf(text, sizeof text, ".quill-%016llx.tmp", static_cast<unsigned long long>(hash));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace quill::platform
