/*
 * Fills a list's new names from a NamePreview, either at once over a range of rows or through a
 * rule the list runs when a row is read.
 */
#include "filelist/new_names.h"

#include <algorithm>
#include <memory>

namespace quill {

void recomputeNewNames(FileList& list, NamePreview& preview, size_t first, size_t end) {
    end = std::min(end, list.rowCount());
    std::u16string name;
    for (size_t row = first; row < end; ++row) {
        preview.compute(list.originalName(row), row, name);
        // This also takes the row off any pending rule, so a later read returns the name stored
        // here.
        list.setNewName(row, name);
    }
}

void setNewNameRule(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style) {
    // Shared, not copied: the preview's scratch buffers serve every row of the rule.
    auto preview = std::make_shared<NamePreview>(part, inputs, style);
    list.setNewNameRule([preview](std::u16string_view original, size_t row, std::u16string& out) {
        preview->compute(original, row, out);
    });
}

void recomputeNewNames(FileList& list, NamePart part, const PageInputs& inputs, PathStyle style) {
    setNewNameRule(list, part, inputs, style);
    list.computeAllNewNames();
}

}  // namespace quill
