#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "actions/rename_run.h"
#include "filelist/file_list.h"

namespace quill {

// The renames a run made, to take them back: the rows it renamed, in list order, and each row's name
// before the run.
struct RunRecord {
    std::vector<size_t> rows;
    std::vector<std::u16string> before;

    bool empty() const { return rows.empty(); }
};

// The rows the run renamed: status "已处理" and a name that changed. `before` holds every row's
// original name as the run found it.
RunRecord recordOfRun(const FileList& list, const std::vector<std::u16string>& before);

// The record after rows were deleted from the list: deleted rows leave it, later rows move up.
void rowsDeleted(RunRecord& record, Selection deleted);

// Renames every recorded row back to its name before the run, the last renamed first, each within its
// folder and never over another file, and writes each row's status; a row renamed back takes its old
// name into the original-name cell. Returns the counts over the recorded rows, nothing when there
// are none. A progress callback that answers false stops after that row: the counts are those of the
// rows reached, the last `total` of the record, and the rest of the record was not touched.
std::optional<RenameSummary> undoRun(FileList& list, const RunRecord& record, const RenameProgress& progress = {},
                                     const RenameFunction& rename = {});

}  // namespace quill
