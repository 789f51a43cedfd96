#include "actions/rename_run.h"

#include <string>
#include <vector>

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

std::optional<RenameSummary> runRename(FileList& list, const RenameProgress& progress, const RenameFunction& rename,
                                       RenameOrder order) {
    list.computeAllNewNames();  // the run renames exactly what the list shows
    if (order == RenameOrder::List) return runRenameSteps(list, nullptr, progress, rename);
    const std::vector<RenameStep> plan = planRenameOrder(list);
    return runRenameSteps(list, &plan, progress, rename);
}

std::optional<RenameSummary> runRenameSteps(FileList& list, const std::vector<RenameStep>* plan,
                                            const RenameProgress& progress, const RenameFunction& rename,
                                            const StepHooks& hooks, RenamedCells cells) {
    using Kind = RenameStep::Kind;
    platform::RenameSession session;
    const auto renameIn = [&](size_t row, std::u16string_view from, std::u16string_view to) {
        return rename ? rename(row, list.folder(row), from, to) : session.rename(list.folder(row), from, to);
    };
    RenameSummary summary;
    std::vector<bool> finished(list.rowCount(), false);
    bool stopped = false;  // the progress callback asked to stop: the run ends before the next row
    const auto finishRow = [&](size_t row, Status status) {
        if (status == Status::Processed && cells == RenamedCells::TakeNewName) {
            // The cell names the file as the folder lists it, so a later add finds it as listed.
            const auto stored = platform::nameAsStored(list.newName(row));
            list.setOriginalName(row, stored ? *stored : list.newName(row));
        }
        if (status == Status::Processed) ++summary.processed;
        list.setStatus(row, status);
        if (row < finished.size()) finished[row] = true;
        ++summary.total;
        if (progress && !progress(summary.total, list.rowCount())) stopped = true;
    };

    // The row between its two temporary steps: its temporary name, how the first step ended, and
    // whether its file is under the temporary name now.
    std::u16string temporary;
    size_t toTemporaryStep = 0;
    Status held = Status::Unprocessed;
    bool skipFromTemporary = false;
    bool cycleOpen = false;
    size_t cycleRow = 0;
    const auto putBack = [&](size_t row, Status reason) {
        const auto back = renameIn(row, temporary, list.originalName(row));
        if (back && *back == platform::RenameOutcome::Ok) {
            if (hooks.after) hooks.after(toTemporaryStep, reason);  // no longer in effect
            return true;
        }
        return false;
    };

    // In list order the row count is asked again before every row.
    for (size_t i = 0; i < (plan ? plan->size() : list.rowCount()); ++i) {
        const RenameStep step = plan ? (*plan)[i] : RenameStep{static_cast<uint32_t>(i), Kind::Whole};
        const size_t row = step.row;
        // A stop comes between rows, never between the two steps of a row through a temporary name.
        if (stopped && step.kind != Kind::FromTemporary) break;
        if (hooks.before && !hooks.before(i)) break;
        if (step.kind == Kind::Whole) {
            const auto outcome = renameIn(row, list.originalName(row), list.newName(row));
            if (!outcome) break;
            const Status status = statusForOutcome(*outcome);
            if (hooks.after) hooks.after(i, status);
            finishRow(row, status);
        } else if (step.kind == Kind::ToTemporary) {
            temporary = cycleTemporaryName(list.originalName(row), list.newName(row));
            const auto outcome = renameIn(row, list.originalName(row), temporary);
            if (!outcome) break;
            held = statusForOutcome(*outcome);
            toTemporaryStep = i;
            cycleOpen = held == Status::Processed;
            cycleRow = row;
            if (hooks.after) hooks.after(i, held);
            // A run cut off in this cycle may have left the file under the temporary name already
            // (the original name is then free or taken by the row the cycle gave it): the step from
            // the temporary name finishes that. Any other failure ends the row here.
            skipFromTemporary =
                held != Status::Processed && held != Status::SourceMissing && held != Status::TargetExists;
            if (skipFromTemporary) finishRow(row, held);
        } else if (skipFromTemporary) {
            skipFromTemporary = false;
            if (hooks.after) hooks.after(i, held);
        } else {
            const auto outcome = renameIn(row, temporary, list.newName(row));
            if (!outcome) break;
            cycleOpen = false;
            Status status = statusForOutcome(*outcome);
            if (hooks.after) hooks.after(i, status);
            if (status == Status::SourceMissing && held != Status::Processed) {
                status = held;  // nothing was under the temporary name: the first step's failure stands
            } else if (status != Status::Processed && status != Status::SourceMissing && !putBack(row, status)) {
                status = Status::UnknownError;  // the file stays under the temporary name, on record
            }
            finishRow(row, status);
        }
    }
    // A run stopped inside a cycle: the file goes back to its name where that is still free; otherwise
    // it stays under the temporary name, on record, and its row says the rename went wrong.
    if (cycleOpen && !putBack(cycleRow, Status::Unprocessed)) finishRow(cycleRow, Status::UnknownError);
    // A stopped run leaves no earlier run's status on a row it did not finish.
    for (size_t row = 0; row < finished.size() && row < list.rowCount(); ++row) {
        if (!finished[row]) list.setStatus(row, Status::Unprocessed);
    }
    if (summary.total == 0) return std::nullopt;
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
