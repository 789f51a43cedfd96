/*
 * Changes the letter case of file names, in the base name, the extension or both. A name is split,
 * each chosen part is mapped on its own, and the parts are joined again, so a part that was not
 * chosen comes through unchanged.
 */
#include "actions/case_format.h"

#include "platform/case_mapping.h"

namespace quill {

std::optional<std::u16string_view> caseCommandRefusal(const CaseParts& parts, size_t selectedCount) {
    if (!parts.baseName && !parts.extension) return kNoCasePart;
    if (selectedCount == 0) return kNoCaseSelection;
    return std::nullopt;
}

namespace {

// `first` is the unit that capitalising raises: 0 in the base name, 1 (after the dot) in the extension.
void applyOperation(std::u16string& part, CaseOperation op, size_t first) {
    switch (op) {
        case CaseOperation::Upper: platform::makeUpper(part); break;
        case CaseOperation::Lower: platform::makeLower(part); break;
        case CaseOperation::Capitalize:
            // The size test leaves an empty part, or an extension of a lone dot, as it is. The
            // other letters keep their case: with both parts chosen, "abC.txt" becomes "AbC.Txt".
            if (part.size() > first) part[first] = platform::toUpper(part[first]);
            break;
    }
}

}  // namespace

std::u16string formatCase(std::u16string_view name, CaseOperation op, const CaseParts& parts, PathStyle style) {
    const NameParts split = splitName(name, style);
    std::u16string baseName(split.baseName);
    std::u16string extension(split.extension);
    if (parts.baseName) applyOperation(baseName, op, 0);
    if (parts.extension) applyOperation(extension, op, 1);
    return baseName + extension;
}

void applyCaseToSelection(FileList& list, const Selection& selection, CaseOperation op, const CaseParts& parts,
                          PathStyle style) {
    for (const size_t row : selection) {
        // Formatting starts from the original name, so a second command replaces the first one's
        // result instead of building on it. Rows past the end of the list are skipped.
        if (row < list.rowCount()) list.setNewName(row, formatCase(list.originalName(row), op, parts, style));
    }
}

}  // namespace quill
