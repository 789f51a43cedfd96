/*
 * Runs attribute commands on real files in temporary folders and reads the attributes back from
 * disk. A typical test creates files, lists them as rows, passes row indices with one bit and a
 * direction, then checks the result's counts, failed paths and message. Others cover the progress
 * callback and the hidden-names list kept in a folder. The message's length limit is tested on a
 * hand-filled result without touching files.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/rename_run.h"
#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_attributes.h"

namespace quill {
namespace {

using platform::readAttributes;
using platform::writeAttributes;
using quill::testing::TempFolder;

constexpr uint32_t kRO = platform::kAttributeReadOnly, kH = platform::kAttributeHidden, kS = platform::kAttributeSystem,
                   kA = platform::kAttributeArchive, kDir = platform::kAttributeDirectory;
constexpr uint32_t kAllFour = kRO | kH | kS | kA;

// Tests on this fixture need a folder whose files can carry user attributes. Where that support is
// missing they are skipped with the reason, so such a machine does not report them as failures.
class AttributeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.valid());
        if (const std::string missing = quill::testing::userAttributesMissing(t); !missing.empty())
            GTEST_SKIP() << missing;
    }
    std::u16string path(const std::string& name) const { return platform::decodeFileName(t.path(name)); }
    TempFolder t;
};

// Runs set and clear for each of the four bits on a file with no bits, a file with all four, and a
// hidden folder. The two files expose both kinds of mistake: a neighbouring bit switched on, or
// one lost.
TEST_F(AttributeCommands, EachCommandChangesOnlyItsBit) {
    const struct {
        uint32_t bit;
        AttributeChange change;
    } commands[] = {
        {kRO, AttributeChange::Set},  {kRO, AttributeChange::Clear}, {kH, AttributeChange::Set},
        {kH, AttributeChange::Clear}, {kS, AttributeChange::Set},    {kS, AttributeChange::Clear},
        {kA, AttributeChange::Set},   {kA, AttributeChange::Clear},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(std::to_string(c.bit) + (c.change == AttributeChange::Set ? " set" : " clear"));
        // A new folder for every command keeps the bits left by one case out of the next.
        TempFolder dir;
        dir.write("none", "");
        dir.write("all", "");
        dir.makeFolder("folder");
        const auto p = [&](const char* name) { return platform::decodeFileName(dir.path(name)); };
        ASSERT_TRUE(writeAttributes(p("none"), 0));
        ASSERT_TRUE(writeAttributes(p("all"), kAllFour));
        ASSERT_TRUE(writeAttributes(p("folder"), kH | kDir));

        FileList list;
        for (const char* name : {"none", "all", "folder"}) list.appendRow(platform::decodeFileName(name), dir.folder());
        const AttributeResult result = runAttributeCommand(list, {0, 1, 2}, c.bit, c.change);
        EXPECT_EQ(attributeMessage(result), kAttributesSet);
        // A row counts as succeeded even when its bit already had the requested value, as "all"
        // does for each set command and "none" for each clear.
        EXPECT_EQ(result.succeeded, 3u);
        const bool set = c.change == AttributeChange::Set;
        EXPECT_EQ(readAttributes(p("none")), set ? c.bit : 0u);
        EXPECT_EQ(readAttributes(p("all")), set ? kAllFour : kAllFour & ~c.bit);
        // The folder starts out hidden, so setting read-only must give read-only plus hidden, and
        // clearing hidden must leave the directory bit alone. That bit has to survive every
        // command.
        EXPECT_EQ(readAttributes(p("folder")), (set ? (kH | c.bit) : (kH & ~c.bit)) | kDir);
        writeAttributes(p("all"), 0);
    }
}

// The command must follow a row to the file it names now. After the run, row 0 stands for
// renamed.txt, while row 2 still stands for c.txt because its rename was refused.
TEST_F(AttributeCommands, OnlySelectedRowsUnderTheirCurrentNames) {
    t.write("a.txt", "");
    t.write("b.txt", "");
    t.write("c.txt", "");
    t.write("taken", "");
    FileList list;
    for (const char16_t* name : {u"a.txt", u"b.txt", u"c.txt"}) list.appendRow(name, t.folder());
    list.setNewName(0, u"renamed.txt");
    list.setNewName(2, u"taken");
    runRename(list);  // row 0 renamed, row 1 the same name, row 2 refused

    const AttributeResult result = runAttributeCommand(list, {0, 2}, kH, AttributeChange::Set);
    EXPECT_EQ(result.succeeded, 2u);
    EXPECT_EQ(readAttributes(path("renamed.txt")), kH);
    // Row 1 was not selected, so its file stays untouched although it lies between two selected
    // rows.
    EXPECT_EQ(readAttributes(path("b.txt")), 0u);
    EXPECT_EQ(readAttributes(path("c.txt")), kH);
    // The refused new name belongs to a different file. Using the new-name cell instead of the
    // current name would have hidden that file.
    EXPECT_EQ(readAttributes(path("taken")), 0u);
    EXPECT_EQ(list.status(2), Status::TargetExists);  // no cell is written
    EXPECT_EQ(list.newName(2), u"taken");
}

TEST_F(AttributeCommands, NothingSelected) {
    t.write("a.txt", "");
    FileList list;
    list.appendRow(u"a.txt", t.folder());
    const AttributeResult result = runAttributeCommand(list, {}, kH, AttributeChange::Set);
    // An empty selection is told apart from a run with no successes by `ran`, and the message
    // depends on it.
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(attributeMessage(result), kNoAttributeSelection);
    EXPECT_EQ(readAttributes(path("a.txt")), 0u);
}

TEST_F(AttributeCommands, FailuresAreCountedAndNamed) {
    t.write("a.txt", "");
    FileList list;
    list.appendRow(u"a.txt", t.folder());
    // This row's file is never created, so the command meets one good row and one failing row. The
    // failure must not undo or stop the other.
    list.appendRow(u"deleted.txt", t.folder());
    const AttributeResult result = runAttributeCommand(list, {0, 1}, kA, AttributeChange::Set);
    EXPECT_EQ(result.succeeded, 1u);
    EXPECT_EQ(result.failedPaths, std::vector<std::u16string>{path("deleted.txt")});
    EXPECT_EQ(attributeMessage(result), u"设置属性成功:1个文件\n设置属性失败:1个文件\n" + path("deleted.txt") + u"\n");
    EXPECT_EQ(readAttributes(path("a.txt")), kA);
}

// Rows of several folders in any order, a folder that is gone and a folder's own row among them.
TEST_F(AttributeCommands, RowsAcrossFolders) {
    t.makeFolder("a");
    t.makeFolder("b");
    for (const char* name : {"a/1", "a/2", "b/1", "b/2"}) t.write(name, "");
    // The rows switch from a to b, to a missing folder and back to a, so work grouped by folder
    // must still reach every row. The last row names folder b itself, which is also the parent of
    // two other rows.
    FileList list;
    list.appendRow(u"1", t.folder("a"));
    list.appendRow(u"1", t.folder("b"));
    list.appendRow(u"2", t.folder("b"));
    list.appendRow(u"x", t.folder("gone"));
    list.appendRow(u"2", t.folder("a"));
    list.appendRow(u"b", t.folder());
    const AttributeResult result = runAttributeCommand(list, {0, 1, 2, 3, 4, 5}, kS, AttributeChange::Set);
    EXPECT_EQ(result.succeeded, 5u);
    EXPECT_EQ(result.failedPaths, std::vector<std::u16string>{path("gone/x")});
    for (const char* name : {"a/1", "a/2", "b/1", "b/2"}) EXPECT_EQ(readAttributes(path(name)), kS) << name;
    EXPECT_EQ(readAttributes(path("b")), kS | kDir);

    // A selection in any order and with repeats: each row once, failures in list order.
    list.appendRow(u"y", t.folder("gone"));
    // Without repeats the selection is rows 0, 3, 5 and 6. Rows 0 and 5 succeed, while 3 and 6 lie
    // in the missing folder, so their paths come back in list order although 6 was passed first.
    const AttributeResult cleared = runAttributeCommand(list, {6, 5, 0, 3, 5, 0}, kS, AttributeChange::Clear);
    EXPECT_EQ(cleared.succeeded, 2u);
    EXPECT_EQ(cleared.failedPaths, (std::vector<std::u16string>{path("gone/x"), path("gone/y")}));
    EXPECT_EQ(readAttributes(path("a/1")), 0u);
    EXPECT_EQ(readAttributes(path("b")), kDir);
    // Row 4 was left out of the second selection and keeps the bit from the first command.
    EXPECT_EQ(readAttributes(path("a/2")), kS);
}

// The progress says how many of the rows worked on are done, whatever order the selection came in.
TEST_F(AttributeCommands, ProgressCountsTheRowsWorkedOn) {
    FileList list;
    for (const char* name : {"a", "b", "c"}) {
        t.write(name, "");
        list.appendRow(platform::decodeFileName(name), t.folder());
    }
    // The second selection has four entries but three distinct rows, so the total must be 3 and
    // not 4. Its files already carry the bit from the first pass, and they are still reported one
    // by one.
    for (const Selection& selection : {Selection{0, 1, 2}, Selection{2, 0, 1, 1}}) {
        std::vector<std::pair<size_t, size_t>> reports;
        runAttributeCommand(list, selection, kA, AttributeChange::Set, [&](size_t done, size_t total) {
            reports.emplace_back(done, total);
            return true;
        });
        EXPECT_EQ(reports, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    }
}

// A row whose file took hidden but whose folder's list could not take its name fails, in list order
// among the others.
TEST_F(AttributeCommands, AFolderListThatCannotBeWrittenFailsItsRows) {
    t.makeFolder("linked");
    t.write("outside", "");
    // Folder linked gets a .hidden that is a symbolic link to a file elsewhere. The list must not
    // be written through it, which is what makes rows b and d fail.
    ASSERT_EQ(::symlink(t.path("outside").c_str(), t.path("linked/.hidden").c_str()), 0);
    FileList list;
    for (const char* name : {"a", "linked/b", "c", "linked/d"}) t.write(name, "");
    list.appendRow(u"a", t.folder());
    list.appendRow(u"b", t.folder("linked"));
    list.appendRow(u"gone", t.folder());
    list.appendRow(u"d", t.folder("linked"));
    list.appendRow(u"c", t.folder());
    const AttributeResult result = runAttributeCommand(list, {0, 1, 2, 3, 4}, kH, AttributeChange::Set);
    EXPECT_EQ(result.succeeded, 2u);
    // Two kinds of failure are mixed here: rows 1 and 3 fail over the folder's list, row 2 because
    // its file does not exist. The order must still be that of the rows.
    EXPECT_EQ(result.failedPaths, (std::vector<std::u16string>{path("linked/b"), path("gone"), path("linked/d")}));
    EXPECT_EQ(t.read(".hidden"), "a\nc\n");
    // Still empty, so nothing was written through the link.
    EXPECT_EQ(t.read("outside"), "");
}

// With twelve failures the count line says 12, but only the first ten paths follow, then a line
// with the ellipsis.
TEST(AttributeMessage, AtMostTenPaths) {
    AttributeResult result;
    result.ran = true;
    result.succeeded = 3;
    std::u16string expected = u"设置属性成功:3个文件\n设置属性失败:12个文件\n";
    for (int i = 0; i < 12; ++i) {
        result.failedPaths.push_back(u"/f/" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        if (i < 10) expected += result.failedPaths.back() + u"\n";
    }
    expected += u"……\n";
    EXPECT_EQ(attributeMessage(result), expected);
    // Exactly ten paths is the boundary: all of them fit, so the ellipsis must be gone.
    result.failedPaths.resize(10);
    EXPECT_EQ(attributeMessage(result).find(u"……"), std::u16string::npos);
}

}  // namespace
}  // namespace quill
