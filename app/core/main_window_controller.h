#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/case_format.h"
#include "actions/list_order.h"
#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "actions/run_record.h"
#include "app/core/layout.h"
#include "app/core/main_window_view.h"
#include "app/core/up_down.h"
#include "filelist/file_list.h"
#include "filelist/file_list_observer.h"
#include "picker/add_files.h"
#include "platform/folder_watch.h"
#include "platform/name_collation.h"
#include "rules/name_rules.h"

namespace quill {

inline constexpr std::u16string_view kNoDeleteSelection = u"请先选中要删除的文件!";

// The main window's behaviour: which command runs on which event, what each command checks first and
// which message it shows, the page switch and the page layout. The window owns the file list and its
// display; the controller changes the rows and tells the display. Every handler runs to its end
// before it returns.
//
// A run, an undo, an attribute command and a case command each work as one command nothing can
// disturb: while it works the view may handle events (so its progress box can be stopped), but every
// command and input change from any source is refused, and the rows it works on stay as they are.
// A field or page changed meanwhile is applied once the command has ended.
class MainWindowController {
public:
    MainWindowController(MainWindowView& view, FileList& list, FileListObserver& listDisplay);
    ~MainWindowController();

    FileList& fileList() { return m_list; }
    const FileList& fileList() const { return m_list; }

    // Runs once the view has created its controls at their template rectangles, with the client area
    // at its first size: lays out the tab control and the list, sets the initial values and stacks
    // the pages onto the file-name page. Events that arrive before it change nothing.
    // `dpi` is the screen's where the view counts in its physical pixels, 96 where it does not.
    void initialize(int clientWidth, int clientHeight, int dpi = kBaseDpi);

    void onResize(int clientWidth, int clientHeight);
    // The list's client area changed its width: a resize, or its vertical scroll bar came or went.
    void onListClientResized();
    // The window moved to a screen of another DPI, and the view scaled its controls and fonts: the
    // pixel sizes of the layout rules follow from the next resize on.
    void onDpiChanged(int dpi) { m_dpi = dpi; }
    int dpi() const { return m_dpi; }
    void onTextChanged(ControlId id);
    void onClicked(ControlId id);
    // The user chose another page (a tab, Ctrl+Tab, Ctrl+PgDn): it shows, and its first input takes
    // the focus, so typing goes there and not to the list.
    void onTabChanged();
    // An arrow of an up-down (kNameUpDown, kExtUpDown), or an arrow key in its field: +1 up, -1 down.
    void onUpDownStep(ControlId upDown, int delta);
    void onCommand(int command);
    // True when the system command was the about item (its lowest four bits do not count).
    bool onSystemCommand(unsigned command);

    // Computes a slice of the new names that a keystroke left pending, and once none is, the marks of
    // the rows predicted to fail; true while some work remains.
    bool onIdle();

    void addFiles();
    void deleteSelectedRows();

    // A click on a column's header: the original-name, new-name and status columns sort by their
    // text, a second click on the same column the other way round; the header shows the arrow.
    void onHeaderClicked(int column);
    // The list's order commands (context menu and keys). After each, the selected rows stay selected
    // and the page shown numbers the rows again in their new order.
    void sortList(SortKey key, SortDirection direction);
    void reverseList();
    // -1 up, +1 down: every selected row one place, past the next unselected row.
    void moveSelectedRows(int delta);
    // Whether an item of the list's context menu can be chosen now.
    bool isListCommandEnabled(int command) const;
    void renameRun();
    void pageSwitch();
    // The edit menu's undo: takes back the newest run on record not taken back yet (of this window,
    // an earlier one or quillmark-cli), each file only while it is still the one the run renamed, the
    // last first, never over another file; the listed rows say how it went and a summary follows, as
    // after a run. Pressed again, it takes back the run before.
    void undoLastRun();
    bool canUndo() const { return m_canUndo; }
    // The edit menu's "自动调整处理顺序": runs and marks rename in the order that frees each target
    // first (a cycle through a temporary name) instead of list order. Off at first, kept while the
    // window is open.
    void toggleResolveOrder();
    bool resolvesOrder() const { return m_resolveOrder; }

    // Once the window is first shown: a run that was cut off (the window or the program killed
    // mid-run) is reported once, with the number of files it renamed; the undo takes it back.
    void reportInterruptedRun();
    // Where run records are kept; the platform's folder unless a test says otherwise.
    void setRecordFolder(std::u16string folder) {
        m_recordFolder = std::move(folder);
        refreshUndo();
    }
    // Ctrl+Z in an edit field: the run's undo from the end of a run until the user next changes a
    // field, the field's own undo otherwise. Outside the fields it is always the run's.
    bool undoKeyUndoesRun() const { return m_undoKeyForRun && canUndo(); }

