#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "actions/case_format.h"
#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "actions/undo_run.h"
#include "app/core/main_window_view.h"
#include "app/core/up_down.h"
#include "filelist/file_list.h"
#include "filelist/file_list_observer.h"
#include "picker/add_files.h"
#include "rules/name_rules.h"

namespace quill {

inline constexpr std::u16string_view kNoDeleteSelection = u"请先选中要删除的文件!";

// The main window's behaviour: which command runs on which event, what each command checks first and
// which message it shows, the page switch and the page layout. The window owns the file list and its
// display; the controller changes the rows and tells the display. Every handler runs to its end
// before it returns.
class MainWindowController {
public:
    MainWindowController(MainWindowView& view, FileList& list, FileListObserver& listDisplay);

    FileList& fileList() { return m_list; }
    const FileList& fileList() const { return m_list; }

    // Runs once the view has created its controls at their template rectangles, with the client area
    // at its first size: lays out the tab control and the list, sets the initial values and stacks
    // the pages onto the file-name page. Events that arrive before it change nothing.
    void initialize(int clientWidth, int clientHeight);

    void onResize(int clientWidth, int clientHeight);
    void onTextChanged(ControlId id);
    void onClicked(ControlId id);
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
    void renameRun();
    void pageSwitch();
    // The edit menu's undo: renames every row the last run renamed back, the last first, never over
    // another file; each row's status says how it went and a summary follows, as after a run.
    void undoLastRun();
    bool canUndo() const { return !m_lastRun.empty(); }

    // The window became active: files may have changed elsewhere, so the marks are foreseen from the
    // folders as they are now.
    void onActivated();
    // True while a run, undo or attribute command works; the window does not close meanwhile.
    bool isBusy() const { return m_busy; }
    // How long a command works before the progress box shows: half a second unless a test says less.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

    // Appends the paths that are not listed yet and tells the view; returns the number appended.
    size_t appendPaths(const std::vector<std::u16string>& paths);
    // Full paths from outside the picker (the command line, a drop from a file manager): listed as
    // the add-files command lists picked paths, then the page shown recomputes every new name.
    size_t openPaths(const std::vector<std::u16string>& paths);

    // The rename the run uses; empty for the platform's.
    void setRenameFunction(RenameFunction rename) { m_rename = std::move(rename); }
    // The show-extensions setting the add-files command forces on; the platform's by default.
    void setShowExtensionsAccess(ShowExtensionsAccess access) { m_showExtensions = std::move(access); }

private:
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
    void setLastRun(RunRecord record);

    MainWindowView& m_view;
    FileList& m_list;
    FileListObserver& m_listDisplay;
    std::array<UpDown, 2> m_upDowns;  // of the file-name page and the extension page
    RenameFunction m_rename;
    ShowExtensionsAccess m_showExtensions = platformShowExtensions();
    bool m_initialized = false;
    OutcomePredictor m_predictor;
    RunRecord m_lastRun;
    bool m_marksStale = false;
    bool m_busy = false;
    std::chrono::milliseconds m_progressDelay{500};
};

}  // namespace quill
