#include "platform/file_identity.h"

namespace quill::platform {

IdentityRule identityRuleFor(const FileSystemDescription& fileSystem) {
    if (!fileSystem.stableInodes) return IdentityRule::Content;
    return fileSystem.birthTimes || !fileSystem.inodesReused ? IdentityRule::Number : IdentityRule::NumberAndContent;
}

bool isSameFile(IdentityRule rule, const FileIdentity& recorded, std::optional<uint64_t> bornBy,
                const FileIdentity& now) {
    if (recorded.folder != now.folder) return false;
    const bool sameContent = recorded.size == now.size && recorded.modified == now.modified;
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
