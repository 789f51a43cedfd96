#pragma once

#include <cstddef>

#include "filelist/file_list.h"
#include "rules/name_rules.h"

namespace quill {

// Recomputes the new names of rows [first, end) through one preview, each written into its row's own
// buffer so that a pass allocates almost nothing. A row's name depends only on its original name and
// its index, so any range gives the names a whole pass gives.
void recomputeNewNames(FileList& list, NamePreview& preview, size_t first, size_t end);

// Every row's new name becomes what a page's rule gives it, computed as rows are read or brought up to
// date (FileList::setNewNameRule): the window's keystroke computes only what is shown.
void setNewNameRule(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style = kNativeStyle);

// Every row, in order, with a page's rule, computed now. The command line and the benchmarks
// recompute through here, the window through the rule above: one code path.
void recomputeNewNames(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style = kNativeStyle);

}  // namespace quill
