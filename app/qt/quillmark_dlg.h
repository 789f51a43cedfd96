#pragma once

#include <map>

#include <QButtonGroup>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "app/core/main_window_controller.h"
#include "app/core/main_window_view.h"
#include "app/qt/file_list_model.h"
#include "app/qt/selected_rows.h"
#include "picker/picker_state.h"

class QMenu;
class QMenuBar;
class QTabWidget;
class QTableView;

namespace quill {

class MainToolBar;
class ProgressBox;

// The main window: the 41 controls as direct children at their template places, the toolbar and the
// help menu. It only shows things and reports events; MainWindowController decides what they do.
class CQuillmarkDlg : public QDialog, public MainWindowView {
    Q_OBJECT

public:
    explicit CQuillmarkDlg(QWidget* parent = nullptr);
    ~CQuillmarkDlg() override;

    MainWindowController& controller() { return m_controller; }
    FileListModel& model() { return m_model; }
    QWidget* control(ControlId id) const;
    QAction* command(int id) const;
    QTableView* listView() const { return m_list; }
    QMenuBar* menuBar() const { return m_menuBar; }
    // The list's context menu; it shows with popup(), so a test sees it open and picks an item.
    QMenu* listMenu() const { return m_listMenu; }
    // Where the next picker opens and what the last one picked; the window keeps it while it is open.
    PickerState& pickerState() { return m_pickerState; }
    MainToolBar* toolBar() const { return m_toolBar; }
    // The top of the area below the menu bar, where client coordinates start.
    int clientTop() const;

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
    ProgressBox* progressBox() const { return m_progress; }
    void postFoldersChanged() override;

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    static QString captionOf(ControlId id);
    void createMenu();
    void createControls();
    void createToolBar();
    void connectControls();
    void followRemovals();
    void bindCommandShortcuts();
    void createListMenu();
    void showListMenu(const QPoint& globalPos);
    void applySortIndicator();
    void fitOuterSize();
    void addSystemMenuItem();
    void stepPage(int delta);
    static void followCheckedRadio(const QButtonGroup& group);
    bool moveInRadioPair(QObject* watched, int key);

    FileList m_files;  // the rows; the model and the controller are handed it
    PickerState m_pickerState;
    FileListModel m_model;
    SelectedRows m_selectedRows{m_model};  // what selectedRows reads
    int m_firstRemoved = -1;               // while selected rows go: the first of them
    int m_rowsBeforeRemoval = 0;           // and the rows there were
    MainWindowController m_controller;
    std::map<ControlId, QWidget*> m_controls;
    std::map<int, QAction*> m_commands;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_listMenu = nullptr;
    std::map<int, QAction*> m_listActions;
    int m_sortColumn = -1;  // as the controller last set it
    bool m_sortAscending = true;
    ProgressBox* m_progress = nullptr;
    MainToolBar* m_toolBar = nullptr;
    QTabWidget* m_tab = nullptr;
    QTableView* m_list = nullptr;
    QButtonGroup m_namePosition;
    QButtonGroup m_extPosition;
    QPointer<QWidget> m_focusBeforeRun;  // see setControlEnabled
    QTimer* m_idle = nullptr;            // fires whenever the event queue is empty, while there is idle work
#ifdef Q_OS_WIN
    bool m_inSystemCommand = false;  // inside nativeEvent's WM_SYSCOMMAND: see showAbout
#endif
    bool m_checkedSincePress = false;  // a radio button got checked by the click now under way
    bool m_shown = false;
    bool m_outerFitted = false;
    int m_fitTries = 0;
};

}  // namespace quill
