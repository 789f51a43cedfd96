#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filelist/file_list.h"

namespace quill {

enum class AttributeChange { Set, Clear };

inline constexpr std::u16string_view kNoAttributeSelection = u"请先选中要修改属性的文件";
inline constexpr std::u16string_view kAttributesSet = u"设置属性成功";

struct AttributeResult {
    bool ran = false;  // false: nothing was selected, nothing touched
    size_t succeeded = 0;
    std::vector<std::u16string> failedPaths;  // full paths, in list order
};

// Sets or clears `bit` (a platform::kAttribute* value) on every selected row's file, in list order,
// carrying every other bit through. A row whose word cannot be read or written counts as failed.
// Called after each file with (files done, files selected); false stops the command after that file.
using AttributeProgress = std::function<bool(size_t done, size_t total)>;

AttributeResult runAttributeCommand(const FileList& list, const Selection& selection, uint32_t bit,
                                    AttributeChange change, const AttributeProgress& progress = {});

// The message the window shows afterwards: the no-selection message, "设置属性成功", or the
// success/failure counts followed by up to ten failed paths.
std::u16string attributeMessage(const AttributeResult& result);

}  // namespace quill
