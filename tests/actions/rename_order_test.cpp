/*
 * Checks the order in which renames run when rows take each other's names. Plans are first
 * compared as text, straight from planRenameOrder and without making a folder. The folder cases
 * then go through the prediction, the recorded run, which must give the same statuses, and the
 * undo, which must bring the first listing back. Two further tests pass in their own rename
 * function to break or stop a cycle between its steps. The last test uses list order, where a
 * chain fails that resolved order would carry through, and checks which rows are reported as
 * blocked by a later one.
 */
#include "actions/rename_order.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "actions/run_record.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"

namespace quill {

// Stands in quill itself and not in the unnamed namespace below: GoogleTest finds PrintTo by
// argument-dependent lookup, which would pass over one declared there. A text that cannot be
// encoded prints as "?".
static void PrintTo(Status status, std::ostream* out) {
    *out << platform::encodeFileName(statusText(status)).value_or("?");
}

namespace {

using quill::testing::FuseImage;
using quill::testing::TempFolder;

struct Row {
    std::u16string oldName;
    std::u16string newName;
    // Used by listOf for the plan tests alone. The tests on disk build their lists themselves and
    // put each row in a temporary folder, whatever this says.
    std::u16string folder = u"/p/";
};

FileList listOf(const std::vector<Row>& rows) {
    FileList list;
    for (const Row& r : rows) {
        list.appendRow(r.oldName, r.folder);
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    return list;
}

// A plan as text: "2" a whole rename of row 2, "1>" row 1 to its temporary name, ">1" back from it.
std::string planText(const std::vector<RenameStep>& plan) {
    std::string out;
    for (const RenameStep& step : plan) {
        // The space goes between steps and not after them, so a plan without steps gives the empty
        // text that the "empty list" case expects.
        if (!out.empty()) out += ' ';
        const std::string row = std::to_string(step.row);
        switch (step.kind) {
            case RenameStep::Kind::Whole: out += row; break;
            case RenameStep::Kind::ToTemporary: out += row + ">"; break;
            case RenameStep::Kind::FromTemporary: out += ">" + row; break;
        }
    }
    return out;
}

// In the swap, "0> 1 >0" reads: a moves to the temporary name, b takes the freed a, and the parked
// file takes the freed b. In "unrelated rows" row 3 is pulled just ahead of row 1, because it
// frees b, while rows 0 and 2 stay around them.
TEST(RenameOrder, EachTargetIsFreedFirstAndCyclesGoThroughATemporaryName) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        const char* plan;
    } cases[] = {
        {"shift right", {{u"f1", u"f2"}, {u"f2", u"f3"}, {u"f3", u"f4"}}, "2 1 0"},
        {"shift left keeps list order", {{u"f2", u"f1"}, {u"f3", u"f2"}, {u"f4", u"f3"}}, "0 1 2"},
        {"swap", {{u"a", u"b"}, {u"b", u"a"}}, "0> 1 >0"},
        {"three-cycle", {{u"a", u"b"}, {u"b", u"c"}, {u"c", u"a"}}, "0> 2 1 >0"},
        {"a row waiting for a cycle comes after it", {{u"d", u"a"}, {u"a", u"b"}, {u"b", u"a"}}, "1> 2 >1 0"},
        {"unrelated rows keep their places", {{u"x", u"y"}, {u"a", u"b"}, {u"z", u"w"}, {u"b", u"c"}}, "0 3 1 2"},
        {"two rows for one name", {{u"a", u"c"}, {u"b", u"c"}, {u"c", u"d"}}, "2 0 1"},
        {"other folder cells do not hold the name", {{u"a", u"b"}, {u"b", u"a", u"/q/"}}, "0 1"},
        {"a row that keeps its name frees nothing", {{u"a", u"b"}, {u"b", u"b"}}, "0 1"},
        {"empty list", {}, ""},
    };
    for (const auto& c : cases) {
        FileList list = listOf(c.rows);
        EXPECT_EQ(planText(planRenameOrder(list)), c.plan) << c.name;
    }
}

// ---- On real folders --------------------------------------------------------------------------

struct FolderCase {
    const char* name;
    std::vector<std::string> files;  // each holds its own name
    std::vector<Row> rows;
    // One status for each row in list order, even where the steps run in another order.
    std::vector<Status> resolved;
    std::vector<std::string> after;  // the folder after the run in resolved order
};

using S = Status;
// With one file gone a cycle still runs its other steps. In the three-cycle without b, a is
// parked, c becomes a, the row for b finds no source, and the parked file becomes b. In "a target
// held outside the run" b is no row's old name, so row 0 fails, a is never freed, and row 1 fails
// after it.
const FolderCase kFolderCases[] = {
    {"shift right",
     {"f1", "f2", "f3"},
     {{u"f1", u"f2"}, {u"f2", u"f3"}, {u"f3", u"f4"}},
     {S::Processed, S::Processed, S::Processed},
     {"f2=f1", "f3=f2", "f4=f3"}},
    {"swap", {"a", "b"}, {{u"a", u"b"}, {u"b", u"a"}}, {S::Processed, S::Processed}, {"a=b", "b=a"}},
    {"three-cycle",
     {"a", "b", "c"},
     {{u"a", u"b"}, {u"b", u"c"}, {u"c", u"a"}},
     {S::Processed, S::Processed, S::Processed},
     {"a=c", "b=a", "c=b"}},
    {"a target held outside the run still fails",
     {"a", "b", "c"},
     {{u"a", u"b"}, {u"c", u"a"}},
     {S::TargetExists, S::TargetExists},
     {"a=a", "b=b", "c=c"}},
    {"a swap with one file gone", {"a"}, {{u"a", u"b"}, {u"b", u"a"}}, {S::Processed, S::SourceMissing}, {"b=a"}},
    {"a three-cycle with one file gone",
     {"a", "c"},
     {{u"a", u"b"}, {u"b", u"c"}, {u"c", u"a"}},
     {S::Processed, S::SourceMissing, S::Processed},
     {"a=c", "b=a"}},
    {"two rows for one name",
     {"a", "b", "c"},
     {{u"a", u"c"}, {u"b", u"c"}, {u"c", u"d"}},
     {S::Processed, S::TargetExists, S::Processed},
     {"b=b", "c=a", "d=c"}},
};

std::vector<Status> statuses(const FileList& list) {
    std::vector<Status> out;
    for (size_t i = 0; i < list.rowCount(); ++i) out.push_back(list.status(i));
    return out;
}

// Each case under `under`: the prediction, the recorded run in resolved order, and its undo.
void runFolderCases(const std::string& under) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        // The records get a folder of their own, since a record file written into t would show up
        // in the listings compared below.
        TempFolder t(under), records;
        ASSERT_TRUE(t.valid() && records.valid());
        for (const std::string& f : c.files) t.write(f, f);
        const std::vector<std::string> before = t.listing();
        FileList list;
        for (const Row& r : c.rows) {
            list.appendRow(r.oldName, t.folder());
            list.setNewName(list.rowCount() - 1, r.newName);
        }
        // Must come before the run: the prediction reads the folder as it is now, and the run both
        // changes the files and rewrites the names in the list.
        EXPECT_EQ(predictOutcomes(list, RenameOrder::Resolved), c.resolved);
        const RecordedRun run =
            runRecorded(list, RecordPlace{records.folder(), {}}, u"test", u"name", {}, {}, RenameOrder::Resolved);
        EXPECT_FALSE(run.recordFailed) << run.error;
        EXPECT_EQ(statuses(list), c.resolved);
        EXPECT_EQ(t.listing(), c.after);
        // A run that renamed nothing leaves no record, as in the case where both rows find their
        // target taken. There is then nothing to undo.
        if (run.recordPath.empty()) continue;
        std::string error;
        ASSERT_TRUE(undoRecord(run.recordPath, error)) << error;
        // File contents are part of the listing, so an undo that restored the names but mixed up
        // the files of a swap would fail here.
        EXPECT_EQ(t.listing(), before) << "after undo";
    }
}

