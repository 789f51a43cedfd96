#pragma once

#include <cstddef>

#include "filelist/file_list.h"
#include "rules/name_rules.h"

namespace quill {

// Recomputes the new names of rows [first, end) through one preview, each written into its row's own
// buffer so that a pass allocates almost nothing. A row's name depends only on its original name and
// its index, so any range gives the names a whole pass gives. The window, the command line and the
// benchmarks all recompute through here.
void recomputeNewNames(FileList& list, NamePreview& preview, size_t first, size_t end);

// Every row, in order, with a page's rule.
void recomputeNewNames(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style = kNativeStyle);

}  // namespace quill
