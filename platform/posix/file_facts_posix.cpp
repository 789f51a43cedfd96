/*
 * Answers what a path leads to with a single stat, which follows links, so a link reports its
 * target's kind, size and time.
 */
#include <sys/stat.h>

#include <string>

#include "platform/file_facts.h"
#include "platform/file_name_encoding.h"

namespace quill::platform {

std::optional<FileFacts> readFileFacts(std::u16string_view path) {
    const std::optional<std::string> bytes = encodeFileName(path);
    struct stat st;
    if (!bytes || bytes->empty() || ::stat(bytes->c_str(), &st) != 0) return std::nullopt;
    FileFacts facts;
    facts.isFolder = S_ISDIR(st.st_mode);
    facts.size = facts.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    // Nanoseconds since the epoch: 2 s and 5 ns give 2,000,000,005.
    facts.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return facts;
}

}  // namespace quill::platform
