#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "actions/rename_order.h"
#include "filelist/file_list.h"
#include "filelist/status.h"
#include "platform/rename.h"

namespace quill {

struct RenameSummary {
    size_t total = 0;
    size_t processed = 0;
    size_t errors = 0;
};

// The status a rename outcome gives: Ok, SourceMissing, TargetExists and InvalidName have their own;
// every other value, including numbers outside the enumeration, is an unknown error.
Status statusForOutcome(platform::RenameOutcome outcome);

// Called after each row with (rows done, row count); false stops the command after that row.
using RenameProgress = std::function<bool(size_t done, size_t total)>;

// The rename of one row, replaceable so tests can inject errors no real file system gives on demand
// and so the run record can put each rename on record first. It is told the row, so nothing hangs on
// the order of calls. Nothing, instead of an outcome, stops the run before this row.
using RenameFunction = std::function<std::optional<platform::RenameOutcome>(
    size_t row, std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName)>;

// The order a run renames in: the list's own, or one that frees each target first (planRenameOrder).
enum class RenameOrder : uint8_t { List, Resolved };

// What a renamed row's original-name cell holds after the run: the new name, as the window lists the
// file from then on, or still the old name, for a caller that only reports each row's old and new names
// (the command line), which spares it a copy of every old name.
enum class RenamedCells : uint8_t { TakeNewName, KeepOldName };

// Renames every row in list order from its original name to its new name within its folder, writes
// every status, and on success copies the new name into the original-name cell. No outcome stops the
// run; only the rename function (before a row) or the progress callback (after one) can, and then the
// rows not reached read "未处理". Returns the counts over the rows the run reached, or nothing when it
// reached none (no summary is shown then).
std::optional<RenameSummary> runRename(FileList& list, const RenameProgress& progress = {},
                                       const RenameFunction& rename = {}, RenameOrder order = RenameOrder::List);

// What a caller that keeps a record learns of each step: before it (false stops the run there) and
// how it ended, as far as the disk now holds it (a temporary step put back reads as failed).
struct StepHooks {
    std::function<bool(size_t step)> before;
    std::function<void(size_t step, Status status)> after;
};

// The run of runRename over the steps of `plan`, or over the rows in list order when it is null (step
// i is row i then). A row's status is that of its whole step, or for a row through a temporary name
// that of the step from it; a failed step from the temporary name puts the original name back. The
// list's new names must be computed.
std::optional<RenameSummary> runRenameSteps(FileList& list, const std::vector<RenameStep>* plan,
                                            const RenameProgress& progress, const RenameFunction& rename,
                                            const StepHooks& hooks = {},
                                            RenamedCells cells = RenamedCells::TakeNewName);

// "总共:%ld个文件\n已处理:%ld个文件\n错误:%ld个文件\n"
std::u16string summaryText(const RenameSummary& summary);

}  // namespace quill
