/*
 * Shows a FileList to Qt's views as a flat table, reading cells from the list on demand. Changes
 * arrive through the observer methods, which turn them into Qt's begin/end notifications and
 * dataChanged signals. Views are told m_rowCount and not the list's own count, so it has to change
 * between the begin and end call of each notification.
 */
#include "app/qt/file_list_model.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <QStringView>

#include "app/core/captions.h"
#include "app/core/main_window_controller.h"

namespace quill {

// Holds a reference to the list, which must outlive the model.
FileListModel::FileListModel(const FileList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rowCount(static_cast<int>(list.rowCount())) {}

// A valid parent is a cell, and cells have no children in a table.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // An index that is invalid, out of range or of another model gets an empty value before its
    // row reaches the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const std::u16string_view cell =
                m_list.cell(static_cast<size_t>(index.row()), static_cast<Column>(index.column()));
            return QStringView(cell.data(), static_cast<qsizetype>(cell.size())).toString();
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::ForegroundRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            // Only the new-name column carries marks; an empty mark text leaves the view its
            // default colour and no tooltip.
            if (static_cast<Column>(index.column()) != Column::NewName) return {};
            const std::u16string_view text = predictedMarkText(m_list, static_cast<size_t>(index.row()));
            if (text.empty()) return {};
            if (role == Qt::ForegroundRole) return QBrush(failureColour());
            return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
        }
        default: return {};
    }
}

// A red that reads on the palette's base: dark on a light base, light on a dark one.
QColor FileListModel::failureColour() {
    const bool darkBase = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    return darkBase ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB7, 0x1C, 0x1C);
}

void FileListModel::marksChanged() {
    // With no rows the last row would be -1, which gives no valid index to signal.
    if (m_rowCount == 0) return;
    const int column = static_cast<int>(Column::NewName);
    emit dataChanged(index(0, column), index(m_rowCount - 1, column),
                     {Qt::ForegroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumnCount) return {};
    const std::u16string_view caption = kColumnCaptions[static_cast<size_t>(section)];
    return QStringView(caption.data(), static_cast<qsizetype>(caption.size())).toString();
}

void FileListModel::rowsAppended(size_t first, size_t count) {
    if (count == 0) return;
    // Qt wants the last row inclusive: first 5 and count 3 announce rows 5 to 7. A count of 0 has
    // no such range, hence the return above.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
    m_rowCount = static_cast<int>(m_list.rowCount());
    endInsertRows();
}

void FileListModel::beforeRowsRemoved(size_t first, size_t last) {
    // Kept for afterRowsRemoved(), which gets no arguments: rows 2 to 4 make 4 - 2 + 1 = 3. Each
    // call here needs that one to follow it.
    m_removing = static_cast<int>(last - first + 1);
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
}

void FileListModel::afterRowsRemoved() {
    // Lowered before endRemoveRows(), since views may ask for the row count as soon as that
    // signals.
    m_rowCount -= m_removing;
    m_removing = 0;
    endRemoveRows();
}

void FileListModel::beforeRowsReset() { beginResetModel(); }

void FileListModel::afterRowsReset() {
    // Read afresh, as a reset may leave any number of rows.
    m_rowCount = static_cast<int>(m_list.rowCount());
    endResetModel();
}

void FileListModel::columnsChanged(Column first, Column last) {
    if (m_rowCount == 0) return;
    emit dataChanged(index(0, static_cast<int>(first)), index(m_rowCount - 1, static_cast<int>(last)),
                     {Qt::DisplayRole});
}

}  // namespace quill
