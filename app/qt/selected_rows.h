#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "app/core/main_window_view.h"

class QAbstractItemModel;
class QItemSelection;
class QItemSelectionModel;

namespace quill {

// The rows a list selects, one byte a row, kept from the model's and the selection model's signals.
// Reading them is one pass over the bytes: the selection model's own selection() copies and merges
// every range, which with 100,000 scattered rows costs more than the delete it serves. The list
// selects whole rows, so a range's rows are selected or deselected as a whole.
class SelectedRows : public QObject {
    Q_OBJECT

public:
    explicit SelectedRows(QAbstractItemModel& model, QObject* parent = nullptr);

    // Follows this selection model from now on; its selection so far is read once.
    void follow(QItemSelectionModel* selection);
    Selection rows() const;
    bool empty() const;
    // The first row selected, or -1.
    int first() const;

private:
    void mark(const QItemSelection& ranges, uint8_t value);

    QAbstractItemModel& m_model;
    QPointer<QItemSelectionModel> m_selection;
    std::vector<uint8_t> m_selected;  // one a row of the model
    size_t m_count = 0;               // of rows marked
};

}  // namespace quill
