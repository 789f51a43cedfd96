#include "actions/rename_run.h"

#include <string>

#include "platform/rename.h"

namespace quill {

Status statusForOutcome(platform::RenameOutcome outcome) {
    using platform::RenameOutcome;
    switch (outcome) {
        case RenameOutcome::Ok: return Status::Processed;
        case RenameOutcome::SourceMissing: return Status::SourceMissing;
        case RenameOutcome::TargetExists: return Status::TargetExists;
        case RenameOutcome::InvalidName: return Status::InvalidName;
        case RenameOutcome::Unknown: break;
    }
    return Status::UnknownError;  // also for a number outside the enumeration
}

std::optional<RenameSummary> runRename(FileList& list, const RenameProgress& progress, const RenameFunction& rename) {
    platform::RenameSession session;
    list.computeAllNewNames();  // the run renames exactly what the list shows
    // The row count is asked again before every row.
    size_t reached = 0;
    while (reached < list.rowCount()) {
        const size_t row = reached;
        const std::optional<platform::RenameOutcome> outcome =
            rename ? rename(row, list.folder(row), list.originalName(row), list.newName(row))
                   : session.rename(list.folder(row), list.originalName(row), list.newName(row));
        if (!outcome) break;  // stopped before this row by the rename function
        ++reached;
        const Status status = statusForOutcome(*outcome);
        if (status == Status::Processed) {
            // The cell names the file as the folder lists it, so a later add finds it as listed.
            const auto stored = platform::nameAsStored(list.newName(row));
            list.setOriginalName(row, stored ? *stored : list.newName(row));
        }
        list.setStatus(row, status);
        if (progress && !progress(reached, list.rowCount())) break;
    }
    // A stopped run leaves no earlier run's status on a row it did not touch.
    for (size_t row = reached; row < list.rowCount(); ++row) list.setStatus(row, Status::Unprocessed);
    if (reached == 0) return std::nullopt;

    RenameSummary summary;
    summary.total = reached;
    for (size_t row = 0; row < reached; ++row) {
        if (list.status(row) == Status::Processed) ++summary.processed;
    }
    summary.errors = summary.total - summary.processed;
    return summary;
}

namespace {

void appendNumber(std::u16string& out, size_t value) {
    const std::string digits = std::to_string(value);
    out.append(digits.begin(), digits.end());
}

}  // namespace

std::u16string summaryText(const RenameSummary& summary) {
    std::u16string text = u"总共:";
    appendNumber(text, summary.total);
    text += u"个文件\n已处理:";
    appendNumber(text, summary.processed);
    text += u"个文件\n错误:";
    appendNumber(text, summary.errors);
    text += u"个文件\n";
    return text;
}

}  // namespace quill
