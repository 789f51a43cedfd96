#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "filelist/file_list.h"
#include "platform/name_collation.h"

namespace quill {

// What the list can be sorted by: the three text columns, and the file's facts read from disk.
enum class SortKey { OriginalName, NewName, Status, Modified, Size, Type, Path };

enum class SortDirection { Ascending, Descending };

// The order (for FileList::reorder) that sorts the rows by `key`. Names compare as the file manager
// compares them; rows that tie keep their present order in either direction. Date, size and type are
// read once per row; folders come before files by type, and rows whose file cannot be read come last.
std::vector<size_t> sortedOrder(const FileList& list, SortKey key, SortDirection direction,
                                const platform::NameCollator& collator);

// The present order turned round.
std::vector<size_t> reversedOrder(size_t rowCount);

// The order that moves every selected row one place up (delta -1) or down (+1), past the next row
// that is not selected; a selected row at the edge, and those pressed against it, stay. The
// selection's rows after the move are given too. Nothing when no row would move.
struct RowMove {
    std::vector<size_t> order;
    Selection selection;
};
std::optional<RowMove> movedRows(size_t rowCount, const Selection& selection, int delta);

// Where each row of a selection is after a reorder: sorted ascending.
Selection selectionAfterReorder(const std::vector<size_t>& newOrder, const Selection& selection);

}  // namespace quill
