#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_name_encoding.h"
#include "platform/posix/rename_syscall.h"
#include "platform/rename.h"
#include "tests/platform/rename_cases.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

using quill::testing::FuseFat;

// The system call as it is, or as a file system without RENAME_NOREPLACE answers it.
enum class Kernel { WithFlag, WithoutFlag };

int renameAtWithoutFlag(int, const char*, int, const char*, unsigned int) {
    errno = EINVAL;
    return -1;
}

class RenameAtOverride {
public:
    explicit RenameAtOverride(posix::RenameAtFunction f) { posix::setRenameAtForTesting(f); }
    ~RenameAtOverride() { posix::setRenameAtForTesting(nullptr); }
};

// The shared cases, and those only a POSIX file system shows.
std::vector<RenameCase> renameCases() {
    std::vector<RenameCase> cases = sharedRenameCases();
    cases.insert(cases.end(), {
        {"lone surrogate has no bytes", twoFiles, u"a.txt", u"c\xD800", RenameOutcome::InvalidName,
         {"a.txt=A", "b.txt=B"}},
        {"other spelling already present",
         [](const TempFolder& t) {
             t.write("a.txt", "a");
             t.write("A.txt", "A");
         },
         u"a.txt", u"A.txt", RenameOutcome::TargetExists, {"A.txt=A", "a.txt=a"}},
        {"link renamed, not its target",
         [](const TempFolder& t) {
             t.write("target", "T");
             ::symlink("target", t.path("link").c_str());
         },
         u"link", u"moved", RenameOutcome::Ok, {"moved->target", "target=T"}},
        {"dangling link renamed",
         [](const TempFolder& t) { ::symlink("nowhere", t.path("link").c_str()); }, u"link", u"moved",
         RenameOutcome::Ok, {"moved->nowhere"}},
        {"non-UTF-8 bytes kept exactly", [](const TempFolder& t) { t.write("a\xff.txt", "A"); },
         decodeFileName("a\xff.txt"), decodeFileName("\xfe\xe7\x85\xa7.bin"), RenameOutcome::Ok,
         {"\xfe\xe7\x85\xa7.bin=A"}},
        {"non-UTF-8 old name missing", twoFiles, decodeFileName("a\xff.txt"), u"c", RenameOutcome::SourceMissing,
         {"a.txt=A", "b.txt=B"}},
    });
    return cases;
}

class RenameTable : public ::testing::TestWithParam<Kernel> {};

TEST_P(RenameTable, OutcomesAndDisk) {
    RenameAtOverride kernel(GetParam() == Kernel::WithFlag ? nullptr : &renameAtWithoutFlag);
    expectRenameCases(renameCases());
}

std::string kernelName(const ::testing::TestParamInfo<Kernel>& param) {
    return param.param == Kernel::WithFlag ? "WithFlag" : "WithoutFlag";
}

INSTANTIATE_TEST_SUITE_P(Kernels, RenameTable, ::testing::Values(Kernel::WithFlag, Kernel::WithoutFlag),
                         kernelName);

int g_injectedErrno = 0;
int failingRenameAt(int, const char*, int, const char*, unsigned int) {
    errno = g_injectedErrno;
    return -1;
}

TEST(Rename, ErrorsOtherThanTheNamedOnesAreUnknown) {
    const struct {
        int error;
        RenameOutcome outcome;
    } cases[] = {
        {EIO, RenameOutcome::Unknown},   {EACCES, RenameOutcome::Unknown},       {EPERM, RenameOutcome::Unknown},
        {EROFS, RenameOutcome::Unknown}, {EBUSY, RenameOutcome::Unknown},        {ENAMETOOLONG, RenameOutcome::Unknown},
        {EXDEV, RenameOutcome::Unknown}, {ENOENT, RenameOutcome::SourceMissing}, {EILSEQ, RenameOutcome::InvalidName},
    };
    RenameAtOverride kernel(&failingRenameAt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TempFolder t;
        twoFiles(t);
        g_injectedErrno = c.error;
        EXPECT_EQ(renameNoReplace(t.folder(), u"a.txt", u"c.txt"), c.outcome);
        EXPECT_EQ(t.listing(), (Listing{"a.txt=A", "b.txt=B"}));
    }
}

TEST(Rename, FolderCellWithoutSeparatorIsPlainConcatenation) {
    TempFolder t;
    t.write("xa", "A");
    const std::u16string folder = decodeFileName(t.path("x"));  // ".../x", no final '/'
    EXPECT_EQ(renameNoReplace(folder, u"a", u"b"), RenameOutcome::Ok);
    EXPECT_EQ(t.listing(), Listing{"xb=A"});
}

TEST(Rename, MissingFolder) {
    TempFolder t;
    EXPECT_EQ(renameNoReplace(t.folder("nowhere"), u"a", u"b"), RenameOutcome::SourceMissing);
}

// FAT through FUSE folds letter case, answers RENAME_NOREPLACE with EINVAL, has no hard links, and drops
// a file that is renamed to a name it refuses. It also empties any folder it renames (a plain mv does
// the same), so the folders here hold nothing.
class FatRename : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << m_fat.skipReason();
        m_folder.emplace(m_fat.mountPoint());
        ASSERT_TRUE(m_folder->valid());
    }
    const TempFolder& t() const { return *m_folder; }

    FuseFat m_fat;
    std::optional<TempFolder> m_folder;  // removed before the image is unmounted
};

TEST_F(FatRename, WithoutTheFlag) {
    t().write("a.txt", "A");
    t().write("b.txt", "B");
    t().makeFolder("d");
    t().makeFolder("e");
    t().write("e/f", "F");
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"b.txt"), RenameOutcome::TargetExists);
    EXPECT_EQ(renameNoReplace(t().folder(), u"d", u"e"), RenameOutcome::TargetExists);
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"B.TXT"), RenameOutcome::TargetExists);  // b.txt holds it
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"a.txt"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"a.txt=A", "b.txt=B", "d/", "e/"}));
    EXPECT_EQ(t().listing("e"), Listing{"f=F"});

    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"c.txt"), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t().folder(), u"d", u"g"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"b.txt=B", "c.txt=A", "e/", "g/"}));
}

TEST_F(FatRename, CaseOnlyChangeTakesTheNewSpelling) {
    t().write("report.txt", "R");
    t().makeFolder("music");
    EXPECT_EQ(renameNoReplace(t().folder(), u"report.txt", u"Report.TXT"), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t().folder(), u"music", u"MUSIC"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"MUSIC/", "Report.TXT=R"}));  // exact spelling, no temporaries left
}

TEST_F(FatRename, NameTheFileSystemRefusesKeepsTheFile) {
    t().write("a.txt", "A");
    t().makeFolder("d");
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"a?b"), RenameOutcome::InvalidName);
    EXPECT_EQ(renameNoReplace(t().folder(), u"d", u"d*"), RenameOutcome::InvalidName);
    EXPECT_EQ(t().listing(), (Listing{"a.txt=A", "d/"}));
}

}  // namespace
}  // namespace quill::platform
