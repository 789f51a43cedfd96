#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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

    // Views stay valid until the row is changed or removed; a new rule (setNewNameRule,
    // resetNewNames), deleteRows() and clear() end every view.
    std::u16string_view cell(size_t row, Column column) const;
    std::u16string_view originalName(size_t row) const { return m_originals.view(m_rows[row].original); }
    std::u16string_view newName(size_t row) const {
        computeIfStale(row);
        return newNameOf(m_rows[row]);
    }
    const std::u16string& folder(size_t row) const { return m_folders[m_rows[row].folder]; }
    Status status(size_t row) const { return m_rows[row].status; }
    std::u16string fullPath(size_t row) const;

    // A row's pending new name is computed from the original name it had.
    void setOriginalName(size_t row, std::u16string_view name);
    // The row no longer waits for a rule.
    void setNewName(size_t row, std::u16string_view name);
    void setStatus(size_t row, Status status) { m_rows[row].status = status; }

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
    // Room for this many rows in all, so that a large addition places the rows once; small additions
    // one after another still grow the room by half each time.
    void reserveRows(size_t rows) {
        if (rows > m_rows.capacity()) m_rows.reserve(std::max(rows, m_rows.capacity() + m_rows.capacity() / 2));
    }

    // Every row's new name takes the text of its original name (lazily, as a rule).
    void resetNewNames();

    // Removes the given rows (any order; repeats and out-of-range indices are ignored).
    void deleteRows(std::vector<size_t> rows);

    // Puts the rows in a new order: row i becomes the row that was at newOrder[i]. Each row keeps its
    // cells and its mark; as after a deletion, its new name is the one its old index gave it, until
    // the next rule. False, and nothing changes, when newOrder is not a permutation of the rows.
    bool reorder(const std::vector<size_t>& newOrder);

    void clear();

    // Counts every change to the rows' names and to the rows themselves, so that work spread over
    // several calls can tell that the list it holds views into has changed meanwhile.
    uint64_t changeCount() const { return m_changes; }

    // Identifies a folder for fast comparison; folders that were never added have none.
    static constexpr uint32_t kNoFolder = UINT32_MAX;
    uint32_t folderId(std::u16string_view folder) const;
    uint32_t folderIdOfRow(size_t row) const { return m_rows[row].folder; }

private:
    // Names one after another in blocks that never move, so that adding a name leaves every view of
    // the others valid; a row refers to its names by position, in 8 bytes rather than a string's 32
    // and the allocation behind it.
    class NameArena {
    public:
        struct Ref {
            uint32_t block = 0;
            uint16_t offset = 0;
            uint16_t size = 0;  // kLong: the name fills its block alone
        };
        Ref add(std::u16string_view name);
        std::u16string_view view(Ref ref) const {
            if (ref.size == 0) return {};
            const Block& block = m_blocks[ref.block];
            if (ref.size == kLong) return {block.data.get(), block.used};
            return {block.data.get() + ref.offset, ref.size};
        }
        // Writes the name where `ref`'s name is when it is no longer; false when it does not fit.
        bool overwrite(Ref& ref, std::u16string_view name);
        size_t units() const { return m_units; }  // held, including names no row refers to any more
        void clear() {
            m_blocks.clear();
            m_units = 0;
        }

    private:
        static constexpr uint16_t kLong = UINT16_MAX;
        static constexpr uint32_t kFirstBlock = 256;      // units: a short list takes little memory
        static constexpr uint32_t kLargestBlock = 65536;  // units: offsets fit in 16 bits
        struct Block {
            std::unique_ptr<char16_t[]> data;
            uint32_t used = 0;
            uint32_t capacity = 0;
        };
        std::vector<Block> m_blocks;
        size_t m_units = 0;
    };

    struct Row {
        NameArena::Ref original;
        mutable NameArena::Ref newName;  // computed on first read while a rule is pending
        uint32_t folder;
        mutable uint32_t ruleComputed;  // the rule generation this row's new name is current for
        Status status;
        Status predicted = Status::Unprocessed;
        mutable bool newIsOriginal : 1 = true;  // the new name is the original's text, kept once
        bool freedLater : 1 = false;            // the mark fails only because a later row frees the name
    };

    std::u16string_view newNameOf(const Row& r) const {
        return r.newIsOriginal ? m_originals.view(r.original) : m_newNames.view(r.newName);
    }
    bool isPending(size_t row) const { return m_pending > 0 && m_rows[row].ruleComputed != m_generation; }
    void computeIfStale(size_t row) const {
        if (isPending(row)) computeRow(row);
    }
    void computeRow(size_t row) const;
    void markComputed(size_t row) const;
    void storeNewName(size_t row, std::u16string_view name) const;
    size_t liveOriginalUnits() const;
    size_t liveNewUnits() const;
    void compactNames();
    uint32_t internFolder(std::u16string_view folder);

    std::vector<Row> m_rows;
    NameArena m_originals;
    mutable NameArena m_newNames;  // emptied by each new rule, whose names replace them all
    mutable NewNameRule m_rule;
    // The index the rule gives each row while rows were deleted under it; empty while every row's
    // index is its own.
    std::vector<uint32_t> m_ruleIndex;
    mutable std::u16string m_computed;  // the rule's output, before it is stored
    uint32_t m_generation = 0;
    mutable size_t m_pending = 0;       // rows still waiting for m_rule
    mutable size_t m_firstPending = 0;  // no row before it waits
    mutable uint64_t m_changes = 0;
    std::deque<std::u16string> m_folders;  // deque: the map's keys view into stable elements
    std::unordered_map<std::u16string_view, uint32_t> m_folderIds;
};

}  // namespace quill