    // The window became active: files may have changed elsewhere, so the marks are foreseen from the
    // folders as they are now.
    void onActivated();
    // From now on the listed rows' folders are watched, and a change in one refreshes the marks: the
    // watch calls the view's postFoldersChanged(), which calls onFoldersChanged() on the view's thread.
    // Where the system has not enough watches, the marks are refreshed on activation only.
    void enableFolderWatch();
    void onFoldersChanged();
    std::optional<platform::FolderWatch::Outcome> folderWatchOutcome() const { return m_watchOutcome; }
    // True while a run, undo, attribute or case command works.
    bool isBusy() const { return m_busy; }
    // The progress box's "取消": the command at work stops after the row it is on.
    void onCancelCommand();
    // The close box, Alt+F4 or Esc: true when the window may close now. During a command the progress
    // box shows at once and asks whether to stop; the window closes after the command's summary.
    bool onCloseRequest();
    // How long a command works before the progress box shows: half a second unless a test says less.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

    // Appends the paths that are not listed yet and tells the view; returns the number appended.
    size_t appendPaths(const std::vector<std::u16string>& paths);
    size_t appendPaths(std::vector<std::u16string>&& paths);  // frees each path once its row is made
    // Full paths from outside the picker (the command line, a drop from a file manager): listed as
    // the add-files command lists picked paths, then the page shown recomputes every new name.
    size_t openPaths(const std::vector<std::u16string>& paths);
    size_t openPaths(std::vector<std::u16string>&& paths);

    // The rename the run uses; empty for the platform's.
    void setRenameFunction(RenameFunction rename) { m_rename = std::move(rename); }
    // The show-extensions setting the add-files command forces on; the platform's by default.
    void setShowExtensionsAccess(ShowExtensionsAccess access) { m_showExtensions = std::move(access); }

private:
    size_t rowsAdded(size_t first, size_t appended);  // tells the display and the marks of new rows
    // The preview of the file-name page or the extension page, from the page's inputs, over every row:
    // set as the list's rule, so only the rows read (those on screen) are computed at once.
    void recomputeNewNames(NamePart part);
    void resetNewNames();
    void attributeCommand(ControlId button);
    void caseCommand(CaseOperation operation);
    void layoutPages();
    void setRunControlsEnabled(bool enabled);
    // The marks no longer match the rows; with `diskChanged` the folders are read again as well. The
    // prediction runs from the view's idle calls, after the keystroke that asked for it is handled.
    void marksStale(bool diskChanged);
    // One slice of the marks' prediction; true while rows remain.
    bool updateMarks();
    void refreshUndo();
    void showUndoneRows(const UndoResult& undone);
    void recordedRun(std::u16string_view command);
    // The preview of the page shown over every row again; the other pages keep the original names.
    void recomputeCurrentPage();
    void applyOrder(const std::vector<size_t>& order, const Selection& selection, size_t current);
    void clearSortIndicator();
    // Watches the folders of the rows listed now; none while the run controls are disabled, so that a
    // run's own renames are not reported back and no folder a run renames is held open (Windows).
    void updateFolderWatch();

    // The protocol of a command nothing can disturb: the controls disabled, every other command and
    // input refused, the progress box after the delay, 取消 honoured, what changed meanwhile applied,
    // the controls back (and with them the focus), then the message `body` returns (none when empty).
    using CommandBody = std::function<std::u16string(const RenameProgress& progress)>;
    void runCommand(size_t total, const CommandBody& body);
    bool commandProgress(size_t done, size_t total);
    void showCommandProgress();
    // An input of a page changed: recomputed now, or with the page shown once the command has ended.
    void inputChanged(NamePart part);

    using Clock = std::chrono::steady_clock;
    struct Command {
        Clock::time_point start, shownAt, eventsAt;
        size_t done = 0, total = 0;
        bool progressShown = false;
        bool cancelRequested = false;
        bool stopped = false;  // cancelled before its last row
        bool closeRequested = false;
        bool inputsChanged = false;  // a field, a radio button or the page
    };

    MainWindowView& m_view;
    FileList& m_list;
    FileListObserver& m_listDisplay;
    std::array<UpDown, 2> m_upDowns;  // of the file-name page and the extension page
    RenameFunction m_rename;
    ShowExtensionsAccess m_showExtensions = platformShowExtensions();
    bool m_initialized = false;
    int m_dpi = kBaseDpi;
    OutcomePredictor m_predictor;
    std::u16string m_recordFolder;
    bool m_canUndo = false;
    bool m_marksStale = false;
    bool m_busy = false;
    bool m_resolveOrder = false;
    platform::NameCollator m_collator;
    int m_sortColumn = -1;  // the column whose header shows the arrow; -1 while none does
    bool m_sortAscending = true;
    bool m_undoKeyForRun = false;  // see undoKeyUndoesRun
    Command m_command;             // while m_busy
    std::chrono::milliseconds m_progressDelay{500};
    std::unique_ptr<platform::FolderWatch> m_watch;
    std::optional<platform::FolderWatch::Outcome> m_watchOutcome;
    bool m_watchPaused = false;
};

// The tip of a row's new name predicted to fail: its status, or the name of the option that lets a
// later row free the name first. Empty for a row predicted to succeed.
std::u16string_view predictedMarkText(const FileList& list, size_t row);

}  // namespace quill
