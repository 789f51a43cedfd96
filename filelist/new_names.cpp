#include "filelist/new_names.h"

#include <algorithm>

namespace quill {

void recomputeNewNames(FileList& list, NamePreview& preview, size_t first, size_t end) {
    end = std::min(end, list.rowCount());
    for (size_t row = first; row < end; ++row) preview.compute(list.originalName(row), row, list.newNameBuffer(row));
}

void recomputeNewNames(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style) {
    NamePreview preview(part, inputs, style);
    recomputeNewNames(list, preview, 0, list.rowCount());
}

}  // namespace quill
