#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/attribute_commands.h"
#include "app/core/control_ids.h"
#include "app/core/geometry.h"
#include "filelist/file_list.h"

namespace quill {

// What the file list's display is told when the rows change under it. The controller changes the
// rows; the display reads them back from the same FileList.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;

    // Rows [first, first + count) were appended.
    virtual void rowsAppended(size_t first, size_t count) = 0;
    // Rows [first, last] are removed between these two calls.
    virtual void beginRemoveRows(size_t first, size_t last) = 0;
    virtual void endRemoveRows() = 0;
    // Anything may change between these two calls.
    virtual void beginResetRows() = 0;
    virtual void endResetRows() = 0;
    // Cells of the columns first to last changed in every row.
    virtual void columnsChanged(Column first, Column last) = 0;
};

// The main window as the controller sees it: controls by id, rectangles in client pixels, the list's
// selection, and the dialogs the window opens. A front end (Qt, native Windows) implements it.
class MainWindowView : public FileListObserver {
public:
    // An edit field's text. Setting it raises the field's change event, as typing does.
    virtual std::u16string text(ControlId id) const = 0;
    virtual void setText(ControlId id, std::u16string_view text) = 0;

    // Radio buttons and check boxes.
    virtual bool isChecked(ControlId id) const = 0;
    virtual void setChecked(ControlId id, bool checked) = 0;

    virtual Rect controlRect(ControlId id) const = 0;
    virtual void setControlRect(ControlId id, const Rect& rect) = 0;
    virtual void setControlVisible(ControlId id, bool visible) = 0;
    // kToolbar stands for all three toolbar buttons.
    virtual void setControlEnabled(ControlId id, bool enabled) = 0;

    // The tab control's current selection, kNoPage when it has none.
    virtual int currentPage() const = 0;

    virtual void setColumnWidths(const std::array<int, 4>& widths) = 0;
    virtual Selection selectedRows() const = 0;

    // A modal box with only OK, owned by the window, captioned with the program's name.
    virtual void showMessage(std::u16string_view text) = 0;

    // The file-and-folder picker: the chosen full paths, or nothing when it was cancelled.
    virtual std::optional<std::vector<std::u16string>> pickPaths() = 0;

    virtual void showAbout() = 0;
    // Opens the product web address with the desktop's browser; nothing is reported either way.
    virtual void openWebAddress() = 0;
};

}  // namespace quill
