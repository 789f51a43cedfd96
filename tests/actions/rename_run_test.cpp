/*
 * Tests runRename in list order: what each row reports, what the list's name cells hold
 * afterwards, what the summary counts and what is left on disk. The tests on disk build a list
 * over a temporary folder, run it and compare statuses and listing; several run the same list
 * again, which works because a successful row takes its new name as its original name. Others
 * cover folders that move during the run, names that are not UTF-8, a low limit on open files, and
 * progress that stops the run. The last test replaces the rename itself to feed in chosen outcome
 * numbers.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "actions/rename_run.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"

namespace quill {

// Failures show the status text rather than a byte.
static void PrintTo(Status status, std::ostream* out) {
    *out << platform::encodeFileName(statusText(status)).value_or("?");
}

namespace {

using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

// Has no folder, since listOf puts its rows into one folder. Tests that span several folders
// append their rows by hand.
struct Row {
    std::u16string oldName;
    std::u16string newName;
};

FileList listOf(const std::u16string& folder, const std::vector<Row>& rows) {
    FileList list;
    for (const Row& r : rows) {
        list.appendRow(r.oldName, folder);
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    return list;
}

std::vector<Status> statuses(const FileList& list) {
    std::vector<Status> out;
    for (size_t i = 0; i < list.rowCount(); ++i) out.push_back(list.status(i));
    return out;
}

// Shows which cells the run has rewritten: a processed row reads as its new name, a failed or
// unreached row keeps its old one.
std::vector<std::u16string> originalNames(const FileList& list) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.rowCount(); ++i) out.emplace_back(list.originalName(i));
    return out;
}

class RenameRun : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture, and so a new folder, for each test. A fatal failure here
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(t.valid()); }
    TempFolder t;
};

TEST_F(RenameRun, EveryRowGetsItsOutcomeAndTheSummaryCountsThem) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) t.write(name, name);
    // One row for each way to end: renamed, source missing, target taken by a file that no row
    // moves, a new name with a slash, an empty new name, and an unchanged name. The unchanged name
    // counts as processed, which gives 2 processed and 4 errors out of 6.
    FileList list = listOf(t.folder(), {
                                           {u"a.txt", u"A1.txt"},
                                           {u"gone.txt", u"x.txt"},
                                           {u"b.txt", u"c.txt"},
                                           {u"d.txt", u"sub/d.txt"},
                                           {u"e.txt", u""},
                                           {u"f.txt", u"f.txt"},
                                       });
    const auto summary = runRename(list);
    ASSERT_TRUE(summary);
    EXPECT_EQ(statuses(list), (std::vector{Status::Processed, Status::SourceMissing, Status::TargetExists,
                                           Status::InvalidName, Status::InvalidName, Status::Processed}));
    EXPECT_EQ(originalNames(list),
              (std::vector<std::u16string>{u"A1.txt", u"gone.txt", u"b.txt", u"d.txt", u"e.txt", u"f.txt"}));
    EXPECT_EQ(list.newName(3), u"sub/d.txt");  // the run never writes a new-name cell
    EXPECT_EQ(summary->total, 6u);
    EXPECT_EQ(summary->processed, 2u);
    EXPECT_EQ(summary->errors, 4u);
    EXPECT_EQ(summaryText(*summary), u"总共:6个文件\n已处理:2个文件\n错误:4个文件\n");
    EXPECT_EQ(t.listing(),
              (Listing{"A1.txt=a.txt", "b.txt=b.txt", "c.txt=c.txt", "d.txt=d.txt", "e.txt=e.txt", "f.txt=f.txt"}));
}

// No temporary names and no reordering here, so a swap fails on both rows however often it runs.
// The chain needs two runs: in the first a.txt finds b.txt taken, then b.txt becomes c.txt; in the
// second a.txt can become b.txt, and the other row, now c.txt to c.txt, is processed without a
// change.
TEST_F(RenameRun, RowsRunStrictlyInOrderWithoutStaging) {
    const struct {
        const char* what;
        std::vector<Row> rows;
        std::vector<Status> first;
        std::vector<Status> second;  // the same list run again
        Listing after;
    } cases[] = {
        {"two rows, one new name",
         {{u"a.txt", u"x.txt"}, {u"b.txt", u"x.txt"}},
         {Status::Processed, Status::TargetExists},
         {Status::Processed, Status::TargetExists},
         {"b.txt=B", "x.txt=A"}},
        {"swap",
         {{u"a.txt", u"b.txt"}, {u"b.txt", u"a.txt"}},
         {Status::TargetExists, Status::TargetExists},
         {Status::TargetExists, Status::TargetExists},
         {"a.txt=A", "b.txt=B"}},
        {"chain",
         {{u"a.txt", u"b.txt"}, {u"b.txt", u"c.txt"}},
         {Status::TargetExists, Status::Processed},
         {Status::Processed, Status::Processed},
         {"b.txt=A", "c.txt=B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, because files left by the one before would take names that
        // this one needs free.
        TempFolder dir;
        dir.write("a.txt", "A");
        dir.write("b.txt", "B");
        FileList list = listOf(dir.folder(), c.rows);
        runRename(list);
        EXPECT_EQ(statuses(list), c.first);
        // Runs the same list and does not build a new one: the original names written by the first
        // run are the sources of the second.
        runRename(list);
        EXPECT_EQ(statuses(list), c.second);
        EXPECT_EQ(dir.listing(), c.after);
    }
}

TEST_F(RenameRun, EveryStatusIsRewrittenOnARerun) {
    t.write("a.txt", "A");
    t.write("b.txt", "B");
    FileList list = listOf(t.folder(), {{u"a.txt", u"a2.txt"}, {u"b.txt", u"b2.txt"}});
    // The summary can be dereferenced because the list has rows; a run over an empty list returns
    // nullopt.
    EXPECT_EQ(runRename(list)->processed, 2u);
    ::unlink(t.path("b2.txt").c_str());
    const auto summary = runRename(list);  // a2 -> a2 again, b2 has gone
    EXPECT_EQ(statuses(list), (std::vector{Status::Processed, Status::SourceMissing}));
    EXPECT_EQ(summaryText(*summary), u"总共:2个文件\n已处理:1个文件\n错误:1个文件\n");
}

TEST_F(RenameRun, FoldersAndRowsFromSeveralFolders) {
    t.makeFolder("p");
    t.makeFolder("q");
    t.write("p/a.txt", "pa");
    t.write("q/a.txt", "qa");
    t.makeFolder("p/album");
    FileList list;
    list.appendRow(u"a.txt", t.folder("p"));
    list.appendRow(u"a.txt", t.folder("q"));
    list.appendRow(u"album", t.folder("p"));
    list.appendRow(u"q", t.folder());
    for (size_t i = 0; i < list.rowCount(); ++i) list.setNewName(i, u"new");
    list.setNewName(3, u"r");
    EXPECT_EQ(runRename(list)->processed, 3u);
    EXPECT_EQ(statuses(list),
              (std::vector{Status::Processed, Status::Processed, Status::TargetExists, Status::Processed}));
    EXPECT_EQ(t.listing("p"), (Listing{"album/", "new=pa"}));
    EXPECT_EQ(t.listing("r"), Listing{"new=qa"});
}

// A folder renamed by one row must not carry later rows of the old folder along with it.
TEST_F(RenameRun, RowsOfAFolderMovedEarlierInTheRun) {
    t.makeFolder("x");
    t.write("x/a.txt", "A");
    t.write("x/c.txt", "C");
    FileList list;
    list.appendRow(u"a.txt", t.folder("x"));
    list.appendRow(u"x", t.folder());
    list.appendRow(u"c.txt", t.folder("x"));
    list.setNewName(0, u"b.txt");
    list.setNewName(1, u"y");
    list.setNewName(2, u"d.txt");
    runRename(list);
    // The third row names x/c.txt, and x is y by then, so its source is missing. A folder kept
    // open from the first row would follow the move and wrongly rename c.txt inside y.
    EXPECT_EQ(statuses(list), (std::vector{Status::Processed, Status::Processed, Status::SourceMissing}));
    EXPECT_EQ(t.listing("y"), (Listing{"b.txt=A", "c.txt=C"}));
}

// The same folder reached through a link: once the folder itself moves, the link's rows name a path
// that no longer exists.
TEST_F(RenameRun, RowsOfAMovedFolderReachedThroughALink) {
    t.makeFolder("d");
    t.write("d/f", "F");
    t.write("d/g", "G");
    // The link's target is relative and resolves beside the link, so it dangles as soon as d
    // becomes Xd. The rows through the link spell their folder differently from the row that moves
    // it, so comparing path text would not show that they are affected.
    ASSERT_EQ(::symlink("d", t.path("link").c_str()), 0);
    FileList list;
    list.appendRow(u"f", t.folder("link"));
    list.appendRow(u"d", t.folder());
    list.appendRow(u"g", t.folder("link"));
    list.setNewName(0, u"Xf");
    list.setNewName(1, u"Xd");
    list.setNewName(2, u"Xg");
    runRename(list);
    EXPECT_EQ(statuses(list), (std::vector{Status::Processed, Status::Processed, Status::SourceMissing}));
    EXPECT_EQ(t.listing("Xd"), (Listing{"Xf=F", "g=G"}));
}

// Escaped bytes that together spell valid UTF-8 are stored as that text; the cell says so too.
TEST_F(RenameRun, OriginalNameTakesTheSpellingTheFolderLists) {
    t.write("bad\xc3.txt", "B");
    FileList list;
    list.appendRow(platform::decodeFileName("bad\xc3.txt"), t.folder());
    // The lone byte C3 is not valid UTF-8 and comes in escaped; \xDCA9 is the escape for byte A9.
    // Side by side they are written as C3 A9, which is é, so the cell must read é and not two
    // escapes.
    list.setNewName(0, platform::decodeFileName("bad\xc3") + u"\xDCA9.txt");
    runRename(list);
    ASSERT_EQ(list.status(0), Status::Processed);
    EXPECT_EQ(t.listing(), Listing{"bad\xc3\xa9.txt=B"});
    EXPECT_EQ(list.originalName(0), u"badé.txt");
}

// Rows from more folders than the process may hold open at once.
TEST_F(RenameRun, RowsFromManyFolders) {
    // Well above the 128 open files allowed below, so a run that kept each folder open to the end
    // would run out of descriptors and fail on the later rows.
    constexpr int kFolders = 300;
    FileList list;
    for (int i = 0; i < kFolders; ++i) {
        const std::string sub = "d" + std::to_string(i);
        t.makeFolder(sub);
        t.write(sub + "/a", "");
        list.appendRow(u"a", t.folder(sub));
        list.setNewName(list.rowCount() - 1, u"b");
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers the soft limit alone and never raises it. The hard limit stays as it was, so the
    // saved value can be put back without privileges.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // The limit holds for the whole process, so it is restored right after the run and before the
    // check.
    const auto summary = runRename(list);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(summary->processed, static_cast<size_t>(kFolders));
}

TEST_F(RenameRun, NamesThatAreNotUtf8AreRenamedByteForByte) {
    t.write("caf\xe9.txt", "latin-1");  // é in Latin-1: not UTF-8
    FileList list;
    list.appendRow(platform::decodeFileName("caf\xe9.txt"), t.folder());
    // Unlike the escapes above, E9 before a "t" or "-" and a lone FF form no valid UTF-8, so these
    // bytes must reach the disk unchanged.
    list.setNewName(0, platform::decodeFileName("\xe9t\xe9-\xff.TXT"));
    runRename(list);
    EXPECT_EQ(list.status(0), Status::Processed);
    EXPECT_EQ(t.listing(), Listing{"\xe9t\xe9-\xff.TXT=latin-1"});
}

TEST_F(RenameRun, EmptyListHasNoSummaryAndProgressFollowsTheRows) {
    FileList empty;
    bool called = false;
    // The lambda notes the call and answers true in one expression, so an unexpected call would be
    // seen here without also stopping the run.
    EXPECT_EQ(runRename(empty, [&](size_t, size_t) { return called = true; }), std::nullopt);
    EXPECT_FALSE(called);

    t.write("a", "");
    t.write("b", "");
    FileList list = listOf(t.folder(), {{u"a", u"a1"}, {u"b", u"b1"}});
    std::vector<std::pair<size_t, size_t>> steps;
    runRename(list, [&](size_t done, size_t total) {
        steps.emplace_back(done, total);
        return true;
    });
    // Progress is called once a row is done, so it counts from 1 and its last call has done equal
    // to total.
    EXPECT_EQ(steps, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {2, 2}}));
}

// Stopped after the second row: the rows reached are renamed and counted, the others stay on disk as
// they were and read "未处理", whatever an earlier run wrote there.
TEST_F(RenameRun, AProgressThatAnswersFalseStopsAfterItsRow) {
    for (const char* name : {"a", "b", "c", "d"}) t.write(name, name);
    FileList list = listOf(t.folder(), {{u"a", u"a1"}, {u"gone", u"x"}, {u"c", u"c1"}, {u"d", u"d1"}});
    // A leftover from a pretended earlier run. The stopped run must reset it, or row 3 would read
    // as processed while its file still has the old name.
    list.setStatus(3, Status::Processed);
    const auto summary = runRename(list, [](size_t done, size_t) { return done < 2; });
    ASSERT_TRUE(summary);
    // The total counts the two rows reached, not the four in the list, so processed and errors
    // still add up to it.
    EXPECT_EQ(summary->total, 2u);
    EXPECT_EQ(summary->processed, 1u);
    EXPECT_EQ(summary->errors, 1u);
    EXPECT_EQ(statuses(list), (std::vector<Status>{Status::Processed, Status::SourceMissing, Status::Unprocessed,
                                                   Status::Unprocessed}));
    EXPECT_EQ(originalNames(list), (std::vector<std::u16string>{u"a1", u"gone", u"c", u"d"}));
    EXPECT_EQ(t.listing(), (Listing{"a1=a", "b=b", "c=c", "d=d"}));
}

TEST(RenameRunOutcomes, EveryNumberHasItsStatus) {
    // Four numbers have a status of their own. The rest give UnknownError, among them 23, right
    // after a known one, and -22, a known one with its sign turned.
    const std::vector<std::pair<int, Status>> outcomes = {
        {0, Status::Processed},        {2, Status::SourceMissing},
        {13, Status::TargetExists},    {22, Status::InvalidName},
        {EIO, Status::UnknownError},   {-1, Status::UnknownError},
        {-22, Status::UnknownError},   {23, Status::UnknownError},
        {EROFS, Status::UnknownError}, {EACCES + 100, Status::UnknownError},
    };
    FileList list;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // Gives the rows the distinct names olda, oldb and so on, so the check in the rename
        // function can tell when a row is called out of turn.
        list.appendRow(u"old" + std::u16string(1, static_cast<char16_t>(u'a' + i)), u"/f/");
        list.setNewName(i, u"new");
    }
    size_t row = 0;
    const auto summary = runRename(
        list, {}, [&](size_t, std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName) {
            // Runs before the row's outcome is applied, so originalName(row) still holds the old
            // name. The row counter moves on in the return, after the checks have used it. Nothing
            // touches the disk, and /f/ need not exist.
            EXPECT_EQ(folder, u"/f/");
            EXPECT_EQ(oldName, list.originalName(row));
            EXPECT_EQ(newName, u"new");
            return static_cast<platform::RenameOutcome>(outcomes[row++].first);
        });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(list.status(i), outcomes[i].second) << outcomes[i].first;
        // Asks the mapping directly as well, so that the run and statusForOutcome cannot drift
        // apart.
        EXPECT_EQ(statusForOutcome(static_cast<platform::RenameOutcome>(outcomes[i].first)), outcomes[i].second);
    }
    // Outcome 0 is the one success, so row 0 alone takes its new name; the other nine rows are
    // counted as errors.
    EXPECT_EQ(list.originalName(0), u"new");
    EXPECT_EQ(list.originalName(1), u"oldb");
    EXPECT_EQ(summary->processed, 1u);
    EXPECT_EQ(summary->errors, outcomes.size() - 1);
}

}  // namespace
}  // namespace quill
