#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quill::platform {

// What tells one file from another, as the file system gives it: its volume (device number, volume
// serial) and number (inode number, file ID), its birth time where kept, and its size and last
// modification, which are all that is left where the numbers are made up afresh at every mount.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t number = 0;
    std::optional<uint64_t> born;  // nanoseconds since 1970
    uint64_t size = 0;
    uint64_t modified = 0;  // nanoseconds since 1970
    bool folder = false;
    bool operator==(const FileIdentity&) const = default;
};

// Which parts of an identity tell files apart on a file system.
enum class IdentityRule : uint8_t {
    // Numbers that are true and survive a remount, with birth times for numbers given again.
    Number,
    // True numbers that survive a remount but are given again to new files, and no birth times:
    // the number with the size and modification time.
    NumberAndContent,
    // No number to trust: the size and modification time under the name the record gives.
    Content,
};

IdentityRule identityRuleFor(const FileSystemDescription& fileSystem);

// Whether `now` can be the file recorded as `recorded` under `rule`. `bornBy`, where the record took
// the number from a listing and so has no birth time, is a time the recorded file was born by: a file
// born later is another one that was given a freed number.
bool isSameFile(IdentityRule rule, const FileIdentity& recorded, std::optional<uint64_t> bornBy,
                const FileIdentity& now);

}  // namespace quill::platform
