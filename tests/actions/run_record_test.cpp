#include "actions/run_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_name_encoding.h"
#include "platform/record_files.h"
#include "tests/support/temp_folder.h"

namespace quill {
namespace {

using testing::TempFolder;

struct RecordedFolder {
    TempFolder files;
    TempFolder records;
    RecordPlace place() const { return RecordPlace{records.folder(), {}}; }
};

// A run over a few files, one of them a change of letter case alone, one failing, its record read back.
std::u16string recordOf(RecordedFolder& f, FileList& list) {
    for (const char* name : {"a.txt", "b.txt", "Case.txt", "taken.txt", "x.txt"}) f.files.write(name, name);
    const struct {
        const char16_t* from;
        const char16_t* to;
    } rows[] = {{u"a.txt", u"1.txt"},
                {u"b.txt", u"2 \"q\".txt"},
                {u"Case.txt", u"CASE.txt"},
                {u"x.txt", u"taken.txt"},
                {u"gone.txt", u"3.txt"}};
    for (const auto& row : rows) {
        list.appendRow(row.from, f.files.folder());
        list.setNewName(list.rowCount() - 1, row.to);
    }
    const RecordedRun run = runRecorded(list, f.place(), u"test", u"name");
    EXPECT_FALSE(run.recordFailed) << run.error;
    EXPECT_FALSE(run.recordPath.empty());
    return run.recordPath;
}

TEST(RunRecord, HoldsEveryRenameWithItsOutcomeAndTakesThemBackNewestFirst) {
    RecordedFolder f;
    FileList list;
    const std::u16string path = recordOf(f, list);
    std::string error;
    const std::optional<RunJournal> journal = readJournal(path, error);
    ASSERT_TRUE(journal) << error;
    EXPECT_TRUE(journal->ended);
    ASSERT_EQ(journal->folders.size(), 1u);
    EXPECT_EQ(journal->folders[0].path, f.files.folder());
    ASSERT_EQ(journal->entries.size(), 5u);
    const Status expected[] = {Status::Processed, Status::Processed, Status::Processed, Status::TargetExists,
                               Status::SourceMissing};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(journal->entries[i].outcome, expected[i]) << i;
    EXPECT_EQ(journal->entries[2].via, u".quill-" + journal->entries[2].via.substr(7));
    EXPECT_EQ(recordsNotUndone(f.records.folder()), std::vector<std::u16string>{path});

    const std::optional<UndoResult> undone = undoRecord(path, error);
    ASSERT_TRUE(undone) << error;
    ASSERT_EQ(undone->renames.size(), 3u);
    EXPECT_EQ(undone->renames[0].renamedName, u"CASE.txt");
    EXPECT_EQ(undone->renames[2].renamedName, u"1.txt");
    EXPECT_EQ(undone->summary.processed, 3u);
    EXPECT_TRUE(undone->marked);
    for (const char* name : {"a.txt", "b.txt", "Case.txt", "taken.txt", "x.txt"}) EXPECT_TRUE(f.files.exists(name));
    EXPECT_TRUE(recordsNotUndone(f.records.folder()).empty());
}

// A record is outside input, and a kill may cut its last write anywhere: every prefix of a record
// either reads as the record up to its last whole line or is refused; no half line is ever acted on.
TEST(RunRecord, EveryTruncationReadsAsItsWholeLinesOrIsRefused) {
    RecordedFolder f;
    FileList list;
    std::string text;
    ASSERT_TRUE(platform::readWholeFile(recordOf(f, list), text));
    for (size_t length = 0; length <= text.size(); ++length) {
        const std::string_view prefix(text.data(), length);
        std::string error;
        const std::optional<RunJournal> cut = parseJournal(prefix, error);
        const size_t whole = prefix.rfind('\n') == std::string_view::npos ? 0 : prefix.rfind('\n') + 1;
        std::string wholeError;
        const std::optional<RunJournal> lines = parseJournal(prefix.substr(0, whole), wholeError);
        if (whole == 0) {
            EXPECT_FALSE(cut) << length;
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(cut) << length << ": " << error;
        ASSERT_TRUE(lines) << length << ": " << wholeError;
        EXPECT_EQ(cut->entries.size(), lines->entries.size()) << length;
        EXPECT_EQ(cut->knownRenamed(), lines->knownRenamed()) << length;
        EXPECT_EQ(cut->ended, lines->ended) << length;
    }
}

TEST(RunRecord, AGarbledLineInTheMiddleRefusesTheRecord) {
    RecordedFolder f;
    FileList list;
    std::string text;
    ASSERT_TRUE(platform::readWholeFile(recordOf(f, list), text));
    const size_t secondLine = text.find('\n') + 1;
    const size_t thirdLine = text.find('\n', secondLine) + 1;
    for (size_t at = secondLine; at < text.size(); at = text.find('\n', at) + 1) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos || end + 1 >= text.size()) break;  // the last line may be cut off
        for (const std::string& garble : {std::string("#"), std::string("}"), std::string()}) {
            std::string bad = text;
            if (garble.empty()) {
                bad.erase(at + (end - at) / 2, 1);  // a lost byte
            } else {
                bad.replace(at + (end - at) / 2, 1, garble);
            }
            std::string error;
            const std::optional<RunJournal> journal = parseJournal(bad, error);
            if (journal) {
                // A changed digit or a lost byte inside a string may still read; it must not add renames.
                EXPECT_LE(journal->entries.size(), 5u);
                continue;
            }
            EXPECT_NE(error.find("line "), std::string::npos) << error;
        }
    }
    // A whole line dropped from the middle makes outcomes point at renames that are not there.
    std::string missing = text;
    missing.erase(secondLine, thirdLine - secondLine);
    std::string error;
    EXPECT_FALSE(parseJournal(missing, error));
}

// A run that renames nothing leaves the records as they were; old ones are dropped, oldest first,
// past the count and size they may take.
TEST(RunRecord, ARunThatRenamesNothingLeavesNoRecordAndOldRecordsArePruned) {
    RecordedFolder f;
    FileList list;
    list.appendRow(u"missing.txt", f.files.folder());
    list.setNewName(0, u"other.txt");
    const RecordedRun run = runRecorded(list, f.place(), u"test", u"name");
    EXPECT_TRUE(run.recordPath.empty());
    EXPECT_TRUE(platform::filesIn(f.records.folder()).empty());

    for (int i = 0; i < 104; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "run-2026010%dT000000.%06dZ-1.jsonl", 1 + i / 50, i);
        f.records.write(name, std::string(1000, 'x'));
    }
    pruneRecords(f.records.folder(), 100, uint64_t{1} << 30);
    EXPECT_EQ(platform::filesIn(f.records.folder()).size(), 100u);
    EXPECT_FALSE(f.records.exists("run-20260101T000000.000003Z-1.jsonl")) << "the oldest go first";
    EXPECT_TRUE(f.records.exists("run-20260101T000000.000004Z-1.jsonl"));
    pruneRecords(f.records.folder(), 100, 10'500);
    EXPECT_EQ(platform::filesIn(f.records.folder()).size(), 10u);
    EXPECT_TRUE(f.records.exists("run-20260103T000000.000103Z-1.jsonl"));
}

// Undo touches only files the run renamed: a file someone put under the new name since, or a folder
// that now leads elsewhere, is left alone and its rename reported as not found.
TEST(RunRecord, UndoLeavesAFileOrFolderTheRunDidNotTouch) {
    RecordedFolder f;
    f.files.makeFolder("d");
    f.files.makeFolder("elsewhere");
    f.files.write("d/a", "a");
    f.files.write("d/c", "c");
    f.files.write("elsewhere/b", "outside");
    FileList list;
    list.appendRow(u"a", f.files.folder("d"));
    list.setNewName(0, u"b");
    list.appendRow(u"c", f.files.folder("d"));
    list.setNewName(1, u"e");
    const RecordedRun run = runRecorded(list, f.place(), u"test", u"name");
    ASSERT_FALSE(run.recordPath.empty());

    // The file under "e" is replaced by another; "d" then becomes a link to a folder holding a "b".
    ASSERT_EQ(std::rename(f.files.path("d/e").c_str(), f.files.path("d/kept").c_str()), 0);
    f.files.write("d/e", "other");
    std::string error;
    {
        FileList probe;
        const auto undone = undoRecord(run.recordPath, error);
        ASSERT_TRUE(undone) << error;
        ASSERT_EQ(undone->renames.size(), 2u);
        EXPECT_EQ(undone->renames[0].status, Status::SourceMissing);
        EXPECT_EQ(undone->renames[1].status, Status::Processed);
    }
    EXPECT_EQ(f.files.read("d/e"), "other");
    EXPECT_EQ(f.files.read("d/a"), "a");
    EXPECT_FALSE(f.files.exists("d/c"));

    FileList again;
    again.appendRow(u"a", f.files.folder("d"));
    again.setNewName(0, u"b");
    const RecordedRun second = runRecorded(again, f.place(), u"test", u"name");
    ASSERT_FALSE(second.recordPath.empty());
    ASSERT_EQ(std::rename(f.files.path("d").c_str(), f.files.path("d2").c_str()), 0);
    ASSERT_EQ(::symlink(f.files.path("elsewhere").c_str(), f.files.path("d").c_str()), 0);
    const auto undone = undoRecord(second.recordPath, error);
    ASSERT_TRUE(undone) << error;
    ASSERT_EQ(undone->renames.size(), 1u);
    EXPECT_EQ(undone->renames[0].status, Status::SourceMissing);
    EXPECT_EQ(f.files.read("elsewhere/b"), "outside");
    EXPECT_FALSE(f.files.exists("elsewhere/a"));
    EXPECT_EQ(f.files.read("d2/b"), "a");
}

// The record names a folder as it is, whatever the row's spelling: "d/sub/../" is recorded as "d/".
TEST(RunRecord, FoldersAreRecordedAsTheyAre) {
    RecordedFolder f;
    f.files.makeFolder("d");
    f.files.makeFolder("d/sub");
    f.files.write("d/a", "a");
    ASSERT_EQ(::symlink(f.files.path("d").c_str(), f.files.path("link").c_str()), 0);
    FileList list;
    list.appendRow(u"a", f.files.folder("d/sub/.."));
    list.setNewName(0, u"b");
    list.appendRow(u"b", f.files.folder("link"));
    list.setNewName(1, u"c");
    const RecordedRun run = runRecorded(list, f.place(), u"test", u"name");
    std::string error;
    const auto journal = readJournal(run.recordPath, error);
    ASSERT_TRUE(journal) << error;
    ASSERT_EQ(journal->folders.size(), 1u) << "one folder reached by two paths";
    EXPECT_EQ(journal->folders[0].path, f.files.folder("d"));
    const auto undone = undoRecord(run.recordPath, error);
    ASSERT_TRUE(undone) << error;
    EXPECT_EQ(undone->summary.processed, 2u);
    EXPECT_EQ(f.files.read("d/a"), "a");
}

// A block of the record is cut short only where a later rename starts from a name that a rename not
// made yet took: in the same block, or, where the next block is built while this one is renamed, in the
// block before. That rename's file is looked up once the earlier one is made, so its line names the file
// it really moves. Renames that meet no such name share large blocks (each block's outcomes make one
// "done" line).
TEST(RunRecord, OnlyARenameFromANameARenameNotMadeYetTookCutsTheBlock) {
    constexpr int kRows = 3000;
    // row → the row whose new name it renames: within one block, and from the block before
    const struct {
        int row;
        int movedBy;
        const char* newName;
    } chained[] = {{2000, 1500, "h"}, {1290, 1000, "h2"}};
    char name[32];
    const auto nameOf = [&](const char* stem, int i) {
        std::snprintf(name, sizeof name, "%s%04d", stem, i);
        return std::string(name);
    };
    for (const RenamedCells cells : {RenamedCells::TakeNewName, RenamedCells::KeepOldName}) {
        SCOPED_TRACE(cells == RenamedCells::TakeNewName ? "cells take the new names" : "cells keep the old names");
        RecordedFolder f;
        FileList list;
        for (int i = 0; i < kRows; ++i) {
            f.files.write(nameOf("f", i), "x");
            std::string from = nameOf("f", i), to = nameOf("g", i);
            for (const auto& c : chained) {
                if (c.row == i) from = nameOf("g", c.movedBy), to = c.newName;
            }
            list.appendRow(platform::decodeFileName(from), f.files.folder());
            list.setNewName(list.rowCount() - 1, platform::decodeFileName(to));
        }
        std::vector<ino_t> moved;
        for (const auto& c : chained) {
            struct stat st {};
            ASSERT_EQ(::lstat(f.files.path(nameOf("f", c.movedBy)).c_str(), &st), 0);
            moved.push_back(st.st_ino);
        }

        const RecordedRun run = runRecorded(list, f.place(), u"test", u"name", {}, {}, RenameOrder::List, cells);
        ASSERT_FALSE(run.recordFailed) << run.error;
        std::string error;
        const std::optional<RunJournal> journal = readJournal(run.recordPath, error);
        ASSERT_TRUE(journal) << error;
        ASSERT_EQ(journal->entries.size(), static_cast<size_t>(kRows));
        EXPECT_EQ(journal->knownRenamed(), static_cast<size_t>(kRows));
        for (size_t i = 0; i < std::size(chained); ++i) {
            EXPECT_TRUE(f.files.exists(chained[i].newName));
            const RecordEntry& e = journal->entries[static_cast<size_t>(chained[i].row)];
            ASSERT_TRUE(e.identity) << chained[i].row;
            EXPECT_EQ(e.identity->number, moved[i]) << chained[i].row;
        }

        std::string text;
        ASSERT_TRUE(platform::readWholeFile(run.recordPath, text));
        size_t blocks = 0;
        for (size_t at = text.find("{\"done\":"); at != std::string::npos; at = text.find("{\"done\":", at + 1))
            ++blocks;
        EXPECT_GE(blocks, 2u);
        EXPECT_LE(blocks, 7u) << "blocks cut where no rename not made yet touched the name";

        // The record takes the whole run back, the chained renames included.
        const std::optional<UndoResult> undone = undoRecord(run.recordPath, error);
        ASSERT_TRUE(undone) << error;
        EXPECT_EQ(undone->summary.processed, static_cast<size_t>(kRows));
        for (int i = 0; i < kRows; ++i) EXPECT_TRUE(f.files.exists(nameOf("f", i))) << i;
    }
}

}  // namespace
}  // namespace quill
