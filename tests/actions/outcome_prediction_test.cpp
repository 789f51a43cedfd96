#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// The prediction of a caller that started reading the first row's folder while it built the list:
// rows that all lie in that folder are foreseen while it is read.
std::vector<Status> predictReadingAhead(const FileList& list, RenameOrder order) {
    OutcomePredictor predictor(false);
    if (!list.empty()) predictor.readAhead(list.folder(0));
    return predictor.predict(list, order);
}

// Predicts, runs, and compares row by row; the prediction itself must leave the disk alone.
void expectPredictionIsTheRun(const TempFolder& t, const std::vector<Row>& rows,
                              RenameOrder order = RenameOrder::List) {
    FileList list = listOf(t, rows);
    const auto before = t.listing();
    const std::vector<Status> predicted = predictOutcomes(list, order);
    const std::vector<Status> readingAhead = predictReadingAhead(list, order);
    ASSERT_EQ(t.listing(), before);
    runRename(list, {}, {}, order);
    EXPECT_EQ(predicted, statuses(list)) << (order == RenameOrder::Resolved ? "resolved order\n" : "")
                                         << describe(rows);
    EXPECT_EQ(readingAhead, statuses(list)) << "read ahead\n" << describe(rows);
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
        {"one folder by two paths",
         {{"d", u"f", u"g"}, {"dl", u"g", u"h"}, {"d/..", u"a.txt", u"y"}, {"", u"y", u"z"}},
         {Status::Processed, Status::Processed, Status::Processed, Status::Processed}},
        {"a folder renamed between the rows of a link to it",
         {{"dl", u"f", u"g"}, {"", u"d", u"e"}, {"dl", u"g", u"h"}, {"e", u"g", u"i"}},
         {Status::Processed, Status::Processed, Status::SourceMissing, Status::Processed}},
        {"the link renamed between its rows",
         {{"dl", u"f", u"g"}, {"", u"dl", u"dm"}, {"dl", u"g", u"h"}, {"dm", u"g", u"i"}},
         {Status::Processed, Status::Processed, Status::SourceMissing, Status::Processed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        t.write("a.txt", "A");
        t.write("b.txt", "B");
        t.makeFolder("d");
        t.write("d/f", "F");
        ::symlink("d", t.path("dl").c_str());
        FileList list = listOf(t, c.rows);
        EXPECT_EQ(predictOutcomes(list), c.expected);
        expectPredictionIsTheRun(t, c.rows);
    }
}

TEST(OutcomePrediction, MissingFolderAndEmptyList) {
    TempFolder t;
    FileList list;
    EXPECT_TRUE(predictOutcomes(list).empty());
    list.appendRow(u"a", t.folder("nowhere"));
    list.setNewName(0, u"b");
    EXPECT_EQ(predictOutcomes(list), std::vector{Status::SourceMissing});
}

// Names that are not ASCII, among ASCII ones in one folder, and a name that is not UTF-8: however the
// folder lists them, each is found under its own spelling.
TEST(OutcomePrediction, NamesBeyondAsciiAmongAsciiOnes) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    for (const char* name : {"a", "b", "\xC3\xA9", "c", "\xFF.bin", "d"}) t.write(name, "x");
    expectPredictionIsTheRun(t, {{"", u"\u00E9", u"a"},
                                 {"", u"b", u"\u00E9"},
                                 {"", u"a", u"e"},
                                 {"", u"\u00E9", u"\u00FC"},
                                 {"", u"c", u"\u00E9"},
                                 {"", u"\xDCFF.bin", u"d"},
                                 {"", u"d", u"\xDCFF.bin"},
                                 {"", u"\xDCFF.bin", u"f"}});
    // Escaped bytes that spell UTF-8 reach the folder as the name they spell, which a file the list
    // does not name may hold.
    TempFolder other;
    ASSERT_TRUE(other.valid());
    for (const char* name : {"a", "b", "\xC3\xA9"}) other.write(name, "x");
    expectPredictionIsTheRun(other, {{"", u"a", u"\xDCC3\xDCA9"}, {"", u"b", u"c"}});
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
        std::vector<std::string> folders = {""};
        for (const std::string& f : setup.folders) folders.push_back(f);
        // Existing entries: most names, lower case only where the file system folds (it could not
        // hold both spellings).
        std::vector<std::pair<std::string, bool>> entries;  // path, whether a folder
        for (const std::string& f : folders) {
            for (const char* name : {"a", "b", "c", "d", "a.txt"}) {
                if (pick(3) == 0) continue;
                const std::string path = f.empty() ? name : f + "/" + name;
                entries.emplace_back(path, f.empty() && !setup.onFat && pick(5) == 0);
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
                case 3: r.newName = r.oldName + u":?"; break;  // refused by FAT and exFAT
                default: r.newName = pool[pick(std::size(pool))]; break;
            }
            // Chains and cycles: a row that takes the name of an earlier row of its folder, which
            // may in turn take this row's name.
            if (!rows.empty() && pick(3) == 0) {
                Row& earlier = rows[pick(rows.size())];
                r.folder = earlier.folder;
                r.newName = earlier.oldName;
                if (pick(2) == 0) earlier.newName = r.oldName;
            }
            rows.push_back(r);
        }
        for (const RenameOrder order : {RenameOrder::List, RenameOrder::Resolved}) {
            TempFolder t(under);
            ASSERT_TRUE(t.valid());
            for (const std::string& f : setup.folders) t.makeFolder(f);
            for (const auto& [path, folder] : entries) {
                if (folder) {
                    t.makeFolder(path);
                    t.write(path + "/inner", "I");
                } else {
                    t.write(path, path);
                }
            }
            expectPredictionIsTheRun(t, rows, order);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// The prediction spread over idle slices gives what one pass gives, and a change to the list between
// two slices starts it again, so no slice works on rows that changed under it.
TEST(OutcomePrediction, InSlicesEqualsOnePassAndRestartsAfterAChange) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    FileList list;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i);
        if (i % 3 != 0) t.write(name, "x");
        list.appendRow(platform::decodeFileName(name), t.folder());
        // Every fourth row takes the name of the row after it: a conflict the order decides.
        list.setNewName(list.rowCount() - 1,
                        platform::decodeFileName(i % 4 == 0 ? "f" + std::to_string(i + 1) : "g" + name));
    }
    OutcomePredictor sliced;
    const auto stepThrough = [&](size_t rows, const std::function<void(int)>& between) {
        int slices = 0;
        while (sliced.step(list, rows)) between(++slices);
        return sliced.takeOutcomes();
    };
    EXPECT_EQ(stepThrough(3, [](int) {}), OutcomePredictor().predict(list));
    EXPECT_EQ(stepThrough(100, [](int) {}), OutcomePredictor().predict(list));
    const std::vector<Status> afterChange = stepThrough(3, [&](int slice) {
        if (slice == 2) list.setNewName(1, u"f2");  // a row already foreseen now fails
    });
    EXPECT_EQ(afterChange, OutcomePredictor().predict(list));
    EXPECT_EQ(afterChange[1], Status::TargetExists);
}

