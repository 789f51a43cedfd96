/*
 * Keeps a run's renames as two parallel vectors, row numbers and earlier names, and replays them
 * backwards to take the run back. Rows are recorded by position, so a deletion from the list has
 * to be passed to rowsDeleted before undoRun reads the record. undoRun leaves the record unchanged
 * and writes outcomes to the list.
 */
#include "actions/undo_run.h"

#include <algorithm>

#include "platform/rename.h"

namespace quill {

RunRecord recordOfRun(const FileList& list, const std::vector<std::u16string>& before) {
    RunRecord record;
    for (size_t row = 0; row < list.rowCount() && row < before.size(); ++row) {
        if (list.status(row) != Status::Processed || list.originalName(row) == before[row]) continue;
        record.rows.push_back(row);
        record.before.push_back(before[row]);
    }
    return record;
}

void rowsDeleted(RunRecord& record, Selection deleted) {
    std::sort(deleted.begin(), deleted.end());
    // A duplicate left here would be counted twice below and shift later rows too far.
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    RunRecord kept;
    for (size_t i = 0; i < record.rows.size(); ++i) {
        const size_t row = record.rows[i];
        const auto below = std::lower_bound(deleted.begin(), deleted.end(), row);
        if (below != deleted.end() && *below == row) continue;
        // The distance is the number of deleted rows before this one: with 2 and 5 deleted, row 3
        // becomes 2 and row 7 becomes 5.
        kept.rows.push_back(row - static_cast<size_t>(below - deleted.begin()));
        kept.before.push_back(std::move(record.before[i]));
    }
    record = std::move(kept);
}

std::optional<RenameSummary> undoRun(FileList& list, const RunRecord& record, const RenameProgress& progress,
                                     const RenameFunction& rename) {
    if (record.empty()) return std::nullopt;
    platform::RenameSession session;
    RenameSummary summary;
    // Backwards, because a later rename may have taken a name an earlier one freed: after b to c,
    // then a to b, b must become a again before c can return to b.
    for (size_t i = record.rows.size(); i-- > 0;) {
        ++summary.total;
        const size_t row = record.rows[i];
        // A row past the list's end stays in the total without being processed, so it counts as an
        // error.
        if (row >= list.rowCount()) continue;
        const std::u16string& back = record.before[i];
        const platform::RenameOutcome outcome = rename ? rename(list.folder(row), list.originalName(row), back)
                                                       : session.rename(list.folder(row), list.originalName(row), back);
        const Status status = statusForOutcome(outcome);
        if (status == Status::Processed) {
            const auto stored = platform::nameAsStored(back);
            list.setOriginalName(row, stored ? *stored : back);
            ++summary.processed;
        }
        list.setStatus(row, status);
        if (progress && !progress(record.rows.size() - i, record.rows.size())) break;
    }
    summary.errors = summary.total - summary.processed;
    return summary;
}

}  // namespace quill
