#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist/status.h"

namespace quill {

enum class Column : int { OriginalName = 0, NewName = 1, Status = 2, Folder = 3 };
inline constexpr int kColumnCount = 4;

// Rows the user has selected, ascending.
using Selection = std::vector<size_t>;

// Gives one row's new name from its original name and its index; `out` receives it.
using NewNameRule = std::function<void(std::u16string_view original, size_t row, std::u16string& out)>;

// The work list: one row per added file or folder, in the order added. Each row has four cells:
// original name, new name, status and folder (ending in its separator); the full path of a row's file
// is its folder followed directly by its original name. Folders are stored once and shared by rows.
//
// New names can be set lazily: setNewNameRule() makes every row's new name what the rule gives it, and
// a row is computed only when its new name is first read (newName, cell), when a change needs it, or
// by computeNewNames(). So every reader sees the current rule's name, however few rows were computed.
class FileList {
public:
    size_t rowCount() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // Views stay valid until the row is changed or removed.
    std::u16string_view cell(size_t row, Column column) const;
    const std::u16string& originalName(size_t row) const { return m_rows[row].originalName; }
    const std::u16string& newName(size_t row) const {
        computeIfStale(row);
        return m_rows[row].newName;
    }
    const std::u16string& folder(size_t row) const { return m_folders[m_rows[row].folder]; }
    Status status(size_t row) const { return m_rows[row].status; }
    std::u16string fullPath(size_t row) const;

    // A row's pending new name is computed from the original name it had.
    void setOriginalName(size_t row, std::u16string_view name) {
        computeIfStale(row);
        m_rows[row].originalName.assign(name);
    }
    void setNewName(size_t row, std::u16string_view name) { newNameBuffer(row).assign(name); }
    void setStatus(size_t row, Status status) { m_rows[row].status = status; }

    // Direct access to a row's new-name buffer, to write a new name into it reusing its capacity; the
    // row no longer waits for a rule. Its content is unspecified: read through newName().
    std::u16string& newNameBuffer(size_t row) {
        markComputed(row);
        return m_rows[row].newName;
    }

    // Every row's new name becomes what `rule` gives it; none is computed yet. Rows appended later are
    // not covered: they start with their own name, as always.
    void setNewNameRule(NewNameRule rule);
    // True while some row's new name is still to be computed by the rule.
    bool hasPendingNewNames() const { return m_pending > 0; }
    // Computes the pending rows in [first, end); returns the number computed.
    size_t computeNewNames(size_t first, size_t end) const;
    // Computes pending rows from the first one on, `budget` rows at most (a slice of idle time); returns
    // whether some remain.
    bool computeNextNewNames(size_t budget) const;
    // Brings every row up to date, for the commands that read all rows.
    void computeAllNewNames() const { computeNewNames(0, m_rows.size()); }

    // What a run would give the row, as the window marks it beside the new name; Unprocessed for no
    // mark. It is not a cell: the status column keeps its own text.
    Status predicted(size_t row) const { return m_rows[row].predicted; }
    // Whether the predicted failure is only that a later row still holds the new name.
    bool predictedFreedLater(size_t row) const { return m_rows[row].freedLater; }
    void setPredicted(size_t row, Status status, bool freedLater = false) {
        m_rows[row].predicted = status;
        m_rows[row].freedLater = freedLater;
    }

    // Adds a row at the end: name, name, "未处理", folder.
    void appendRow(std::u16string_view name, std::u16string_view folder);
    void appendRow(std::u16string_view name, uint32_t folderId);  // an id from folderId()

    // Every row's new name takes the text of its original name (lazily, as a rule).
    void resetNewNames();

    // Removes the given rows (any order; repeats and out-of-range indices are ignored).
    void deleteRows(std::vector<size_t> rows);

    // Puts the rows in a new order: row i becomes the row that was at newOrder[i]. Each row keeps its
    // cells and its mark; as after a deletion, its new name is the one its old index gave it, until
    // the next rule. False, and nothing changes, when newOrder is not a permutation of the rows.
    bool reorder(const std::vector<size_t>& newOrder);

    void clear();

    // Identifies a folder for fast comparison; folders that were never added have none.
    static constexpr uint32_t kNoFolder = UINT32_MAX;
    uint32_t folderId(std::u16string_view folder) const;
    uint32_t folderIdOfRow(size_t row) const { return m_rows[row].folder; }

private:
    struct Row {
        std::u16string originalName;
        mutable std::u16string newName;  // computed on first read while a rule is pending
        uint32_t folder;
        Status status;
        Status predicted = Status::Unprocessed;  // in the padding after status: no memory of its own
        mutable uint32_t ruleComputed;           // the rule generation this row's new name is current for
        bool freedLater = false;                 // in the padding at the end: no memory of its own either
    };

    bool isPending(size_t row) const { return m_pending > 0 && m_rows[row].ruleComputed != m_generation; }
    void computeIfStale(size_t row) const {
        if (isPending(row)) computeRow(row);
    }
    void computeRow(size_t row) const;
    void markComputed(size_t row) const;
    uint32_t internFolder(std::u16string_view folder);

    std::vector<Row> m_rows;
    mutable NewNameRule m_rule;
    uint32_t m_generation = 0;
    mutable size_t m_pending = 0;          // rows still waiting for m_rule
    mutable size_t m_firstPending = 0;     // no row before it waits
    std::deque<std::u16string> m_folders;  // deque: the map's keys view into stable elements
    std::unordered_map<std::u16string_view, uint32_t> m_folderIds;
};

}  // namespace quill
