#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/name_split.h"

namespace quill {

// What outlives one picker: the folder shown last, where the next picker opens, and the full paths
// chosen at the OK that ended the last picker.
struct PickerState {
    std::u16string lastFolder;
    std::vector<std::u16string> pickedPaths;
};

// A folder is shown: what was picked in the one before no longer counts.
void onFolderShown(PickerState& state, std::u16string_view folder);

// The items of the folder view, numbered from 0 in the order in which the view lists them.
struct PickerItems {
    std::function<size_t()> count;
    std::function<std::u16string(size_t)> text;
    std::function<bool(size_t)> isSelected;
};

// The full path of every selected item, in the view's order: the folder with one separator appended
// unless it ends in one (an empty folder gives the separator alone), then the item's text. Nothing
// when no item is selected: the picker then stays open. The item count is read again before each item.
std::optional<std::vector<std::u16string>> pathsAtOk(std::u16string_view folder, const PickerItems& items,
                                                     char16_t separator = kNativeSeparator);

// The path of entry `name` of `folder`: one separator between them, none added where the folder ends in
// one (an empty folder gives the separator alone).
std::u16string childPath(std::u16string_view folder, std::u16string_view name, char16_t separator = kNativeSeparator);

// The folder that holds `folder`: its last component dropped ("/a/b/" and "/a/b" give "/a", "/a"
// gives "/"). Nothing for a root or a path without a separator.
std::optional<std::u16string> parentFolder(std::u16string_view folder, char16_t separator = kNativeSeparator);

// OK in the picker: the picked-path list is emptied, then filled from the selection in the last folder.
// True when the picker ends with OK, false when nothing is selected and it stays open.
bool acceptPicked(PickerState& state, const PickerItems& items, char16_t separator = kNativeSeparator);

}  // namespace quill
