/*
 * Checks the case commands from name formatting to the renamed files on disk. Applying a command
 * only fills the new-name cells of the selected rows; a following runRename does the renaming, and
 * the tests compare its summary, the row states and folder listings. Listings pair each name with
 * its file's content, which shows which file ended up under which name. The later tests add a
 * folder replaced during the run and a file system that ignores case.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "actions/case_format.h"
#include "actions/rename_run.h"
#include "platform/file_name_encoding.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_folder.h"

namespace quill {
namespace {

using quill::testing::FuseFat;
using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

constexpr CaseParts kBase{true, false}, kExt{false, true}, kBoth{true, true}, kNone{false, false};

// With no part chosen and no row selected, both refusals would apply; the missing part is reported
// first. The last case, with a part and a row, yields no refusal.
TEST(CaseFormat, RefusalsInTheirOrder) {
    EXPECT_EQ(caseCommandRefusal(kNone, 0), kNoCasePart);
    EXPECT_EQ(caseCommandRefusal(kNone, 3), kNoCasePart);
    EXPECT_EQ(caseCommandRefusal(kBase, 0), kNoCaseSelection);
    EXPECT_EQ(caseCommandRefusal(kExt, 0), kNoCaseSelection);
    EXPECT_EQ(caseCommandRefusal(kBoth, 1), std::nullopt);
}

// Each row pins one rule of the formatting. Capitalize raises the first letter of each chosen part
// and leaves the rest alone; an extension's first letter is the one behind its dot. Empty
// extensions and characters without a single-unit capital, such as ß, pass through unchanged. In
// the Windows style the folder in front of the name is dropped.
TEST(CaseFormat, Names) {
    const auto U = CaseOperation::Upper, L = CaseOperation::Lower, C = CaseOperation::Capitalize;
    const struct {
        std::u16string name;
        CaseOperation op;
        CaseParts parts;
        PathStyle style;
        std::u16string expected;
    } cases[] = {
        {u"report.txt", U, kBase, PathStyle::Posix, u"REPORT.txt"},
        {u"report.txt", U, kExt, PathStyle::Posix, u"report.TXT"},
        {u"report.txt", U, kBoth, PathStyle::Posix, u"REPORT.TXT"},
        {u"Photo.JPG", L, kBoth, PathStyle::Posix, u"photo.jpg"},
        {u"report.txt", C, kBoth, PathStyle::Posix, u"Report.Txt"},
        {u"rEPORT.tXT", C, kBoth, PathStyle::Posix, u"REPORT.TXT"},  // nothing is lowered
        {u".profile", C, kBoth, PathStyle::Posix, u".Profile"},
        {u"music", C, kExt, PathStyle::Posix, u"music"},
        {u"music", C, kBoth, PathStyle::Posix, u"Music"},
        {u"notes.", C, kExt, PathStyle::Posix, u"notes."},
        {u"a.b.c", U, kExt, PathStyle::Posix, u"a.b.C"},
        {u"été.ΣΟΦΙΑ", L, kBoth, PathStyle::Posix, u"été.σοφια"},
        {u"straße.txt", U, kBoth, PathStyle::Posix, u"STRAßE.TXT"},
        {u"照片.jpg", C, kBoth, PathStyle::Posix, u"照片.Jpg"},
        {u"\xDCE9t\xDCE9.txt", U, kBoth, PathStyle::Posix, u"\xDCE9T\xDCE9.TXT"},  // raw bytes stay
        {u"1:1 a\\b.png", U, kBoth, PathStyle::Posix, u"1:1 A\\B.PNG"},            // whole on POSIX
        {u"sub\\a.jpg", U, kBoth, PathStyle::Windows, u"A.JPG"},
    };
    // The style is passed explicitly, so Windows splitting is tested on any platform.
    for (const auto& c : cases) {
        EXPECT_EQ(formatCase(c.name, c.op, c.parts, c.style), c.expected)
            << platform::encodeFileName(c.name).value_or("?");
    }
}

// Each command starts from the original-name cell of a selected row; unselected rows keep their new
// names, and the run then goes over every row.
TEST(CaseFormat, SelectedRowsThenTheRun) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    t.write("report.txt", "r");
    t.write("x.txt", "x");
    t.write("X.TXT", "other");
    t.write("keep.txt", "k");
    FileList list;
    for (const char16_t* name : {u"report.txt", u"x.txt", u"keep.txt"}) list.appendRow(name, t.folder());

    // X.TXT already exists as a separate file, so row 1 is bound to be refused while row 0 goes
    // through. Row 2 keeps its own name and still counts as processed, which gives two processed
    // and one error.
    applyCaseToSelection(list, {0, 1}, CaseOperation::Upper, kBoth);
    EXPECT_EQ(list.newName(2), u"keep.txt");
    auto summary = runRename(list);
    EXPECT_EQ(summaryText(*summary), u"总共:3个文件\n已处理:2个文件\n错误:1个文件\n");
    EXPECT_EQ(list.status(1), Status::TargetExists);

    applyCaseToSelection(list, {0, 1}, CaseOperation::Lower, kBoth);
    EXPECT_EQ(list.newName(1), u"x.txt");  // from the original name, not from "X.TXT"
    // Row 0 was really renamed, so its original name is now REPORT.TXT and lowering it leads back
    // to report.txt.
    EXPECT_EQ(list.newName(0), u"report.txt");
    summary = runRename(list);
    // Row 1 now asks for the name it already has, so its earlier error does not return and all
    // three rows count as processed.
    EXPECT_EQ(summary->processed, 3u);
    EXPECT_EQ(t.listing(), (Listing{"X.TXT=other", "keep.txt=k", "report.txt=r", "x.txt=x"}));
}

// Rows alternating between two folders, and one folder swapped for a link to another just before the
// first rename: each folder is held from its first row, so no file outside the list is renamed.
TEST(CaseFormat, AFolderSwappedMidCommandRedirectsNothing) {
    TempFolder t;
    ASSERT_TRUE(t.valid());
    FileList list;
    for (const char* folder : {"a", "b", "outside"}) t.makeFolder(folder);
    for (const char* name : {"x.txt", "y.txt"}) {
        // Each file contains its folder's name, so the listings below show where a file came from
        // even after its folder has moved.
        for (const char* folder : {"a", "b", "outside"}) t.write(std::string(folder) + "/" + name, folder);
        list.appendRow(platform::decodeFileName(name), t.folder("a"));
        list.appendRow(platform::decodeFileName(name), t.folder("b"));
    }
    applyCaseToSelection(list, {0, 1, 2, 3}, CaseOperation::Upper, kBase);
    // Declared outside the block so that the result outlives the fault hook, which ends with the
    // block, before the listings are read.
    std::optional<RenameSummary> summary;
    {
        // Right before the first rename, folder a is moved away and a link to another put in its place.
        testing::SystemCallFaults faults;
        faults.before(
            testing::SystemCallFaults::Call::Renameat2, {},
            [&t] {
                ASSERT_EQ(::rename(t.path("a").c_str(), t.path("a.moved").c_str()), 0);
                ASSERT_EQ(::symlink(t.path("outside").c_str(), t.path("a").c_str()), 0);
            },
            1);
        summary = runRename(list);
    }
    EXPECT_EQ(summary->processed, 4u);
    // Reopening folder a by its path would lead through the link and rename these files. Their
    // lower-case names show that this did not happen.
    EXPECT_EQ(t.listing("outside"), (Listing{"x.txt=outside", "y.txt=outside"}));
    // The renames reached the original folder under its new name, including the second row of a,
    // which was handled after the swap.
    EXPECT_EQ(t.listing("a.moved"), (Listing{"X.txt=a", "Y.txt=a"}));
    EXPECT_EQ(t.listing("b"), (Listing{"X.txt=b", "Y.txt=b"}));
}

// Here the new name differs from the old one only in case, so looking it up finds the very file
// being renamed. That must not be taken for an occupied target, neither for the file nor for the
// folder.
TEST(CaseFormat, OnACaseInsensitiveFileSystem) {
    FuseFat fat;
    if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
    TempFolder t(fat.mountPoint());
    ASSERT_TRUE(t.valid());
    t.write("report.txt", "r");
    t.makeFolder("music");
    FileList list;
    list.appendRow(u"report.txt", t.folder());
    list.appendRow(u"music", t.folder());
    applyCaseToSelection(list, {0, 1}, CaseOperation::Upper, kBoth);
    EXPECT_EQ(runRename(list)->processed, 2u);
    EXPECT_EQ(t.listing(), (Listing{"MUSIC/", "REPORT.TXT=r"}));
    // The row takes over the new spelling, although this file system treats both spellings as the
    // same name.
    EXPECT_EQ(list.originalName(0), u"REPORT.TXT");
}

}  // namespace
}  // namespace quill
