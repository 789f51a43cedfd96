#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/control_ids.h"
#include "app/core/geometry.h"
#include "filelist/file_list.h"

namespace quill {

// The main window as the controller sees it: controls by id, rectangles in client pixels, the list's
// selection, and the dialogs the window opens. A front end (Qt, native Windows) implements it; the
// list's display is a FileListObserver of its own.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;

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
    // The width of the list's client area: inside its frame, without a vertical scroll bar that shows.
    // The view tells MainWindowController::onListClientResized() whenever it changes.
    virtual int listClientWidth() const { return controlRect(kList).width; }
    virtual Selection selectedRows() const = 0;
    // Selects exactly `rows` (ascending); `current` takes the focus mark and is scrolled into view.
    virtual void setSelectedRows(const Selection& /*rows*/, size_t /*current*/) {}
    // The header's sort indicator: the arrow on `column` (an int of Column), or on none for -1.
    virtual void setSortIndicator(int /*column*/, bool /*ascending*/) {}

    // A modal box with only OK, owned by the window, captioned with the program's name.
    virtual void showMessage(std::u16string_view text) = 0;

    // The file-and-folder picker: the chosen full paths, or nothing when it was cancelled.
    virtual std::optional<std::vector<std::u16string>> pickPaths() = 0;

    virtual void showAbout() = 0;
    // Opens the product web address with the desktop's browser; nothing is reported either way.
    virtual void openWebAddress() = 0;

    // Asks for MainWindowController::onIdle() to be called once the window has no input to handle,
    // and again while it returns true. New names not on screen are computed there; a view without
    // idle calls loses nothing, since every cell is computed when it is read.
    virtual void requestIdle() {}

    // Gives a control the keyboard focus.
    virtual void setFocus(ControlId /*id*/) {}

    // A menu command's item (kCommandUndo).
    virtual void setCommandEnabled(int /*command*/, bool /*enabled*/) {}
    // A check item of the menu (kCommandResolveOrder) shows the state the controller keeps.
    virtual void setCommandChecked(int /*command*/, bool /*checked*/) {}

    // The box of a long command: progressText(done, total) over a bar and a "取消" button (Esc in the
    // box too) that calls MainWindowController::onCancelCommand(); with `closing`, a line above asks
    // whether to stop, since the window closes once the command ends. hideProgress() closes it.
    virtual void showProgress(size_t /*done*/, size_t /*total*/, bool /*closing*/) {}
    virtual void hideProgress() {}

    // Called on the folder watch's own thread (see MainWindowController::enableFolderWatch): the view
    // has MainWindowController::onFoldersChanged() called on its thread, soon.
    virtual void postFoldersChanged() {}
    // Handles what waits for the window (paint, the progress box's button, messages from outside)
    // while a command works; the controller refuses every command and input meanwhile.
    virtual void handlePendingEvents() {}
    // Closes the window: a close request waited for the command at work, which has now ended.
    virtual void closeWindow() {}
};

}  // namespace quill
