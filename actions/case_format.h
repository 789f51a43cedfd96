#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "actions/attribute_commands.h"
#include "filelist/file_list.h"
#include "rules/name_split.h"

namespace quill {

enum class CaseOperation { Upper, Lower, Capitalize };

struct CaseParts {
    bool baseName = false;   // "格式化文件名"
    bool extension = false;  // "格式化扩展名"
};

inline constexpr std::u16string_view kNoCasePart = u"请先选中要 格式化文件名 还是要 格式化扩展名";
inline constexpr std::u16string_view kNoCaseSelection = u"请先选中要格式化的文件";

// The message that refuses the command, tested in this order: no part chosen, then no row selected.
std::optional<std::u16string_view> caseCommandRefusal(const CaseParts& parts, size_t selectedCount);

// One name formatted: split into base name and extension, the chosen parts mapped, joined again.
std::u16string formatCase(std::u16string_view name, CaseOperation op, const CaseParts& parts,
                          PathStyle style = kNativeStyle);

// Writes the formatted original name of every selected row into its new-name cell. The caller then
// starts the rename run over all rows.
void applyCaseToSelection(FileList& list, const Selection& selection, CaseOperation op, const CaseParts& parts,
                          PathStyle style = kNativeStyle);

}  // namespace quill
