#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include "filelist/file_list.h"
#include "filelist/file_list_observer.h"

namespace quill {

// The file list as a table for the list control: the rows stay in the FileList, nothing is copied.
// The controller changes the rows and tells the model through its FileListObserver side.
class FileListModel : public QAbstractTableModel, public FileListObserver {
    Q_OBJECT

public:
    explicit FileListModel(const FileList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void rowsAppended(size_t first, size_t count) override;
    void beforeRowsRemoved(size_t first, size_t last) override;
    void afterRowsRemoved() override;
    void beforeRowsReset() override;
    void afterRowsReset() override;
    // One dataChanged over every row for the columns, however many rows there are.
    void columnsChanged(Column first, Column last) override;
    // The new-name column's marks: its colour, tooltip and accessible description.
    void marksChanged() override;

    static QColor failureColour();

private:
    const FileList& m_list;
    // The rows announced to the views: appends are announced after the list has grown, so the count
    // the views see changes only inside the notifications.
    int m_rowCount = 0;
    int m_removing = 0;
};

}  // namespace quill
