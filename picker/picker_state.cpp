#include "picker/picker_state.h"

namespace quill {

void onFolderShown(PickerState& state, std::u16string_view folder) {
    state.pickedPaths.clear();
    state.lastFolder.assign(folder);
}

std::optional<std::vector<std::u16string>> pathsAtOk(std::u16string_view folder, const PickerItems& items,
                                                     char16_t separator) {
    std::u16string prefix(folder);
    if (prefix.empty() || prefix.back() != separator) prefix += separator;

    std::vector<std::u16string> paths;
    for (size_t i = 0; i < items.count(); ++i) {
        if (items.isSelected(i)) paths.push_back(join(prefix, items.text(i)));
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

bool acceptPicked(PickerState& state, const PickerItems& items, char16_t separator) {
    state.pickedPaths.clear();
    auto paths = pathsAtOk(state.lastFolder, items, separator);
    if (!paths) return false;
    state.pickedPaths = std::move(*paths);
    return true;
}

}  // namespace quill
