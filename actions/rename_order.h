#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filelist/file_list.h"

namespace quill {

// One rename of a run in resolved order. Whole renames the row's original name to its new name;
// a row in a cycle goes ToTemporary (original name to its temporary name) and, once the rest of the
// cycle has moved, FromTemporary (temporary name to new name).
struct RenameStep {
    enum class Kind : uint8_t { Whole, ToTemporary, FromTemporary };
    uint32_t row = 0;
    Kind kind = Kind::Whole;
};

// The temporary name a row of a cycle passes through: fixed by its two names, so a run cut off
// between the steps and run again finds the file there and finishes the move.
std::u16string cycleTemporaryName(std::u16string_view originalName, std::u16string_view newName);

// The order in which the list's renames free each target before it is taken: a row whose new name
// is the original name of another row of the same folder cell (both changing their names) comes
// after that row; the rows of a cycle go through a temporary name. Rows without such links keep
// list order. The list's new names must be computed.
std::vector<RenameStep> planRenameOrder(const FileList& list);

}  // namespace quill
