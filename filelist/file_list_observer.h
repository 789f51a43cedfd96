#pragma once

#include <cstddef>

#include "filelist/file_list.h"

namespace quill {

// The display of a FileList, told when the rows change under it; it reads the rows back from the same
// FileList. Whoever changes the rows calls the matching notification.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;

    // Rows [first, first + count) were appended.
    virtual void rowsAppended(size_t first, size_t count) = 0;
    // Rows [first, last] are removed between these two calls.
    virtual void beforeRowsRemoved(size_t first, size_t last) = 0;
    virtual void afterRowsRemoved() = 0;
    // Anything may change between these two calls.
    virtual void beforeRowsReset() = 0;
    virtual void afterRowsReset() = 0;
    // Cells of the columns first to last changed in every row.
    virtual void columnsChanged(Column first, Column last) = 0;
    // Every row's predicted outcome (FileList::predicted) may have changed.
    virtual void marksChanged() {}
};

}  // namespace quill
