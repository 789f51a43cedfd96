#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QFileDialog>

#include "picker/picker_state.h"

class QAbstractItemView;

namespace quill {

// The file-and-folder picker: the user selects files and folders of one folder together in the folder
// view, and OK gives their full paths in the order in which the view lists them. It is Qt's own
// (non-native) file dialog, whose parts it finds by their object names: "listView" and "treeView" (the
// folder view's two modes, sharing one model and one selection), "fileNameLabel", "fileNameEdit",
// "fileTypeLabel" and "fileTypeCombo" (the rows it hides) and "buttonBox" (OK and Cancel).
class CSelectDialog : public QFileDialog {
    Q_OBJECT

public:
    // Opens in the state's last folder; while no picker has shown one yet, Qt chooses. When shown, it
    // is centred over the parent's window.
    CSelectDialog(QWidget* parent, PickerState& state);

    // The folder shown, with native separators; empty where the dialog shows no folder.
    QString GetFolderPath() const;

    // Qt's own acceptance of a typed or activated file name. Refused: only OK ends the dialog with
    // Accepted, and OK takes the view's selection, not a file name.
    void accept() override;

protected:
    // Runs for every folder the dialog shows, the first one included.
    virtual void OnFolderChange();

    void showEvent(QShowEvent* event) override;

private:
    void takeSelection();

    PickerState& m_state;
    QAbstractItemView* m_view = nullptr;
};

// Runs the picker modally over `parent`: the picked paths, or nothing when it was cancelled.
std::optional<std::vector<std::u16string>> runSelectDialog(QWidget* parent, PickerState& state);

}  // namespace quill
