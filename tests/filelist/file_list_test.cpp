/*
 * Exercises a list of files, its cells, statuses, deletion, reordering and lazily computed new
 * names, and the adding of paths to it with duplicates skipped. No test shares state with another:
 * each builds its own lists. Two of them check random input against a simpler reference, a vector
 * of strings changed beside the list in one and a row-by-row duplicate scan in the other; the rest
 * compare with written-out results. Order matters where rules and views are involved, because
 * reading a new name computes it and a view is only promised to last while other rows change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "filelist/add_paths.h"
#include "filelist/file_list.h"

namespace quill {
namespace {

// Copies every cell into a string of its own, so that a whole column compares in one check and
// outlives later changes to the list. Reading `Column::NewName` this way also computes the names a
// rule has left pending.
std::vector<std::u16string> column(const FileList& list, Column c) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.rowCount(); ++i) out.emplace_back(list.cell(i, c));
    return out;
}

using Names = std::vector<std::u16string>;

TEST(FileList, AppendGivesFourCells) {
    FileList list;
    list.appendRow(u"a.txt", u"/x/");
    ASSERT_EQ(list.rowCount(), 1u);
    EXPECT_EQ(list.cell(0, Column::OriginalName), u"a.txt");
    EXPECT_EQ(list.cell(0, Column::NewName), u"a.txt");
    EXPECT_EQ(list.cell(0, Column::Status), u"未处理");
    EXPECT_EQ(list.cell(0, Column::Folder), u"/x/");
    EXPECT_EQ(list.fullPath(0), u"/x/a.txt");

    // The name is changed first so that the reset has something to undo; a fresh row already has
    // its original name as new name, and the last check would pass even if the reset did nothing.
    list.setNewName(0, u"b.txt");
    list.setStatus(0, Status::TargetExists);
    EXPECT_EQ(list.cell(0, Column::Status), u"新文件已存在");
    list.resetNewNames();
    EXPECT_EQ(list.cell(0, Column::NewName), u"a.txt");
}

// Random changes against a plain model of the cells, with names of every size the rows keep in their
// own way (empty, short, longer than a block of names, longer than a name's size can say), and views
// taken before other rows change, which must still read their row's name.
TEST(FileList, RandomChangesKeepEveryCellAndEveryView) {
    // A fixed seed, with plain `%` instead of a library distribution, replays the same steps on
    // every run, so the round and step in a failure message lead back to the same case.
    std::mt19937 random(2024);
    const auto nameOf = [&](int seed) {
        static constexpr size_t kLengths[] = {0, 1, 7, 15, 15, 15, 300, 5000, 70000};
        // The length 15 stands three times among the nine, so about a third of the names have it.
        std::u16string name(kLengths[random() % std::size(kLengths)], u'a');
        // Marks every 97th character, so that long names differ along their whole length and not
        // just at the start. Seed 5 with length 300 writes f, y, r and k at 0, 97, 194 and 291.
        for (size_t i = 0; i < name.size(); i += 97) name[i] = static_cast<char16_t>(u'a' + (seed + i) % 26);
        // The last character lies outside ASCII, so a name that lost its end or the high half of
        // its characters would compare unequal. An empty name has no `back()` to write.
        if (!name.empty()) name.back() = static_cast<char16_t>(0x4E00 + seed % 500);
        return name;
    };
    struct Model {
        std::u16string original, newName;
    };
    for (int round = 0; round < 6; ++round) {
        FileList list;
        std::vector<Model> model;
        for (int step = 0; step < 300; ++step) {
            const int seed = static_cast<int>(random() % 100000);
            // Modulo zero is undefined, so an empty model takes row 0 here, and the switch below
            // then goes to case 0 and appends without reading that row.
            const size_t row = model.empty() ? 0 : random() % model.size();
            // A view of one row, which changes to other rows must leave readable.
            std::u16string_view held;
            std::u16string heldText;
            size_t heldRow = SIZE_MAX;
            switch (model.empty() ? 0 : random() % 7) {
                case 0:
                case 1: {
                    const std::u16string name = nameOf(seed);
                    list.appendRow(name, u"/f/");
                    model.push_back({name, name});
                    break;
                }
                case 2:
                    // `heldText` is a copy taken at once, against which the view is compared after
                    // the neighbour has changed. With a single row there is no neighbour, and
                    // nothing changes.
                    held = list.originalName(row), heldRow = row, heldText = held;
                    if (model.size() > 1) {
                        const size_t other = (row + 1) % model.size();
                        model[other].newName = nameOf(seed);
                        list.setNewName(other, model[other].newName);
                    }
                    break;
                case 3: {
                    // As a rename run does: the new name becomes the original one.
                    list.setOriginalName(row, list.newName(row));
                    model[row].original = model[row].newName;
                    // The view is taken after the row's own change, so that only the change to the
                    // neighbouring row comes between taking it and reading it.
                    held = list.newName(row), heldRow = row, heldText = held;
                    const size_t other = (row + 1) % model.size();
                    model[other].original = nameOf(seed);
                    list.setOriginalName(other, model[other].original);
                    // In a list of one row the neighbour is the row itself. Its view may then no
                    // longer be readable, so the check below is switched off.
                    if (other == row) heldRow = SIZE_MAX;
                    break;
                }
                case 4: {
                    // Holds `row` twice on purpose, and the random index may repeat it too. Rows 3
                    // and 5 give {3, 5, 3}, which sorting and `unique` turn into {3, 5}.
                    std::vector<size_t> doomed{row, random() % model.size(), row};
                    std::sort(doomed.begin(), doomed.end());
                    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
                    // Erases from the highest index down; going upward, each erase would shift the
                    // rows still to be removed.
                    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) model.erase(model.begin() + *it);
                    list.deleteRows(doomed);
                    break;
                }
                case 5: {
                    list.setNewNameRule([](std::u16string_view original, size_t, std::u16string& out) {
                        // "abc" has half length 1 and becomes "a~"; an empty name becomes "~".
                        out.assign(original.substr(0, original.size() / 2)).append(u"~");
                    });
                    for (Model& m : model) m.newName = m.original.substr(0, m.original.size() / 2) + u"~";
                    // Computes at most three names ahead. The comparison loop below reads every
                    // row and so computes the rest, while the model has had the rule applied to
                    // all rows already.
                    list.computeNextNewNames(random() % 4);
                    break;
                }
                default:
                    list.resetNewNames();
                    for (Model& m : model) m.newName = m.original;
                    break;
            }
            ASSERT_EQ(list.rowCount(), model.size());
            if (heldRow != SIZE_MAX) {
                ASSERT_EQ(held, heldText) << "a view of an unchanged row";
            }
            for (size_t r = 0; r < model.size(); ++r) {
                ASSERT_EQ(list.originalName(r), model[r].original) << "round " << round << " step " << step;
                ASSERT_EQ(list.newName(r), model[r].newName) << "round " << round << " step " << step;
                ASSERT_EQ(list.fullPath(r), u"/f/" + model[r].original);
            }
        }
    }
}

TEST(AddPaths, ListedMeansTheExactNameAndFolder) {
    FileList list;
    list.appendRow(u"a.txt", u"/x/");
    EXPECT_EQ(addPaths(list, {u"/x/a.txt"}, PathStyle::Posix), 0u);
    // Each path differs from the listed one in a single way: case of the name, case of the folder,
    // a shorter name, a deeper folder. All four must count as new.
    EXPECT_EQ(addPaths(list, {u"/x/A.txt", u"/X/a.txt", u"/x/a.tx", u"/x/y/a.txt"}, PathStyle::Posix), 4u);
}

// The duplicate test as a plain scan from the first row, the reference the indexed one must match.
bool listed(const FileList& list, std::u16string_view name, std::u16string_view folder) {
    for (size_t row = 0; row < list.rowCount(); ++row) {
        // Compares both parts character by character, so this is a reference only for folders with
        // one spelling, as in the random test below; "/a//" and "/a/" would be two folders here.
        if (list.originalName(row) == name && list.folder(row) == folder) return true;
    }
    return false;
}

TEST(FileList, StatusCellsReadTheSixTexts) {
    const std::pair<Status, std::u16string_view> texts[] = {
        {Status::Unprocessed, u"未处理"},
        {Status::Processed, u"已处理"},
        {Status::SourceMissing, u"原文件不存在"},
        {Status::TargetExists, u"新文件已存在"},
        {Status::InvalidName, u"新文件名包含非法字符"},
        {Status::UnknownError, u"出现未知错误"},
    };
    FileList list;
    list.appendRow(u"a", u"/x/");
    for (const auto& [status, text] : texts) {
        list.setStatus(0, status);
        EXPECT_EQ(list.cell(0, Column::Status), text);
    }
}

TEST(FileList, DeleteRowsRemovesExactlyThoseGiven) {
    FileList list;
    for (auto n : {u"0", u"1", u"2", u"3", u"4"}) list.appendRow(n, u"/f/");
    list.setNewName(2, u"kept");
    // Unsorted, with a repeat and an index past the end, which must be ignored. Old row 2 moves up
    // to index 1, where its written name is looked for.
    list.deleteRows({3, 1, 3, 99});
    EXPECT_EQ(column(list, Column::OriginalName), (Names{u"0", u"2", u"4"}));
    EXPECT_EQ(list.newName(1), u"kept") << "remaining cells keep their texts";
    list.deleteRows({0, 1, 2});
    EXPECT_TRUE(list.empty());
}

TEST(FileList, ReorderMovesWholeRowsAndRefusesWhatIsNoPermutation) {
    FileList list;
    for (const char16_t* name : {u"a", u"b", u"c"}) list.appendRow(name, u"/x/");
    list.appendRow(u"d", u"/y/");
    list.setStatus(1, Status::Processed);
    list.setPredicted(2, Status::TargetExists);
    // Lazy names: computed from the old index, kept by the row that had it.
    list.setNewNameRule([](std::u16string_view original, size_t row, std::u16string& out) {
        // Adds the row index as one digit, so "d" in row 3 becomes "d3". Row 3 is read before the
        // reorder and the others are not, so computed and pending names must both survive the
        // move.
        out.assign(original).append(1, char16_t(u'0' + row));
    });
    (void)list.newName(3);

    // One order is too short, one repeats 2 and leaves out 3, and one names row 4 of a list that
    // ends at 3. A refusal must leave the rows as they were.
    for (const std::vector<size_t>& refused : std::vector<std::vector<size_t>>{{0, 1, 2}, {0, 1, 2, 2}, {0, 1, 2, 4}}) {
        EXPECT_FALSE(list.reorder(refused));
    }
    EXPECT_EQ(column(list, Column::OriginalName), (Names{u"a", u"b", u"c", u"d"}));

    // Entry i is the old index of the row that moves to place i, giving d, c, a, b. Read the other
    // way round, the same order would give c, d, b, a, so the test tells the two meanings apart.
    ASSERT_TRUE(list.reorder({3, 2, 0, 1}));
    EXPECT_EQ(column(list, Column::OriginalName), (Names{u"d", u"c", u"a", u"b"}));
    EXPECT_EQ(column(list, Column::NewName), (Names{u"d3", u"c2", u"a0", u"b1"}));
    EXPECT_EQ(column(list, Column::Folder), (Names{u"/y/", u"/x/", u"/x/", u"/x/"}));
    EXPECT_EQ(list.status(3), Status::Processed);
    EXPECT_EQ(list.predicted(1), Status::TargetExists);
    EXPECT_EQ(list.predicted(0), Status::Unprocessed);
    EXPECT_EQ(list.fullPath(0), u"/y/d");
    // Nothing is pending because the new-name column was read in full above.
    EXPECT_FALSE(list.hasPendingNewNames());
    EXPECT_EQ(list.folderIdOfRow(0), list.folderId(u"/y/"));
}

TEST(AddPaths, SkipsListedPathsAndKeepsOrder) {
    FileList list;
    list.appendRow(u"a.txt", u"/x/");
    list.setNewName(0, u"computed");
    // Two of the eight are skipped: "/x/a.txt", listed before the call, and the second "/x/b.txt",
    // added earlier in it. "/x.txt" splits into folder "/" and its name, and "/x/" gives a row
    // with an empty name.
    const size_t added =
        addPaths(list, {u"/x/b.txt", u"/x/a.txt", u"/x/A.txt", u"/y/a.txt", u"/x/b.txt", u"/x.txt", u"/a/b.c", u"/x/"},
                 PathStyle::Posix);
    EXPECT_EQ(added, 6u);
    EXPECT_EQ(column(list, Column::OriginalName),
              (Names{u"a.txt", u"b.txt", u"A.txt", u"a.txt", u"x.txt", u"b.c", u""}));
    EXPECT_EQ(column(list, Column::Folder), (Names{u"/x/", u"/x/", u"/x/", u"/y/", u"/", u"/a/", u"/x/"}));
    EXPECT_EQ(list.newName(0), u"computed") << "a skipped duplicate leaves the listed row alone";
    EXPECT_EQ(list.status(6), Status::Unprocessed);
    EXPECT_EQ(list.newName(4), u"x.txt");
}

TEST(AddPaths, WindowsPathsSplitAtEitherSlash) {
    FileList list;
    addPaths(list, {u"C:\\a\\b.c", u"C:\\x.txt", u"C:/a/d.c"}, PathStyle::Windows);
    EXPECT_EQ(column(list, Column::OriginalName), (Names{u"b.c", u"x.txt", u"d.c"}));
    EXPECT_EQ(column(list, Column::Folder), (Names{u"C:\\a\\", u"C:\\", u"C:/a/"}));
}

// One file, one row, however its folder is spelled; the first spelling stays in the row. Spellings
// that may name another file (case, "..") stay apart.
TEST(AddPaths, OneRowPerFileWhateverTheSpellingOfItsFolder) {
    // `rows` is the number of different files in `paths`. The ".." path counts as its own file
    // because "x" may be a symbolic link, whose parent need not be "/a".
    const struct {
        const char* what;
        PathStyle style;
        Names paths;
        size_t rows;
    } cases[] = {
        {"a '.' part", PathStyle::Posix, {u"/a/b/c.txt", u"/a/./b/c.txt", u"/a/b/./c.txt"}, 1},
        {"repeated slashes", PathStyle::Posix, {u"/a//b/c.txt", u"/a/b/c.txt", u"//a/b//c.txt"}, 1},
        {"'..' and case stay apart", PathStyle::Posix, {u"/a/b/c.txt", u"/a/x/../b/c.txt", u"/a/B/c.txt"}, 3},
        {"a repeat spelled anew, then a new file there",
         PathStyle::Posix,
         {u"/a/c.txt", u"/a//c.txt", u"/a//d.txt", u"/a//e.txt", u"/a/f.txt"},
         4},
        {"a long-path prefix", PathStyle::Windows, {u"C:\\a\\c.txt", u"\\\\?\\C:\\a\\c.txt"}, 1},
        {"a long-path network prefix",
         PathStyle::Windows,
         {u"\\\\?\\UNC\\srv\\share\\c.txt", u"\\\\srv\\share\\c.txt"},
         1},
        {"either slash, the drive's case, '.'",
         PathStyle::Windows,
         {u"C:\\a\\b\\c.txt", u"c:/a/b/c.txt", u"C:\\a\\.\\b\\\\c.txt"},
         1},
        {"a name's case and a network root stay apart",
         PathStyle::Windows,
         {u"C:\\a\\c.txt", u"C:\\A\\c.txt", u"\\\\a\\c.txt"},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileList list;
        // The first path goes in alone, so the next call must recognise its other spellings from a
        // row that was already in the list.
        EXPECT_EQ(addPaths(list, {c.paths.front()}, c.style), 1u);
        // Within one call and across calls alike.
        EXPECT_EQ(addPaths(list, Names(c.paths.begin() + 1, c.paths.end()), c.style), c.rows - 1);
        FileList once;
        EXPECT_EQ(addPaths(once, c.paths, c.style), c.rows);
        EXPECT_EQ(column(list, Column::Folder), column(once, Column::Folder));
        // The row holds the folder just as `splitPath` cuts it from the first path, not the form
        // used for comparing.
        EXPECT_EQ(splitPath(c.paths.front(), c.style).folder(), list.folder(0));
    }
}

TEST(AddPaths, RenamedRowIsComparedByItsPresentName) {
    FileList list;
    addPaths(list, {u"/x/old.txt"}, PathStyle::Posix);
    list.setOriginalName(0, u"new.txt");
    EXPECT_EQ(addPaths(list, {u"/x/new.txt"}, PathStyle::Posix), 0u);
    // The rename freed the old name, so it is a new file again.
    EXPECT_EQ(addPaths(list, {u"/x/old.txt"}, PathStyle::Posix), 1u);
}

// The index must give exactly what scanning the rows for each path gives.
TEST(AddPaths, SameResultAsTheRowByRowScan) {
    std::mt19937 rng(7);
    const Names folders = {u"/a/", u"/b/", u"/", u"/a/b/"};
    const Names names = {u"x", u"X", u"y.txt", u"", u"Y.TXT", u"a.b"};
    for (int round = 0; round < 9; ++round) {
        Names paths;
        // Only 24 different paths exist, four folders times six names, so 60 draws must repeat at
        // least 36 times.
        for (int i = 0; i < 60; ++i) paths.push_back(folders[rng() % folders.size()] + names[rng() % names.size()]);
        // Paths in order come without an index until one comes out of order: repeats side by side,
        // a repeat late, a new path late.
        if (round >= 6) std::sort(paths.begin(), paths.end());
        if (round >= 7) paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        // A path from the middle, put after the last one, is both a repeat and out of order.
        if (round == 7) paths.push_back(paths[paths.size() / 2]);
        // "/0" sorts before the names in "/", but comes last here, and no drawn path equals it.
        if (round == 8) paths.push_back(u"/0");
        FileList fast, slow;
        // May be 0, which makes the first call add nothing; the second part always has a path.
        const size_t split = rng() % paths.size();
        const Names first(paths.begin(), paths.begin() + static_cast<long>(split));
        const Names second(paths.begin() + static_cast<long>(split), paths.end());
        addPaths(fast, first, PathStyle::Posix);
        addPaths(fast, second, PathStyle::Posix);
        // One path at a time, told to expect none: its index grows past what it was sized for.
        FileList streamed;
        {
            PathAdder adder(streamed, 0, PathStyle::Posix);
            for (const auto& p : paths) adder.add(p);
        }
        // Handed over, each path freed as it is taken.
        FileList consumed;
        // Hands over a temporary copy, since `paths` is still needed below.
        addPaths(consumed, Names(paths), PathStyle::Posix);
        // Split by the caller, as the command line's list reader does.
        FileList callerSplit;
        {
            // `add` takes the folder before the name, while `appendRow` takes the name first.
            PathAdder adder(callerSplit, paths.size(), PathStyle::Posix);
            for (const auto& p : paths)
                adder.add(splitPath(p, PathStyle::Posix).folder(), splitPath(p, PathStyle::Posix).name());
        }
        for (const auto& p : paths) {
            const PathParts parts = splitPath(p, PathStyle::Posix);
            // Looks before it appends, so the first occurrence fixes a row's place; comparing
            // whole columns then checks the order as well as the set.
            if (!listed(slow, parts.name(), parts.folder())) slow.appendRow(parts.name(), parts.folder());
        }
        EXPECT_EQ(column(fast, Column::OriginalName), column(slow, Column::OriginalName));
        EXPECT_EQ(column(fast, Column::Folder), column(slow, Column::Folder));
        EXPECT_EQ(column(streamed, Column::OriginalName), column(slow, Column::OriginalName));
        EXPECT_EQ(column(streamed, Column::Folder), column(slow, Column::Folder));
        EXPECT_EQ(column(consumed, Column::OriginalName), column(slow, Column::OriginalName));
        EXPECT_EQ(column(consumed, Column::Folder), column(slow, Column::Folder));
        EXPECT_EQ(column(callerSplit, Column::OriginalName), column(slow, Column::OriginalName));
        EXPECT_EQ(column(callerSplit, Column::Folder), column(slow, Column::Folder));
    }
}

}  // namespace
}  // namespace quill
