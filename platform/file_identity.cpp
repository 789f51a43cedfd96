#include "platform/file_identity.h"

namespace quill::platform {

IdentityRule identityRuleFor(const FileSystemDescription& fileSystem) {
    if (!fileSystem.stableInodes) return IdentityRule::Content;
    return fileSystem.birthTimes || !fileSystem.inodesReused ? IdentityRule::Number : IdentityRule::NumberAndContent;
}

bool isSameFile(IdentityRule rule, const FileIdentity& recorded, std::optional<uint64_t> bornBy,
                const FileIdentity& now) {
    if (recorded.folder != now.folder) return false;
    // FAT keeps modification times to 2 seconds, and FUSE drivers show a finer time until the entry
    // is written out: times within 2 seconds are the same time.
    constexpr uint64_t kTimeSlack = 2'000'000'000;
    const uint64_t apart =
        recorded.modified > now.modified ? recorded.modified - now.modified : now.modified - recorded.modified;
    const bool sameContent = recorded.size == now.size && apart <= kTimeSlack;
    switch (rule) {
        case IdentityRule::Content: return sameContent;
        case IdentityRule::NumberAndContent: return recorded.number == now.number && sameContent;
        case IdentityRule::Number: break;
    }
    if (recorded.number != now.number) return false;
    // A birth time names the file across remounts, where the volume number may change.
    if (recorded.born) return now.born == recorded.born;
    // A number read from a listing of the folder the record names, whose own identity was checked.
    if (bornBy && now.born) return *now.born <= *bornBy;
    return recorded.volume == now.volume;
}

}  // namespace quill::platform
