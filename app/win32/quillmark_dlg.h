#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "app/core/main_window_controller.h"
#include "app/core/main_window_view.h"
#include "filelist/file_list.h"
#include "filelist/file_list_observer.h"
#include "picker/picker_state.h"

namespace quill {

// The main window as plain Win32: dialog template 102 with its 41 controls, the toolbar and the help
// menu. It only shows things and reports events; MainWindowController decides what they do. The file
// list 1001 is an owner-data list view that reads every cell it shows from the controller's FileList.
class CQuillmarkDlg : public MainWindowView, public FileListObserver {
public:
    CQuillmarkDlg();
    ~CQuillmarkDlg() override;
    CQuillmarkDlg(const CQuillmarkDlg&) = delete;
    CQuillmarkDlg& operator=(const CQuillmarkDlg&) = delete;

    // The program's run: modal until Esc, the close box or the system menu's close item.
    INT_PTR DoModal();
    // The same window without a modal loop of its own, for tests that drive it by messages; Esc and
    // the close box destroy it.
    HWND Create();

    HWND window() const { return m_window; }

    // A key on its way to a control of the window, taken from the modal loop (or a test) before the
    // dialog manager sees it: the command shortcuts and the page keys. True when it was used.
    bool translateKey(const MSG& message);

    // Paths listed when the window opens, as the add command lists picked ones (the command line's).
    void setStartPaths(std::vector<std::u16string> paths) { m_startPaths = std::move(paths); }
    // Paths another start of the program hands over (Explorer's entry for a selection of several
    // items): listed as picked ones; false while a command works or a box of the window is open,
    // when the window takes none.
    bool takePaths(const std::vector<std::u16string>& paths);
    HWND control(ControlId id) const;
    HWND toolBar() const { return m_toolBar; }
    // The list's context menu while it is open (TrackPopupMenu runs its own loop), else null.
    HMENU listMenu() const { return m_listMenu; }
    MainWindowController& controller() { return m_controller; }
    PickerState& pickerState() { return m_pickerState; }

    // MainWindowView
    std::u16string text(ControlId id) const override;
    void setText(ControlId id, std::u16string_view text) override;
    bool isChecked(ControlId id) const override;
    void setChecked(ControlId id, bool checked) override;
    Rect controlRect(ControlId id) const override;
    void setControlRect(ControlId id, const Rect& rect) override;
    void setControlVisible(ControlId id, bool visible) override;
    void setControlEnabled(ControlId id, bool enabled) override;
    int currentPage() const override;
    void setColumnWidths(const std::array<int, 4>& widths) override;
    int listClientWidth() const override;
    Selection selectedRows() const override;
    void setSelectedRows(const Selection& rows, size_t current) override;
    void setSortIndicator(int column, bool ascending) override;
    void showMessage(std::u16string_view text) override;
    std::optional<std::vector<std::u16string>> pickPaths() override;
    void showAbout() override;
    void openWebAddress() override;
    void requestIdle() override;
    void setCommandEnabled(int command, bool enabled) override;
    void setCommandChecked(int command, bool checked) override;
    void setFocus(ControlId id) override;
    void showProgress(size_t done, size_t total, bool closing) override;
    void hideProgress() override;
    void handlePendingEvents() override;
    void closeWindow() override;
    // The progress box of the command at work, while it shows.
    HWND progressBox() const { return m_progress; }
    void postFoldersChanged() override;

    // FileListObserver: the list view shows the rows' count and asks for each cell it draws.
    void rowsAppended(size_t first, size_t count) override;
    void beforeRowsRemoved(size_t first, size_t last) override;
    void afterRowsRemoved() override;
    void beforeRowsReset() override;
    void afterRowsReset() override;
    void columnsChanged(Column first, Column last) override;
    void marksChanged() override;

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog();
    void onCommand(WPARAM wParam, LPARAM lParam);
    // The answer to a control's notification, or nothing for one the window leaves to the dialog.
    std::optional<LRESULT> onNotify(const NMHDR& header);
    void onPaintIconic();
    INT_PTR paneBackground(HDC dc, HWND control);
    void createToolBar(int clientWidth);
    void drawToolBarFaces();
    void fitToolBar(int clientWidth);
    void onDpiChanged(int dpi, const RECT& suggested);
    void drawToolBarFrame(HDC dc, const RECT& bar);
    void addSystemMenuItem();
    void followCheckedRadio(ControlId checked);
    int findRow(const NMLVFINDITEMW& find) const;
    void syncItemCount();
    void selectionChanged(int first, int last, bool selected);
    void beforeListChange();
    void afterListChange();
    void dropSelection();
    void scrollToRow(int top);
    void end(INT_PTR result);
    void watchKeys();
    void stepPage(int delta);
    void onDropFiles(HDROP drop);
    void showListMenu(LPARAM where);
    static LRESULT CALLBACK progressProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data);
    static LRESULT CALLBACK notifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK toolBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);
    static LRESULT CALLBACK keyFilter(int code, WPARAM wParam, LPARAM lParam);

    FileList m_files;  // the rows; the controller is handed them and this window as their display
    // Which rows are selected, as the list's notifications tell: asking the list row by row costs a
    // fifth of a millisecond a row under Wine.
    std::vector<bool> m_selected;
    size_t m_selectedCount = 0;
    int m_firstRemoved = -1;  // from the first to the last change of the list by one command
    int m_shownTop = 0;
    size_t m_rowsBeforeChange = 0;
    PickerState m_pickerState;
    MainWindowController m_controller;
    HWND m_window = nullptr;
    WNDPROC m_dialogClassProc = nullptr;  // the dialog manager's procedure, under notifyProc
    WNDPROC m_listClassProc = nullptr;    // the list view's own procedure, under listProc
    HWND m_list = nullptr;
    HWND m_tab = nullptr;
    HWND m_toolBar = nullptr;
    HIMAGELIST m_faces = nullptr;
    HIMAGELIST m_greyFaces = nullptr;
    HFONT m_font = nullptr;        // the window's font after a DPI change; the template's one before
    HBRUSH m_paneBrush = nullptr;  // the tab control's page area, behind the page controls' captions
    HICON m_icon = nullptr;
    HWND m_focusBeforeRun = nullptr;  // see setControlEnabled
    HHOOK m_keyFilter = nullptr;
    std::vector<std::u16string> m_startPaths;
    HMENU m_listMenu = nullptr;
    HWND m_progress = nullptr;  // the progress box of a long command, while it shows
    HWND m_progressBar = nullptr;
    HWND m_progressText = nullptr;
    HWND m_progressQuestion = nullptr;
    bool m_modal = false;
    int m_gripperWidth = 0;
    std::wstring m_cellBuffer;  // the text of the cell the list asked for last
};

}  // namespace quill
