// The list's orders: sorts by the text columns and by the files' facts read from real files, the
// reverse, and moves of selected rows, checked by the rows' order and by where the selection went.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/list_order.h"
#include "tests/support/temp_folder.h"

namespace quill {
namespace {

using Names = std::vector<std::u16string>;

// Reads an order as new position to old row: order[i] is the list row shown at position i. The row
// numbers come back as names, so a failed comparison prints file names instead of indices.
Names names(const FileList& list, const std::vector<size_t>& order) {
    Names out;
    for (size_t row : order) out.emplace_back(list.originalName(row));
    return out;
}

// One expectation on a shared list. The expected names run from top to bottom, which pins down the
// rows only while the names in the list are distinct.
struct SortCase {
    const char* what;
    SortKey key;
    SortDirection direction;
    Names expected;
};

// The list sorted by each case's key and direction, as the window's Chinese collation orders names.
void expectSorted(const FileList& list, const std::vector<SortCase>& cases) {
    const platform::NameCollator collator("zh-CN");
    for (const SortCase& c : cases) {
        // Sorting yields an order and leaves the list as it was appended, so every case starts
        // from the same row order and none depends on the case before it.
        EXPECT_EQ(names(list, sortedOrder(list, c.key, c.direction, collator)), c.expected) << c.what;
    }
}

TEST(ListOrder, SortsByTheTextColumns) {
    FileList list;
    // The append order matches none of the expected orders, so a sort that did nothing would fail
    // each case. It is also the order that tied rows must keep.
    for (const char16_t* name : {u"IMG_10.jpg", u"img_2.jpg", u"中文.txt", u"IMG_1.jpg", u"北京.txt", u"a.txt"}) {
        list.appendRow(name, u"/d/");
    }
    // New names in the opposite order, and two statuses.
    const Names newNames = {u"f", u"e", u"d", u"c", u"b", u"a"};
    // Row 0 (IMG_10.jpg) gets f and row 5 (a.txt) gets a, so sorting by new name must give the
    // append order backwards.
    for (size_t row = 0; row < list.rowCount(); ++row) list.setNewName(row, newNames[row]);
    // With rows 0 and 3 set apart, rows 1, 2, 4 and 5 tie. Ascending gives 1, 2, 4, 5, 0, 3 and
    // descending 3, 0, 1, 2, 4, 5; merely reversing the ascending order would turn the tied rows
    // round as well.
    list.setStatus(0, Status::TargetExists);  // 新文件已存在 (xin)
    list.setStatus(3, Status::Processed);     // 已处理 (yi)
    expectSorted(list, {
                           {"name: digits by value, case ignored, Chinese by pinyin",
                            SortKey::OriginalName,
                            SortDirection::Ascending,
                            {u"北京.txt", u"中文.txt", u"a.txt", u"IMG_1.jpg", u"img_2.jpg", u"IMG_10.jpg"}},
                           {"name, descending",
                            SortKey::OriginalName,
                            SortDirection::Descending,
                            {u"IMG_10.jpg", u"img_2.jpg", u"IMG_1.jpg", u"a.txt", u"中文.txt", u"北京.txt"}},
                           {"new name",
                            SortKey::NewName,
                            SortDirection::Ascending,
                            {u"a.txt", u"北京.txt", u"IMG_1.jpg", u"中文.txt", u"img_2.jpg", u"IMG_10.jpg"}},
                           // 未处理 (wei) for the other four, which keep their order in both directions.
                           {"status: ties keep their order",
                            SortKey::Status,
                            SortDirection::Ascending,
                            {u"img_2.jpg", u"中文.txt", u"北京.txt", u"a.txt", u"IMG_10.jpg", u"IMG_1.jpg"}},
                           {"status, descending: ties still keep their order",
                            SortKey::Status,
                            SortDirection::Descending,
                            {u"IMG_1.jpg", u"IMG_10.jpg", u"img_2.jpg", u"中文.txt", u"北京.txt", u"a.txt"}},
                       });
}

TEST(ListOrder, SortsByPathKeepingEachFolderTogether) {
    FileList list;
    list.appendRow(u"b", u"/x/10/");
    list.appendRow(u"a", u"/x/9/");
    list.appendRow(u"c", u"/x/10/");
    list.appendRow(u"a", u"/x/10/");
    const platform::NameCollator collator("zh-CN");
    const std::vector<size_t> order = sortedOrder(list, SortKey::Path, SortDirection::Ascending, collator);
    // Row numbers are compared because two rows are named a. Folder 9 precedes folder 10 by the
    // value of its digits, where plain text order would put 10 first; inside folder 10 the names
    // decide: a (3), b (0), c (2).
    EXPECT_EQ(order, (std::vector<size_t>{1, 3, 0, 2}));
}

// Sets the access and the modification time to the same whole second, and returns false when the
// system refuses.
bool setModified(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Real files, in a temporary folder and on FAT and NTFS images through FUSE where the machine has
// them; their facts are read from the disk, once per sort. Dates are even seconds after 1980, which
// FAT keeps.
TEST(ListOrder, SortsByTheFilesFacts) {
    // Both images are declared ahead of the table that points to them and of each folder made on
    // them, so they outlive both.
    testing::FuseImage fat(testing::FuseImage::Kind::Fat), ntfs(testing::FuseImage::Kind::Ntfs);
    const struct {
        const char* what;
        const testing::FuseImage* image;
    } systems[] = {{"temporary folder", nullptr}, {"FAT", &fat}, {"NTFS", &ntfs}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.what);
        // An unavailable file system is reported and passed over with continue, so the remaining
        // ones are still tested.
        if (system.image && !system.image->skipReason().empty()) {
            std::printf("%s skipped: %s\n", system.what, system.image->skipReason().c_str());
            continue;
        }
        testing::TempFolder folder(system.image ? system.image->mountPoint() : std::string());
        ASSERT_TRUE(folder.valid());
        // The sizes 3000, 1, 200 and 50 all differ, and they rank the files differently from the
        // dates below, so a sort by the wrong fact shows.
        folder.write("big.txt", std::string(3000, 'x'));
        folder.write("small.jpg", "x");
        folder.write("mid.TXT", std::string(200, 'x'));
        folder.write("noext", std::string(50, 'x'));
        folder.makeFolder("sub");
        constexpr time_t kBase = 1'600'000'000;
        // Dates are set after the contents are written, because a later write would replace them
        // with the current time.
        ASSERT_TRUE(setModified(folder.path("big.txt"), kBase + 10));
        ASSERT_TRUE(setModified(folder.path("small.jpg"), kBase + 30));
        ASSERT_TRUE(setModified(folder.path("mid.TXT"), kBase + 20));
        ASSERT_TRUE(setModified(folder.path("noext"), kBase + 40));
        // The result goes unchecked: if the call fails, the folder keeps the date of its creation
        // moments ago, which is later than any date set here.
        setModified(folder.path("sub"), kBase + 60);  // the newest, whether or not a folder's date can be set
        FileList list;
        // No file is written for gone.txt. It is appended second, so its last place in every
        // expected order comes from the sort and not from where it started.
        for (const char16_t* name : {u"big.txt", u"gone.txt", u"small.jpg", u"sub", u"mid.TXT", u"noext"}) {
            list.appendRow(name, folder.folder());
        }
        // Type order puts sub first, then noext with no extension, then jpg, then both txt files,
        // big before mid. Were case to count, TXT would sort ahead of txt and mid.TXT would come
        // before big.txt.
        expectSorted(list, {
                               {"date; a row whose file is gone comes last",
                                SortKey::Modified,
                                SortDirection::Ascending,
                                {u"big.txt", u"mid.TXT", u"small.jpg", u"noext", u"sub", u"gone.txt"}},
                               {"date, descending; the missing file still last",
                                SortKey::Modified,
                                SortDirection::Descending,
                                {u"sub", u"noext", u"small.jpg", u"mid.TXT", u"big.txt", u"gone.txt"}},
                               {"size; a folder counts as empty",
                                SortKey::Size,
                                SortDirection::Ascending,
                                {u"sub", u"small.jpg", u"noext", u"mid.TXT", u"big.txt", u"gone.txt"}},
                               {"type: folders first, then by extension ignoring case, then by name",
                                SortKey::Type,
                                SortDirection::Ascending,
                                {u"sub", u"noext", u"small.jpg", u"big.txt", u"mid.TXT", u"gone.txt"}},
                           });
    }
}

// Each selected row trades places with the unselected neighbour on the side of the move, unless
// the list's end or a selected row held there blocks it. With 0, 1 and 3 of five rows moving up, 0
// is at the top and 1 is pressed against it, so just 3 passes 2: the order is 0, 1, 3, 2, 4 and
// the selection 0, 1, 2.
TEST(ListOrder, MovesSelectedRowsPastTheirNeighbours) {
    const struct {
        const char* what;
        size_t rows;
        // Holds row numbers before the move, while after holds the positions of the same rows once
        // moved.
        Selection selection;
        int delta;
        std::vector<size_t> order;  // empty: nothing moves
        Selection after;
    } cases[] = {
        {"one row up", 4, {2}, -1, {0, 2, 1, 3}, {1}},
        {"one row down", 4, {1}, +1, {0, 2, 1, 3}, {2}},
        {"a block moves as one", 5, {2, 3}, -1, {0, 2, 3, 1, 4}, {1, 2}},
        {"a block down", 5, {1, 2}, +1, {0, 3, 1, 2, 4}, {2, 3}},
        {"separate rows each move", 5, {1, 3}, -1, {1, 0, 3, 2, 4}, {0, 2}},
        {"the top row stays, the one pressed against it too", 5, {0, 1, 3}, -1, {0, 1, 3, 2, 4}, {0, 1, 2}},
        {"the bottom row stays", 4, {1, 3}, +1, {0, 2, 1, 3}, {2, 3}},
        {"nothing moves at the top", 3, {0}, -1, {}, {}},
        {"nothing moves at the bottom", 3, {1, 2}, +1, {}, {}},
        {"no selection", 3, {}, -1, {}, {}},
        {"empty list", 0, {}, +1, {}, {}},
    };
    for (const auto& c : cases) {
        const std::optional<RowMove> move = movedRows(c.rows, c.selection, c.delta);
        if (c.order.empty()) {
            // No move is reported as an empty optional, not as an unchanged order, even when rows
            // are selected but all are held at the end.
            EXPECT_FALSE(move) << c.what;
            continue;
        }
        // Must stop the test on failure, since the lines below dereference the optional.
        ASSERT_TRUE(move) << c.what;
        EXPECT_EQ(move->order, c.order) << c.what;
        EXPECT_EQ(move->selection, c.after) << c.what;
        // The selection is reached a second way, from the order alone, and has to agree with the
        // one the move returned.
        EXPECT_EQ(selectionAfterReorder(move->order, c.selection), c.after) << c.what;
    }
}

TEST(ListOrder, ReverseAndTheSelectionFollowsItsRows) {
    EXPECT_EQ(reversedOrder(4), (std::vector<size_t>{3, 2, 1, 0}));
    EXPECT_TRUE(reversedOrder(0).empty());
    // Old rows 0 and 1 land at positions 3 and 2. A reversal is its own inverse, so this case
    // cannot tell which way the order is read.
    EXPECT_EQ(selectionAfterReorder({3, 2, 1, 0}, {0, 1}), (Selection{2, 3}));
    // This one can: old row 2 stands at position 0, so the selection becomes 0, whereas looking up
    // order[2] would give 1.
    EXPECT_EQ(selectionAfterReorder({2, 0, 1}, {2}), (Selection{0}));
}

}  // namespace
}  // namespace quill
