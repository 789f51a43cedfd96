#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"

namespace quill {

static void PrintTo(Status status, std::ostream* out) {
    *out << platform::encodeFileName(statusText(status)).value_or("?");
}

namespace {

using quill::testing::FuseFat;
using quill::testing::TempFolder;

struct Row {
    std::string folder;  // below the temporary folder; "" for the folder itself
    std::u16string oldName;
    std::u16string newName;
};

std::u16string toU16(int number) {
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

FileList listOf(const TempFolder& t, const std::vector<Row>& rows) {
    FileList list;
    for (const Row& r : rows) {
        list.appendRow(r.oldName, r.folder.empty() ? t.folder() : t.folder(r.folder));
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    return list;
}

std::vector<Status> statuses(const FileList& list) {
    std::vector<Status> out;
    for (size_t i = 0; i < list.rowCount(); ++i) out.push_back(list.status(i));
    return out;
}

std::string describe(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) {
        out += r.folder + "/" + platform::encodeFileName(r.oldName).value_or("?") + " -> " +
               platform::encodeFileName(r.newName).value_or("?") + "\n";
    }
    return out;
}

// Predicts, runs, and compares row by row; the prediction itself must leave the disk alone.
void expectPredictionIsTheRun(const TempFolder& t, const std::vector<Row>& rows) {
    FileList list = listOf(t, rows);
    const auto before = t.listing();
    const std::vector<Status> predicted = predictOutcomes(list);
    ASSERT_EQ(t.listing(), before);
    runRename(list);
    EXPECT_EQ(predicted, statuses(list)) << describe(rows);
}

TEST(OutcomePrediction, TheRunsOrderDecides) {
    const struct {
        const char* what;
        std::vector<Row> rows;
        std::vector<Status> expected;
    } cases[] = {
        {"chain in order",
         {{"", u"b.txt", u"c.txt"}, {"", u"a.txt", u"b.txt"}},
         {Status::Processed, Status::Processed}},
        {"chain against the order",
         {{"", u"a.txt", u"b.txt"}, {"", u"b.txt", u"c.txt"}},
         {Status::TargetExists, Status::Processed}},
        {"swap", {{"", u"a.txt", u"b.txt"}, {"", u"b.txt", u"a.txt"}}, {Status::TargetExists, Status::TargetExists}},
        {"two rows, one new name",
         {{"", u"a.txt", u"x"}, {"", u"b.txt", u"x"}},
         {Status::Processed, Status::TargetExists}},
        {"missing, same name, illegal",
         {{"", u"gone", u"x"},
          {"", u"a.txt", u"a.txt"},
          {"", u"gone", u"gone"},
          {"", u"b.txt", u"s/x"},
          {"", u"b.txt", u""}},
         {Status::SourceMissing, Status::Processed, Status::SourceMissing, Status::InvalidName, Status::InvalidName}},
        {"a name the list frees and takes again",
         {{"", u"a.txt", u"x"}, {"", u"b.txt", u"a.txt"}, {"", u"x", u"b.txt"}},
         {Status::Processed, Status::Processed, Status::Processed}},
        {"rows of a folder renamed before them",
         {{"", u"d", u"e"}, {"d", u"f", u"g"}, {"e", u"f", u"h"}},
         {Status::Processed, Status::SourceMissing, Status::Processed}},
        {"too long", {{"", u"a.txt", std::u16string(300, u'n')}}, {Status::UnknownError}},
        // More renames than the folder's table was sized for: the names given up along the way are
        // free again, the last one is taken.
        {"one file along a chain of 40 names",
         [] {
             std::vector<Row> rows{{"", u"a.txt", u"n1"}};
             for (int i = 1; i < 40; ++i) rows.push_back({"", u"n" + toU16(i), u"n" + toU16(i + 1)});
             rows.push_back({"", u"b.txt", u"n40"});
             rows.push_back({"", u"b.txt", u"n7"});
             return rows;
         }(),
         [] {
             std::vector<Status> out(40, Status::Processed);
             out.push_back(Status::TargetExists);
             out.push_back(Status::Processed);
             return out;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        t.write("a.txt", "A");
        t.write("b.txt", "B");
        t.makeFolder("d");
        t.write("d/f", "F");
        FileList list = listOf(t, c.rows);
        EXPECT_EQ(predictOutcomes(list), c.expected);
        expectPredictionIsTheRun(t, c.rows);
    }
}

// Spread over idle calls: the outcomes of one whole prediction, and a change to the list between two
// slices starts it again from the first row.
TEST(OutcomePrediction, SlicesGiveTheWholeAndStartAgainAfterAChange) {
    TempFolder t;
    t.write("a.txt", "A");
    t.write("b.txt", "B");
    FileList list = listOf(t, {{"", u"a.txt", u"c.txt"}, {"", u"b.txt", u"a.txt"}, {"", u"c.txt", u"d.txt"}});
    OutcomePredictor predictor;
    std::vector<Status> sliced(list.rowCount(), Status::Unprocessed);
    const auto into = [&](size_t row, Status s) { sliced[row] = s; };
    EXPECT_TRUE(predictor.step(list, 2, into));
    EXPECT_FALSE(predictor.step(list, 2, into));
    EXPECT_EQ(sliced, (std::vector{Status::Processed, Status::Processed, Status::Processed}));
    EXPECT_EQ(sliced, predictor.predict(list));

    EXPECT_TRUE(predictor.step(list, 1, into));
    list.setNewName(0, u"b.txt");  // now taken: a.txt stays, and row 1 finds its name taken
    while (predictor.step(list, 1, into)) {
    }
    EXPECT_EQ(sliced, (std::vector{Status::TargetExists, Status::TargetExists, Status::SourceMissing}));
}

TEST(OutcomePrediction, MissingFolderAndEmptyList) {
    TempFolder t;
    FileList list;
    EXPECT_TRUE(predictOutcomes(list).empty());
    list.appendRow(u"a", t.folder("nowhere"));
    list.setNewName(0, u"b");
    EXPECT_EQ(predictOutcomes(list), std::vector{Status::SourceMissing});
}

// Random lists over a few names in a few folders: swaps, chains, cycles, duplicate targets, existing
// and missing files, case-only changes, illegal names, and folders renamed while rows below them wait.
struct RandomLists {
    std::vector<std::string> folders;
    // FAT through FUSE empties a folder it renames, and the kernel keeps finding a file there under
    // the spelling of a name it had before a rename (a cached lookup), which no listing shows: there
    // rows name files as the folder spells them, as rows added from the folder do.
    bool onFat;
    unsigned rounds;
};

void runRandomLists(const RandomLists& setup, const std::string& under) {
    static const std::u16string pool[] = {u"a", u"b", u"c", u"d", u"a.txt", u"A", u"B", u"C.TXT", u"e"};
    std::mt19937 random(20261222);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (unsigned round = 0; round < setup.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempFolder t(under);
        ASSERT_TRUE(t.valid());
        std::vector<std::string> folders = {""};
        for (const std::string& f : setup.folders) {
            t.makeFolder(f);
            folders.push_back(f);
        }
        // Existing entries: most names, lower case only where the file system folds (it could not
        // hold both spellings).
        for (const std::string& f : folders) {
            for (const char* name : {"a", "b", "c", "d", "a.txt"}) {
                if (pick(3) == 0) continue;
                const std::string path = f.empty() ? name : f + "/" + name;
                if (f.empty() && !setup.onFat && pick(5) == 0) {
                    t.makeFolder(path);
                    t.write(path + "/inner", "I");
                } else {
                    t.write(path, path);
                }
            }
        }
        std::vector<Row> rows;
        const size_t count = 2 + pick(10);
        for (size_t i = 0; i < count; ++i) {
            Row r;
            r.folder = folders[pick(folders.size())];
            if (!setup.onFat && pick(6) == 0) r.folder = folders.size() > 1 ? "a" : "";  // below a renamed folder
            r.oldName = pool[pick(setup.onFat ? 5 : std::size(pool))];
            switch (pick(12)) {
                case 0: r.newName = r.oldName; break;
                case 1: r.newName = u"x/" + r.oldName; break;
                case 2: r.newName = u""; break;
                default: r.newName = pool[pick(std::size(pool))]; break;
            }
            rows.push_back(r);
        }
        expectPredictionIsTheRun(t, rows);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(OutcomePrediction, EqualsTheRunOnRandomLists) {
    runRandomLists({.folders = {"p", "q"}, .onFat = false, .rounds = 300}, {});
}

TEST(OutcomePrediction, EqualsTheRunOnFat) {
    FuseFat fat;
    if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
    runRandomLists({.folders = {"p"}, .onFat = true, .rounds = 40}, fat.mountPoint());
    // Names FAT refuses, and one it refuses only because it is taken under another case.
    TempFolder t(fat.mountPoint());
    t.write("a.txt", "A");
    t.write("b.txt", "B");
    expectPredictionIsTheRun(t, {{"", u"a.txt", u"a?b"},
                                 {"", u"a.txt", u"B.TXT"},
                                 {"", u"b.txt", u"é"},
                                 {"", u"a.txt", u"A.TXT"},
                                 {"", u"b.txt", u"a.txt"}});
}

}  // namespace
}  // namespace quill
