#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/undo_run.h"
#include "platform/file_name_encoding.h"
#include "platform/rename.h"
#include "tests/support/temp_folder.h"

namespace quill {
namespace {

using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

// A run over five files, rows deleted afterwards, then the undo: rows left in the list go back, the
// deleted ones stay as the run left them, and the shifted rows keep their own names.
TEST(UndoRun, TakesBackTheRowsStillListedAfterDeletions) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    FileList list;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        t.write(name, name);
        list.appendRow(platform::decodeFileName(name), t.folder());
        list.setNewName(list.rowCount() - 1, platform::decodeFileName(std::string(name) + "2"));
    }
    list.setNewName(2, u"c");  // same name: processed, nothing to take back
    std::vector<std::u16string> before;
    for (size_t row = 0; row < list.rowCount(); ++row) before.emplace_back(list.originalName(row));
    runRename(list);
    RunRecord record = recordOfRun(list, before);
    EXPECT_EQ(record.rows, (std::vector<size_t>{0, 1, 3, 4}));

    list.deleteRows({3, 0});
    rowsDeleted(record, {3, 0, 3});
    EXPECT_EQ(record.rows, (std::vector<size_t>{0, 2}));  // b and e, moved up
    std::vector<std::u16string> order;
    const auto summary = undoRun(list, record, {}, [&](auto folder, auto oldName, auto newName) {
        order.emplace_back(oldName);
        return platform::renameNoReplace(folder, oldName, newName);
    });
    ASSERT_TRUE(summary);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"e2", u"b2"})) << "the last renamed first";
    EXPECT_EQ(summary->processed, 2u);
    EXPECT_EQ(list.originalName(0), u"b");
    EXPECT_EQ(list.originalName(2), u"e");
    EXPECT_EQ(t.listing(), (Listing{"a2=a", "b=b", "c=c", "d2=d", "e=e"}));
    EXPECT_FALSE(undoRun(list, RunRecord{}, {}, {}));
}

}  // namespace
}  // namespace quill
