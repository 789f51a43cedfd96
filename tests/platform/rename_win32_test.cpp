/*
 * Runs renames against real files in a temporary folder and checks both the returned outcome and
 * what the folder holds afterwards. A table of cases covers single renames, each with its own
 * setup, names, outcome and final listing. The remaining tests build their state by hand, because
 * they need several renames in a row, an open handle or a folder that does not exist. Refused
 * renames are checked against the disk as well where files exist, since a refusal must leave names
 * and contents as they were.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/rename.h"
#include "tests/platform/rename_cases.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

// The shared cases, and those that only Windows names show.
std::vector<RenameCase> windowsRenameCases() {
    std::vector<RenameCase> cases = sharedRenameCases();
    // The folder sub really exists, so a backslash in a name would have somewhere to lead. A
    // refusal then comes from the name itself and not from a missing folder.
    const auto withSub = [](const TempFolder& t) {
        t.write("a.txt", "A");
        t.makeFolder("sub");
    };
    // Each row gives description, setup, old name, new name, outcome and final listing, where a
    // file reads name=content and a folder ends in a slash. Taken as a path, "sub\..\a.txt" would
    // reach the existing a.txt; SourceMissing shows that the old name is not resolved that way.
    // "B.TXT" collides with b.txt because Windows compares names without regard to case.
    cases.insert(cases.end(), {
                                  {"backslash stays in the folder",
                                   withSub,
                                   u"a.txt",
                                   u"sub\\a.txt",
                                   RenameOutcome::InvalidName,
                                   {"a.txt=A", "sub/"}},
                                  {"climbing out through a backslash",
                                   twoFiles,
                                   u"a.txt",
                                   u"..\\a.txt",
                                   RenameOutcome::InvalidName,
                                   {"a.txt=A", "b.txt=B"}},
                                  {"old name with a backslash",
                                   withSub,
                                   u"sub\\..\\a.txt",
                                   u"c.txt",
                                   RenameOutcome::SourceMissing,
                                   {"a.txt=A", "sub/"}},
                                  {"colon would name a stream",
                                   twoFiles,
                                   u"a.txt",
                                   u"a.txt:s",
                                   RenameOutcome::InvalidName,
                                   {"a.txt=A", "b.txt=B"}},
                                  {"character Windows refuses",
                                   twoFiles,
                                   u"a.txt",
                                   u"a?b",
                                   RenameOutcome::InvalidName,
                                   {"a.txt=A", "b.txt=B"}},
                                  {"another file holds the name in other letters",
                                   twoFiles,
                                   u"a.txt",
                                   u"B.TXT",
                                   RenameOutcome::TargetExists,
                                   {"a.txt=A", "b.txt=B"}},
                                  {"case only, folder",
                                   [](const TempFolder& t) {
                                       t.makeFolder("music");
                                       // The folder is not empty when it is renamed. The expected
                                       // listing shows only "Music/", as it does not go into
                                       // folders.
                                       t.write("music/f", "F");
                                   },
                                   u"music",
                                   u"Music",
                                   RenameOutcome::Ok,
                                   {"Music/"}},
                              });
    return cases;
}

TEST(WindowsRename, OutcomesAndDisk) { expectRenameCases(windowsRenameCases()); }

// The file system drops trailing dots and spaces; the rename and the name it reports agree with it.
TEST(WindowsRename, TrailingDotsAndSpacesAreDropped) {
    TempFolder t;
    t.write("a.txt", "A");
    t.write("readme", "R");
    // Cutting the trailing dots and spaces from "c. ." leaves "c", which the listing below
    // confirms.
    EXPECT_EQ(renameNoReplace(t.folder(), u"a.txt", u"c. ."), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t.folder(), u"readme", u"readme."), RenameOutcome::Ok);  // the same name, stored
    // Nothing is left of ". ." after trimming, so there is no name to give. The source "c" exists
    // by now from the first rename, which rules out SourceMissing.
    EXPECT_EQ(renameNoReplace(t.folder(), u"c", u". ."), RenameOutcome::InvalidName);
    EXPECT_EQ(t.listing(), (Listing{"c=A", "readme=R"}));
    EXPECT_EQ(nameAsStored(u"c. ."), std::optional<std::u16string>(u"c"));
    // An empty optional means the name is stored just as typed; a value is returned when the
    // stored name differs.
    EXPECT_EQ(nameAsStored(u"c.txt"), std::nullopt);
}

TEST(WindowsRename, SwapThroughAThirdName) {
    TempFolder t;
    twoFiles(t);
    RenameSession session;
    // The direct way is refused because b.txt is still there, and the same session must go on
    // working afterwards. Content A then moves to t, B moves to a.txt, and A moves from t to
    // b.txt. Each step needs the name freed by the one before.
    EXPECT_EQ(session.rename(t.folder(), u"a.txt", u"b.txt"), RenameOutcome::TargetExists);
    EXPECT_EQ(session.rename(t.folder(), u"a.txt", u"t"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t.folder(), u"b.txt", u"a.txt"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t.folder(), u"t", u"b.txt"), RenameOutcome::Ok);
    EXPECT_EQ(t.listing(), (Listing{"a.txt=B", "b.txt=A"}));
}

TEST(WindowsRename, CaseOnlyChangeLeavesNoTemporaryBehind) {
    TempFolder t;
    t.write("report.txt", "R");
    EXPECT_EQ(renameNoReplace(t.folder(), u"report.txt", u"Report.TXT"), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t.folder(), u"Report.TXT", u"REPORT.txt"), RenameOutcome::Ok);
    // The whole listing is compared, so a leftover intermediate name would show up as a second
    // entry, and a wrong letter case would fail too.
    EXPECT_EQ(t.listing(), Listing{"REPORT.txt=R"});
}

TEST(WindowsRename, FileInUseIsUnknownAndStays) {
    TempFolder t;
    twoFiles(t);
    const std::wstring path = quill::testing::nativePath(t.path("a.txt")).wstring();
    // No FILE_SHARE_DELETE: the file cannot be renamed while this handle is open.
    const HANDLE open = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the open handle the renames below would succeed and the test would prove nothing, so
    // it stops here.
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    // The name c.txt is free, so only the open handle stands in the way. These checks use EXPECT
    // because a failed ASSERT would return before CloseHandle.
    EXPECT_EQ(renameNoReplace(t.folder(), u"a.txt", u"c.txt"), RenameOutcome::Unknown);
    EXPECT_EQ(renameNoReplace(t.folder(), u"a.txt", u"A.TXT"), RenameOutcome::Unknown);
    ::CloseHandle(open);
    EXPECT_EQ(t.listing(), (Listing{"a.txt=A", "b.txt=B"}));
}

TEST(WindowsRename, MissingFolder) {
    TempFolder t;
    // The folder "nowhere" is never created; a missing folder gives the same outcome as a missing
    // file.
    EXPECT_EQ(renameNoReplace(t.folder("nowhere"), u"a", u"b"), RenameOutcome::SourceMissing);
}

}  // namespace
}  // namespace quill::platform
