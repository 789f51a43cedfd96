#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "picker/folder_model.h"
#include "picker/picker_state.h"

class QAbstractItemView;
class QComboBox;
class QDialogButtonBox;
class QListView;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace quill {

// The file-and-folder picker: the user selects files and folders of one folder together in the folder
// view, and OK (or Enter in the view) gives their full paths in the order in which the view lists them.
// Its parts carry object names: "lookInCombo" (the folder shown and the folders above it; a path can be
// typed there), "backButton", "forwardButton", "toParentButton", "listModeButton", "detailModeButton",
// "listView" and "treeView" (the folder view's two modes, sharing one model and one selection) and
// "buttonBox" (OK and Cancel).
class CSelectDialog : public QDialog {
    Q_OBJECT

public:
    enum ViewMode { List, Detail };

    // Opens in the state's last folder, or the nearest folder above it that still exists; while no
    // picker has shown one yet, in the working folder. When shown, it is centred over the parent's window.
    CSelectDialog(QWidget* parent, PickerState& state);

    // The folder shown, with native separators; empty where the dialog shows no folder.
    QString GetFolderPath() const;

    // Shows `folder`, remembered for the back button. False, and nothing changes, when it is no folder.
    bool openFolder(const std::u16string& folder);

    FolderModel& model() { return *m_model; }
    ViewMode viewMode() const;
    void setViewMode(ViewMode mode);
    QAbstractItemView* currentView() const;

    // Only OK ends the dialog with Accepted, and OK takes the view's selection.
    void accept() override;

protected:
    // Runs for every folder the dialog shows, the first one included.
    virtual void OnFolderChange();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFolder(const std::u16string& folder);
    void goBack();
    void goForward();
    void goUp();
    void reload();
    void openItem(const QModelIndex& index);
    void updateControls();
    std::array<QAbstractItemView*, 2> views() const;  // the list and the detail view
    void takeSelection();
    // Enter in the folder view: true when it opened the one folder selected.
    bool openSelectedFolder();
    // A path typed into the look-in box: a folder opens, a file opens its folder selected.
    void openTyped();
    void selectPending();

    PickerState& m_state;
    FolderModel* m_model = nullptr;
    QComboBox* m_lookIn = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_listMode = nullptr;
    QToolButton* m_detailMode = nullptr;
    QStackedWidget* m_views = nullptr;
    QListView* m_list = nullptr;
    QTreeView* m_tree = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<std::u16string> m_history;
    size_t m_historyAt = 0;
    std::array<int, 4> m_columnWidths{};  // the detail view's, while the list mode shows
    int m_sortSection = FolderModel::kNameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::u16string m_pendingSelection;  // a typed file's name, selected once its folder is listed
};

// Runs the picker modally over `parent`: the picked paths, or nothing when it was cancelled.
std::optional<std::vector<std::u16string>> runSelectDialog(QWidget* parent, PickerState& state);

}  // namespace quill