// A folder read ahead on its own thread, and one that is missing, give what a read at the prediction gives.
TEST(OutcomePrediction, FoldersReadAheadGiveTheSameOutcomes) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    t.write("a", "x");
    t.write("b", "x");
    FileList list = listOf(t, {{"", u"a", u"b"}, {"", u"b", u"c"}, {"", u"a", u"d"}});
    list.appendRow(u"a", t.folder("nowhere"));
    list.setNewName(3, u"b");
    const std::vector<Status> expected = predictOutcomes(list);
    OutcomePredictor ahead(false);
    ahead.readAhead(t.folder());
    ahead.readAhead(t.folder("nowhere"));
    EXPECT_EQ(ahead.predict(list), expected);
    EXPECT_EQ(expected,
              (std::vector{Status::TargetExists, Status::Processed, Status::Processed, Status::SourceMissing}));
}

TEST(OutcomePrediction, EqualsTheRunOnRandomLists) {
    runRandomLists({.folders = {"p", "q"}, .onFat = false, .rounds = 300}, {});
    // Every row in one folder: foreseen while the folder is read, then checked against its listing.
    runRandomLists({.folders = {}, .onFat = false, .rounds = 300}, {});
}

// A folder of numbered files listed in the list's order, in its reverse and in neither, with files of
// the list missing, other files beside them, and one of those in the way of a row's new name.
TEST(OutcomePrediction, RowsOfOneFolderForeseenWhileItIsRead) {
    const struct {
        const char* what;
        std::vector<int> missing;  // of the files 0..59 the list names
        std::vector<int> others;   // files 100.. the list does not name
        bool folderAmongRows;      // file 7 is a folder
    } cases[] = {
        {"just the rows' files", {}, {}, false},     {"a row's file missing", {13}, {}, false},
        {"other files", {}, {140, 141}, false},      {"another file holds a new name", {}, {100, 105}, false},
        {"a row's entry is a folder", {}, {}, true},
    };
    for (const auto& c : cases) {
        for (const char* order : {"made", "reversed", "shuffled"}) {
            SCOPED_TRACE(std::string(c.what) + ", list in the order " + order);
            TempFolder t;
            ASSERT_TRUE(t.valid());
            const auto name = [](int i) { return "f" + std::to_string(i); };
            for (int i = 0; i < 60; ++i) {
                if (std::find(c.missing.begin(), c.missing.end(), i) != c.missing.end()) continue;
                if (c.folderAmongRows && i == 7) {
                    t.makeFolder(name(i));
                } else {
                    t.write(name(i), "x");
                }
            }
            for (const int i : c.others) t.write(name(i), "x");
            std::vector<int> numbers(60);
            for (int i = 0; i < 60; ++i) numbers[i] = i;
            if (order[0] == 'r') std::reverse(numbers.begin(), numbers.end());
            if (order[0] == 's') std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
            // Each row takes the name of the row after it, and every tenth a name of the files beside:
            // whether the listing or the assumption decides, the outcomes differ.
            std::vector<Row> rows;
            for (const int i : numbers) {
                const int next = i % 10 == 0 ? 100 + i / 2 : i + 1;
                rows.push_back({"", platform::decodeFileName(name(i)), platform::decodeFileName(name(next))});
            }
            expectPredictionIsTheRun(t, rows);
        }
    }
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

// A folder its owner may search but not list (mode 0311): each name of the rows is looked up, so the
// prediction is the run's and no row is left unforeseen. Run as an ordinary user (root reads every
// folder): a child that drops to nobody.
TEST(OutcomePrediction, EqualsTheRunInAFolderThatCanBeSearchedButNotListed) {
    constexpr uid_t kNobody = 65534;
    TempFolder t;
    ASSERT_TRUE(t.valid());
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(t.path().c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = root ? ::fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
        t.makeFolder("p");
        for (const char* name : {"a", "b", "c", "d"}) t.write(std::string("p/") + name, name);
        t.makeFolder("p/sub");
        ::chmod(t.path("p").c_str(), 0311);
        const std::vector<Row> rows = {{"p", u"a", u"x"}, {"p", u"b", u"c"}, {"p", u"gone", u"y"}, {"p", u"x", u"a2"},
                                       {"p", u"d", u"d"}, {"p", u"c", u"a"}, {"p", u"sub", u"s"},  {"p", u"a2", u"s"}};
        FileList list = listOf(t, rows);
        const std::vector<Status> predicted = predictOutcomes(list);
        runRename(list);
        const std::vector<Status> run = statuses(list);
        const bool unforeseen = std::find(predicted.begin(), predicted.end(), Status::Unprocessed) != predicted.end();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (predicted[i] != run[i])
                std::fprintf(stderr, "row %zu: foreseen %d, run %d\n", i, static_cast<int>(predicted[i]),
                             static_cast<int>(run[i]));
        }
        ::_exit(predicted == run && !unforeseen ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop to nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the prediction differs from the run, or left rows unforeseen";
}

// The same random lists on each file system the tests can mount; those that fold case get the rows
// FAT gets (the kernel's cached look-ups of other spellings).
TEST(OutcomePrediction, EqualsTheRunOnEveryMountedFileSystem) {
    using Kind = quill::testing::MountedFileSystem::Kind;
    for (const Kind kind : {Kind::Tmpfs, Kind::Exfat, Kind::Ntfs, Kind::Bindfs, Kind::Sshfs}) {
        SCOPED_TRACE(quill::testing::MountedFileSystem::name(kind));
        quill::testing::MountedFileSystem mounted(kind);
        if (!mounted.skipReason().empty()) {
            std::printf("skipped: %s\n", mounted.skipReason().c_str());
            continue;
        }
        runRandomLists({.folders = {"p", "q"}, .onFat = kind == Kind::Exfat, .rounds = 40}, mounted.mountPoint());
        // The refused names, a case-only change and another link of the same file.
        TempFolder t(mounted.mountPoint());
        t.write("a.txt", "A");
        t.write("b.txt", "B");
        const bool linked = ::link(t.path("b.txt").c_str(), t.path("c.txt").c_str()) == 0;
        std::vector<Row> rows = {{"", u"a.txt", u"a?b"},
                                 {"", u"a.txt", u"x\\y"},
                                 {"", u"a.txt", u"A.TXT"},
                                 {"", u"b.txt", std::u16string(200, u'中')}};
        if (linked) rows.push_back({"", u"b.txt", u"c.txt"});
        expectPredictionIsTheRun(t, rows);
    }
}

}  // namespace
}  // namespace quill