TEST(RenameOrderOnDisk, ChainsSwapsAndCycles) { runFolderCases({}); }

TEST(RenameOrderOnDisk, ChainsSwapsAndCyclesOnFat) {
    FuseImage fat(FuseImage::Kind::Fat);
    if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
    runFolderCases(fat.mountPoint());
    // Comes after runFolderCases has returned, when the temporary folders it made on the image
    // have been destroyed.
    EXPECT_TRUE(fat.checkImage());
}

TEST(RenameOrderOnDisk, ChainsSwapsAndCyclesOnNtfs) {
    FuseImage ntfs(FuseImage::Kind::Ntfs, 4096);
    if (!ntfs.skipReason().empty()) GTEST_SKIP() << "NTFS through FUSE not available: " << ntfs.skipReason();
    runFolderCases(ntfs.mountPoint());
    EXPECT_TRUE(ntfs.checkImage());
}

// A step of a cycle fails in a way no file system gives on demand: the row through the temporary
// name gets its own name back, and the record holds nothing left to take back.
TEST(RenameOrderOnDisk, ABrokenCyclePutsTheOriginalNameBack) {
    TempFolder t, records;
    ASSERT_TRUE(t.valid() && records.valid());
    t.write("a", "a");
    t.write("b", "b");
    FileList list;
    for (const Row& r : std::vector<Row>{{u"a", u"b"}, {u"b", u"a"}}) {
        list.appendRow(r.oldName, t.folder());
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    // Refuses by old name, so just the step b to a fails. Parking a and the later move from the
    // temporary name to b reach the real rename, and that move fails because b is still there. Row
    // 0 therefore ends as TargetExists and row 1 as UnknownError. Returning Unknown fails one
    // step, whereas nullopt would stop the run.
    const RenameFunction refuseB = [](size_t, std::u16string_view folder, std::u16string_view from,
                                      std::u16string_view to) -> std::optional<platform::RenameOutcome> {
        if (from == u"b") return platform::RenameOutcome::Unknown;
        return platform::renameNoReplace(folder, from, to);
    };
    const RecordedRun run =
        runRecorded(list, RecordPlace{records.folder(), {}}, u"test", u"name", {}, refuseB, RenameOrder::Resolved);
    EXPECT_EQ(statuses(list), (std::vector{S::TargetExists, S::UnknownError}));
    EXPECT_EQ(t.listing(), (std::vector<std::string>{"a=a", "b=b"}));
    EXPECT_TRUE(run.recordPath.empty());  // nothing renamed, nothing kept
}

// A run stopped inside a cycle (the rename function says stop, as a cancelled run does): the file
// under the temporary name goes back to its own name while that is free, and otherwise stays there
// with its row reporting the failure.
TEST(RenameOrderOnDisk, ARunStoppedInsideACycleLeavesNoFileUnderATemporaryNameUnsaid) {
    // The plan for this cycle is "0> 2 1 >0". Stopped at call 2, a is parked but its name is still
    // free, so the file returns and no row counts as processed. Stopped at call 3, c has already
    // become a, so the parked file cannot go back and row 0 reports UnknownError.
    const struct {
        const char* name;
        size_t stopAt;  // the call that stops the run, from 1
        std::vector<Status> statuses;
        std::vector<std::string> after;
    } cases[] = {
        {"before the second step", 2, {S::Unprocessed, S::Unprocessed, S::Unprocessed}, {"a=a", "b=b", "c=c"}},
        {"before the third step", 3, {S::UnknownError, S::Unprocessed, S::Processed}, {"a=c", "b=b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        ASSERT_TRUE(t.valid());
        for (const char* f : {"a", "b", "c"}) t.write(f, f);
        FileList list;
        for (const Row& r : std::vector<Row>{{u"a", u"b"}, {u"b", u"c"}, {u"c", u"a"}}) {
            list.appendRow(r.oldName, t.folder());
            list.setNewName(list.rowCount() - 1, r.newName);
        }
        size_t calls = 0;
        const RenameFunction stopping = [&](size_t, std::u16string_view folder, std::u16string_view from,
                                            std::u16string_view to) -> std::optional<platform::RenameOutcome> {
            // Tests for equality, so one call alone answers stop; a later call, if the run makes
            // one, renames as usual.
            if (++calls == c.stopAt) return std::nullopt;
            return platform::renameNoReplace(folder, from, to);
        };
        runRename(list, {}, stopping, RenameOrder::Resolved);
        EXPECT_EQ(statuses(list), c.statuses);
        std::vector<std::string> listing = t.listing();
        if (c.stopAt == 3) {
            // The first row's file is under its temporary name, the only hidden entry.
            ASSERT_EQ(listing.size(), 3u);
            // The temporary name follows from the row's old and new names, so the test can work it
            // out. The content "a" shows that the parked file is whole. The entry is then removed
            // so that the rest can be compared with the table.
            EXPECT_EQ(listing[0], platform::encodeFileName(cycleTemporaryName(u"a", u"b")).value() + "=a");
            listing.erase(listing.begin());
        }
        EXPECT_EQ(listing, c.after);
    }
}

TEST(RenameOrderOnDisk, InListOrderARowFreedByALaterRowFailsAndIsNamed) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    for (const char* f : {"f1", "f2", "f3", "held", "g"}) t.write(f, f);
    FileList list;
    for (const Row& r : std::vector<Row>{{u"f1", u"f2"}, {u"f2", u"f3"}, {u"f3", u"f4"}, {u"g", u"held"}}) {
        list.appendRow(r.oldName, t.folder());
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    // Row 0 is reported although row 1, which holds f2, fails in this order too: what counts is
    // that a later row would give the name up. Row 3 is left out because "held" is no row's old
    // name.
    OutcomePredictor predictor;
    const std::vector<Status> inListOrder = predictor.predict(list);
    EXPECT_EQ(inListOrder, (std::vector{S::TargetExists, S::TargetExists, S::Processed, S::TargetExists}));
    // The row whose name a file outside the run holds is not among them.
    EXPECT_EQ(predictor.freedByLaterRows(list, inListOrder), (std::vector<uint32_t>{0, 1}));
    // Without an order argument the run goes in list order, as predict did above, so the two lists
    // of statuses must match.
    runRename(list);
    EXPECT_EQ(statuses(list), inListOrder);
}

}  // namespace
}  // namespace quill
