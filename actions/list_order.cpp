/*
 * Works out new row orders for the file list without changing the list itself. An order is a
 * vector whose place i holds the present number of the row that goes there. Sorting first builds
 * collation keys, and for date, size and type reads each file's facts, then sorts row numbers
 * against those tables, so comparisons neither collate nor touch the disk. Moving rows and
 * carrying a selection through a reorder use the same form of order.
 */
#include "actions/list_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

#include "platform/file_facts.h"
#include "rules/name_split.h"

namespace quill {
namespace {

// Every row's collation key in one buffer: a million rows make two allocations, not a million.
class SortKeys {
public:
    void add(std::u16string_view text, const platform::NameCollator& collator) {
        collator.appendSortKey(text, m_bytes);
        m_ends.push_back(m_bytes.size());
    }
    std::string_view operator[](size_t row) const {
        // A key starts where the one before it ends: with ends 5 and 9, row 0 is bytes 0 to 4 and
        // row 1 is bytes 5 to 8. Keys must therefore be added in row order, one for each row.
        const size_t begin = row == 0 ? 0 : m_ends[row - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[row] - begin);
    }
    void reserve(size_t rows, size_t bytes) {
        m_ends.reserve(rows);
        m_bytes.reserve(bytes);
    }

private:
    std::string m_bytes;
    std::vector<size_t> m_ends;
};

// Byte order, unsigned: the order the collation keys are made for.
int compareKeys(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    // When one key is the beginning of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Descending turns the comparison round rather than the finished order, because reversing the
// result would also reverse rows that tie.
template <class Compare>
std::vector<size_t> stableOrder(size_t rows, SortDirection direction, Compare compare) {
    std::vector<size_t> order(rows);
    std::iota(order.begin(), order.end(), size_t{0});
    const bool descending = direction == SortDirection::Descending;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

std::vector<size_t> byText(const FileList& list, SortDirection direction, const platform::NameCollator& collator,
                           std::u16string_view (*text)(const FileList&, size_t)) {
    SortKeys keys;
    // 24 bytes a row is only a reservation; longer keys make the buffer grow.
    keys.reserve(list.rowCount(), list.rowCount() * 24);
    for (size_t row = 0; row < list.rowCount(); ++row) keys.add(text(list, row), collator);
    return stableOrder(list.rowCount(), direction, [&](size_t a, size_t b) { return compareKeys(keys[a], keys[b]); });
}

// Rows whose file cannot be read come after the others in either direction.
std::vector<size_t> byFacts(const FileList& list, SortKey key, SortDirection direction,
                            const platform::NameCollator& collator) {
    const size_t rows = list.rowCount();
    std::vector<std::optional<platform::FileFacts>> facts(rows);
    // The facts are read once, before sorting, so a file that changes meanwhile cannot make the
    // comparison contradict itself.
    for (size_t row = 0; row < rows; ++row) facts[row] = platform::readFileFacts(list.fullPath(row));
    SortKeys names, types;
    names.reserve(rows, rows * 24);
    if (key == SortKey::Type) types.reserve(rows, rows * 8);
    for (size_t row = 0; row < rows; ++row) {
        names.add(list.originalName(row), collator);
        if (key == SortKey::Type) types.add(splitName(list.originalName(row)).extension, collator);
    }
    auto compareFacts = [&](size_t a, size_t b) -> int {
        // Dereferencing is valid only for rows whose facts were read; the partition below keeps
        // the others out of the sort.
        const platform::FileFacts &fa = *facts[a], &fb = *facts[b];
        switch (key) {
            case SortKey::Modified:
                if (fa.modified != fb.modified) return fa.modified < fb.modified ? -1 : 1;
                break;
            case SortKey::Size:
                if (fa.size != fb.size) return fa.size < fb.size ? -1 : 1;
                break;
            case SortKey::Type:
                if (fa.isFolder != fb.isFolder) return fa.isFolder ? -1 : 1;
                if (const int c = compareKeys(types[a], types[b]); c != 0) return c;
                break;
            default: break;
        }
        // Equal facts are settled by name, so files of one size stand in name order, which a
        // descending sort reverses with the rest.
        return compareKeys(names[a], names[b]);
    };
    std::vector<size_t> order(rows);
    std::iota(order.begin(), order.end(), size_t{0});
    // Unread rows go to the back in their present order, and the sort stops at this boundary, so
    // the direction does not affect them.
    const auto unread =
        std::stable_partition(order.begin(), order.end(), [&](size_t row) { return facts[row].has_value(); });
    const bool descending = direction == SortDirection::Descending;
    std::stable_sort(order.begin(), unread, [&](size_t a, size_t b) {
        const int c = compareFacts(a, b);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

}  // namespace

std::vector<size_t> sortedOrder(const FileList& list, SortKey key, SortDirection direction,
                                const platform::NameCollator& collator) {
    switch (key) {
        case SortKey::OriginalName:
            return byText(list, direction, collator,
                          [](const FileList& l, size_t row) { return std::u16string_view(l.originalName(row)); });
        case SortKey::NewName:
            return byText(list, direction, collator,
                          [](const FileList& l, size_t row) { return std::u16string_view(l.newName(row)); });
        case SortKey::Status:
            return byText(list, direction, collator,
                          [](const FileList& l, size_t row) { return l.cell(row, Column::Status); });
        case SortKey::Path: {
            // Folder, then name: each folder's rows stay together.
            SortKeys folders, names;
            for (size_t row = 0; row < list.rowCount(); ++row) {
                folders.add(list.folder(row), collator);
                names.add(list.originalName(row), collator);
            }
            return stableOrder(list.rowCount(), direction, [&](size_t a, size_t b) {
                if (const int c = compareKeys(folders[a], folders[b]); c != 0) return c;
                return compareKeys(names[a], names[b]);
            });
        }
        case SortKey::Modified:
        case SortKey::Size:
        case SortKey::Type: return byFacts(list, key, direction, collator);
    }
    // Every named key has returned by now; a value outside the enum gets an empty order.
    return reversedOrder(0);
}

std::vector<size_t> reversedOrder(size_t rowCount) {
    std::vector<size_t> order(rowCount);
    // For three rows this gives {2, 1, 0}.
    for (size_t i = 0; i < rowCount; ++i) order[i] = rowCount - 1 - i;
    return order;
}

// A negative delta moves rows up and any other value moves them down, by one place whatever its
// size. With four rows, selection {1, 2} and delta -1, row 1 trades with 0 and then row 2 trades
// with 0, giving the order {1, 2, 0, 3} and the selection {0, 1}.
std::optional<RowMove> movedRows(size_t rowCount, const Selection& selection, int delta) {
    std::vector<bool> selected(rowCount, false);
    for (size_t row : selection) {
        if (row < rowCount) selected[row] = true;
    }
    std::vector<size_t> order(rowCount);
    std::iota(order.begin(), order.end(), size_t{0});
    bool moved = false;
    // Each selected row trades places with the unselected neighbour on the side it moves to; walking
    // from that side, a block of selected rows moves as one.
    auto step = [&](size_t at, size_t neighbour) {
        // A selected row at the edge has no neighbour to trade with and keeps its mark, which in
        // turn stops the selected row behind it.
        if (!selected[at] || selected[neighbour]) return;
        std::swap(order[at], order[neighbour]);
        // The marks travel with the rows, so the next step sees the place just vacated as free and
        // a block can close up.
        selected[at] = false;
        selected[neighbour] = true;
        moved = true;
    };
    if (delta < 0) {
        for (size_t row = 1; row < rowCount; ++row) step(row, row - 1);
    } else {
        // Goes from the last pair to the first; the test comes before the decrement takes effect,
        // so a list of no rows or one row makes no step.
        for (size_t row = rowCount; row-- > 1;) step(row - 1, row);
    }
    if (!moved) return std::nullopt;
    RowMove move;
    move.order = std::move(order);
    // The marks now show places after the move, so collecting them gives the new selection in
    // ascending order.
    for (size_t row = 0; row < rowCount; ++row) {
        if (selected[row]) move.selection.push_back(row);
    }
    return move;
}

// The entries of newOrder are used as indexes and must be smaller than its size. With newOrder {2,
// 0, 1}, selected row 0 is found at place 1, so the result is {1}. Repeated rows in the selection
// count once, and those out of range are dropped.
Selection selectionAfterReorder(const std::vector<size_t>& newOrder, const Selection& selection) {
    std::vector<bool> selected(newOrder.size(), false);
    for (size_t row : selection) {
        if (row < newOrder.size()) selected[row] = true;
    }
    Selection after;
    for (size_t i = 0; i < newOrder.size(); ++i) {
        if (selected[newOrder[i]]) after.push_back(i);
    }
    return after;
}

}  // namespace quill
