#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filelist/file_list.h"

namespace quill {

// The show-extensions setting as the add-files command uses it: the platform's by default.
struct ShowExtensionsAccess {
    std::function<bool()> read;
    std::function<void(bool)> write;
};

ShowExtensionsAccess platformShowExtensions();

// Turns the setting on for its lifetime, then writes back the value it found, also when the command is
// left by an exception.
class ShowExtensionsForced {
public:
    explicit ShowExtensionsForced(ShowExtensionsAccess access = platformShowExtensions());
    ~ShowExtensionsForced();
    ShowExtensionsForced(const ShowExtensionsForced&) = delete;
    ShowExtensionsForced& operator=(const ShowExtensionsForced&) = delete;

private:
    ShowExtensionsAccess m_access;
    bool m_saved;
};

// One run of the picker as the command sees it: the picked paths, or nothing when it was cancelled.
using PickFunction = std::function<std::optional<std::vector<std::u16string>>()>;

// Told of the rows the command appended, [first, first + count), before the page switch reads them.
using RowsAppended = std::function<void(size_t first, size_t count)>;

// The add-files command. With the show-extensions setting forced on, runs the picker; every picked path
// not listed yet becomes a row at the end, in the picker's order; then the page shown recomputes,
// whatever the picker returned; the setting goes back last. Returns the number of rows appended.
size_t runAddFiles(FileList& list, const PickFunction& pick, const std::function<void()>& pageSwitch,
                   const ShowExtensionsAccess& setting = platformShowExtensions(),
                   const RowsAppended& rowsAppended = {});

}  // namespace quill
