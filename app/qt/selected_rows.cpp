/*
 * Keeps one byte per model row plus a running count, so that reading the selection never has to
 * ask the selection model for its ranges. Model signals resize the bytes as rows come and go,
 * while selectionChanged flips them through mark. A reset, layout change or move makes the old
 * bytes meaningless, so those cases clear them or rebuild them.
 */
#include "app/qt/selected_rows.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <algorithm>

namespace quill {

SelectedRows::SelectedRows(QAbstractItemModel& model, QObject* parent)
    : QObject(parent), m_model(model), m_selected(static_cast<size_t>(model.rowCount())) {
    // New rows start unselected, so the count stays as it is: first 3 and last 4 put two zero
    // bytes before index 3.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        m_selected.insert(m_selected.begin() + first, static_cast<size_t>(last - first + 1), 0);
    });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        const auto begin = m_selected.begin() + first;
        const auto end = m_selected.begin() + last + 1;
        // Counted before the erase, while the bytes of the removed rows still exist.
        m_count -= static_cast<size_t>(std::count(begin, end, uint8_t{1}));
        m_selected.erase(begin, end);
    });
    // A reset clears the selection without a signal.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_selected.assign(static_cast<size_t>(m_model.rowCount()), 0);
        m_count = 0;
    });
    // Rows moved in place keep their selection in the selection model only: read it again.
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, [this] { follow(m_selection); });
    // Passing the model already followed skips the reconnecting and only rebuilds the bytes.
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, [this] { follow(m_selection); });
}

void SelectedRows::follow(QItemSelectionModel* selection) {
    if (m_selection != selection) {
        if (m_selection) disconnect(m_selection, nullptr, this, nullptr);
        m_selection = selection;
        if (selection) {
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    [this](const QItemSelection& selected, const QItemSelection& deselected) {
                        // Deselected goes first, so a row in both ranges ends up marked.
                        mark(deselected, 0);
                        mark(selected, 1);
                    });
        }
    }
    m_selected.assign(static_cast<size_t>(m_model.rowCount()), 0);
    m_count = 0;
    if (selection) mark(selection->selection(), 1);
}

void SelectedRows::mark(const QItemSelection& ranges, uint8_t value) {
    for (const QItemSelectionRange& range : ranges) {
        if (!range.isValid()) continue;
        const auto top = static_cast<size_t>(range.top());
        // Bottom is inclusive, so 2 to 4 covers three rows; the cap keeps writes inside the bytes.
        const auto end = std::min(static_cast<size_t>(range.bottom()) + 1, m_selected.size());
        for (size_t row = top; row < end; ++row) {
            // Only a real flip changes the count, so overlapping or repeated ranges don't count a
            // row twice.
            if (m_selected[row] == value) continue;
            m_selected[row] = value;
            if (value) {
                ++m_count;
            } else {
                --m_count;
            }
        }
    }
}

Selection SelectedRows::rows() const {
    Selection rows;
    rows.reserve(m_count);
    // Rows come out ascending, and the scan ends once m_count of them are found.
    for (size_t row = 0; row < m_selected.size() && rows.size() < m_count; ++row) {
        if (m_selected[row]) rows.push_back(row);
    }
    return rows;
}

bool SelectedRows::empty() const { return m_count == 0; }

int SelectedRows::first() const {
    if (m_count == 0) return -1;
    return static_cast<int>(std::find(m_selected.begin(), m_selected.end(), uint8_t{1}) - m_selected.begin());
}

}  // namespace quill
