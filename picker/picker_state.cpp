/*
 * Keeps the paths picked and the folder shown last in step with the picker. Showing a folder
 * empties the picks and records the folder, and OK then builds each full path from that recorded
 * folder and the selected items. The path helpers work on text alone and don't look at the disk.
 */
#include "picker/picker_state.h"

namespace quill {

void onFolderShown(PickerState& state, std::u16string_view folder) {
    state.pickedPaths.clear();
    state.lastFolder.assign(folder);
}

std::u16string childPath(std::u16string_view folder, std::u16string_view name, char16_t separator) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != separator) path += separator;
    return path.append(name);
}

std::optional<std::u16string> parentFolder(std::u16string_view folder, char16_t separator) {
    while (folder.size() > 1 && folder.back() == separator) folder.remove_suffix(1);
    const size_t last = folder.rfind(separator);
    // "C:\" has by now been cut to "C:", which holds no separator, and "/" ends at its only one,
    // so neither has a parent. "C:\a" has its separator at 2 and gives "C:\".
    if (last == std::u16string_view::npos || folder.size() == last + 1) return std::nullopt;
    // A root keeps its separator: "/" on POSIX, "C:\" on Windows.
    const bool root = last == 0 || (separator == u'\\' && last == 2 && folder[1] == u':');
    return std::u16string(folder.substr(0, root ? last + 1 : last));
}

std::optional<std::vector<std::u16string>> pathsAtOk(std::u16string_view folder, const PickerItems& items,
                                                     char16_t separator) {
    const std::u16string prefix = childPath(folder, {}, separator);

    std::vector<std::u16string> paths;
    for (size_t i = 0; i < items.count(); ++i) {
        if (items.isSelected(i)) paths.push_back(join(prefix, items.text(i)));
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

bool acceptPicked(PickerState& state, const PickerItems& items, char16_t separator) {
    // Emptied first, so an OK with nothing selected leaves no earlier picks behind.
    state.pickedPaths.clear();
    auto paths = pathsAtOk(state.lastFolder, items, separator);
    if (!paths) return false;
    state.pickedPaths = std::move(*paths);
    return true;
}

}  // namespace quill
