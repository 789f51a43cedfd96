#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_name_encoding.h"
#include "platform/posix/system_calls.h"
#include "platform/rename.h"
#include "tests/platform/rename_cases.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

using quill::testing::FuseFat;
using quill::testing::FuseImage;

// The system call as it is, or as a file system without RENAME_NOREPLACE answers it.
enum class Kernel { WithFlag, WithoutFlag };

using Call = quill::testing::SystemCallFaults::Call;
using quill::testing::SystemCallFaults;

// The kernel as it is, or a file system that answers RENAME_NOREPLACE with EINVAL, as every FUSE
// driver does, that its description does not know. The kernel itself refuses a taken target first.
class KernelCalls {
public:
    explicit KernelCalls(Kernel kernel) : m_calls(posix::realSystemCalls()) {
        if (kernel == Kernel::WithFlag) return;
        m_calls.renameat2 = [](int a, const char* b, int c, const char* d, unsigned int flags) {
            struct stat st;
            if ((flags & posix::kNoReplaceFlag) && ::fstatat(c, d, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return -1;
            }
            if (flags & posix::kNoReplaceFlag) {
                errno = EINVAL;
                return -1;
            }
            return posix::realSystemCalls().renameat2(a, b, c, d, flags);
        };
        posix::setSystemCallsForTesting(&m_calls);
    }
    ~KernelCalls() { posix::setSystemCallsForTesting(nullptr); }
    KernelCalls(const KernelCalls&) = delete;
    KernelCalls& operator=(const KernelCalls&) = delete;

private:
    posix::SystemCalls m_calls;
};

// The shared cases, and those only a POSIX file system shows.
std::vector<RenameCase> renameCases() {
    std::vector<RenameCase> cases = sharedRenameCases();
    cases.insert(cases.end(), {
                                  {"lone surrogate has no bytes",
                                   twoFiles,
                                   u"a.txt",
                                   u"c\xD800",
                                   RenameOutcome::InvalidName,
                                   {"a.txt=A", "b.txt=B"}},
                                  {"other spelling already present",
                                   [](const TempFolder& t) {
                                       t.write("a.txt", "a");
                                       t.write("A.txt", "A");
                                   },
                                   u"a.txt",
                                   u"A.txt",
                                   RenameOutcome::TargetExists,
                                   {"A.txt=A", "a.txt=a"}},
                                  {"link renamed, not its target",
                                   [](const TempFolder& t) {
                                       t.write("target", "T");
                                       ::symlink("target", t.path("link").c_str());
                                   },
                                   u"link",
                                   u"moved",
                                   RenameOutcome::Ok,
                                   {"moved->target", "target=T"}},
                                  {"dangling link renamed",
                                   [](const TempFolder& t) { ::symlink("nowhere", t.path("link").c_str()); },
                                   u"link",
                                   u"moved",
                                   RenameOutcome::Ok,
                                   {"moved->nowhere"}},
                                  {"non-UTF-8 bytes kept exactly",
                                   [](const TempFolder& t) { t.write("a\xff.txt", "A"); },
                                   decodeFileName("a\xff.txt"),
                                   decodeFileName("\xfe\xe7\x85\xa7.bin"),
                                   RenameOutcome::Ok,
                                   {"\xfe\xe7\x85\xa7.bin=A"}},
                                  {"non-UTF-8 old name missing",
                                   twoFiles,
                                   decodeFileName("a\xff.txt"),
                                   u"c",
                                   RenameOutcome::SourceMissing,
                                   {"a.txt=A", "b.txt=B"}},
                              });
    return cases;
}

class RenameTable : public ::testing::TestWithParam<Kernel> {};

TEST_P(RenameTable, OutcomesAndDisk) {
    KernelCalls kernel(GetParam());
    expectRenameCases(renameCases());
}

std::string kernelName(const ::testing::TestParamInfo<Kernel>& param) {
    return param.param == Kernel::WithFlag ? "WithFlag" : "WithoutFlag";
}

INSTANTIATE_TEST_SUITE_P(Kernels, RenameTable, ::testing::Values(Kernel::WithFlag, Kernel::WithoutFlag), kernelName);

TEST(Rename, ErrorsOtherThanTheNamedOnesAreUnknown) {
    const struct {
        int error;
        RenameOutcome outcome;
    } cases[] = {
        {EIO, RenameOutcome::Unknown},   {EACCES, RenameOutcome::Unknown},       {EPERM, RenameOutcome::Unknown},
        {EROFS, RenameOutcome::Unknown}, {EBUSY, RenameOutcome::Unknown},        {ENAMETOOLONG, RenameOutcome::Unknown},
        {EXDEV, RenameOutcome::Unknown}, {ENOENT, RenameOutcome::SourceMissing}, {EILSEQ, RenameOutcome::InvalidName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TempFolder t;
        twoFiles(t);
        SystemCallFaults faults;
        faults.fail(Call::Renameat2, "a.txt", c.error);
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

// A session keeps folders open between rows; a row whose listed path no longer leads to the folder
// the session holds (a link or a folder on the way was renamed earlier in the run) is missing.
TEST(RenameSessionFolders, RowsBehindAMovedLinkOrFolderAreMissing) {
    TempFolder t;
    t.makeFolder("real");
    t.write("real/a", "A");
    t.write("real/y", "Y");
    ::symlink("real", t.path("link").c_str());
    t.makeFolder("d");
    t.write("p0", "0");
    t.write("p", "P");
    RenameSession session;
    EXPECT_EQ(session.rename(t.folder("link"), u"a", u"a1"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t.folder(), u"link", u"link2"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t.folder("link"), u"y", u"y1"), RenameOutcome::SourceMissing);

    // One folder alone in its own session, reached through the folder that moves.
    RenameSession alone;
    const std::u16string throughD = t.folder("d/..");
    EXPECT_EQ(alone.rename(throughD, u"p0", u"p0x"), RenameOutcome::Ok);
    EXPECT_EQ(alone.rename(throughD, u"d", u"e"), RenameOutcome::Ok);
    EXPECT_EQ(alone.rename(throughD, u"p", u"p1"), RenameOutcome::SourceMissing);
    EXPECT_EQ(t.listing(), (Listing{"e/", "link2->real", "p0x=0", "p=P", "real/"}));
    EXPECT_EQ(t.listing("real"), (Listing{"a1=A", "y=Y"}));
}

// Another process puts a link in place of a folder during the run: the folder is reached from the
// descriptor the session holds, or, once that is given up, not at all; never through the link.
TEST(RenameSessionFolders, AFolderSwappedForALinkRedirectsNothing) {
    TempFolder t;
    t.makeFolder("f");
    t.makeFolder("other");
    t.makeFolder("sub");
    for (const char* name : {"f/a", "f/b", "other/b", "other/c"}) t.write(name, name);
    RenameSession session;
    EXPECT_EQ(session.rename(t.folder("f"), u"a", u"a1"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t.folder(), u"sub", u"sub2"), RenameOutcome::Ok);  // a folder row
    ASSERT_EQ(::rename(t.path("f").c_str(), t.path("f.old").c_str()), 0);
    ASSERT_EQ(::symlink("other", t.path("f").c_str()), 0);
    EXPECT_EQ(session.rename(t.folder("f"), u"b", u"b1"), RenameOutcome::SourceMissing);
    EXPECT_EQ(session.rename(t.folder("f"), u"c", u"c1"), RenameOutcome::SourceMissing);
    EXPECT_EQ(t.listing("other"), (Listing{"b=other/b", "c=other/c"}));
    EXPECT_EQ(t.listing("f.old"), (Listing{"a1=f/a", "b=f/b"}));
}

// FAT through FUSE folds letter case, answers RENAME_NOREPLACE with EINVAL, has no hard links, drops
// a file that is renamed to a name it refuses and empties any folder it renames (a plain mv does the
// same).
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

TEST_F(FatRename, FolderWithContentStaysWhereItIs) {
    // The driver empties every folder it renames; such a rename is refused before it starts.
    t().makeFolder("d");
    t().write("d/f", "F");
    EXPECT_EQ(renameNoReplace(t().folder(), u"d", u"e"), RenameOutcome::Unknown);
    EXPECT_EQ(t().listing(), Listing{"d/"});
    EXPECT_EQ(t().listing("d"), Listing{"f=F"});
}

TEST_F(FatRename, FullDiskIsAnUnknownErrorAndKeepsTheFile) {
    t().write("a.txt", "A");
    {
        std::ofstream fill(t().path("fill"), std::ios::binary);
        const std::string block(4096, 'z');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    const std::u16string longName = std::u16string(200, u'L') + u".txt";
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", longName), RenameOutcome::Unknown);
    EXPECT_EQ(t().read("a.txt"), "A");
}

// Free space at each cluster count around what a long name's entries need: the rename either works
// or is refused as unknown, and the file is never lost nor the image damaged.
TEST(FatRenameImage, FreeSpaceAtTheClusterBoundaryLosesNothing) {
    int reached = 0;
    for (const unsigned long freeClusters : {0ul, 1ul, 2ul, 3ul}) {
        SCOPED_TRACE(freeClusters);
        FuseFat fat;
        if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
        {
            TempFolder t(fat.mountPoint());
            t.write("a.txt", "A");
            struct statvfs fs;
            ASSERT_EQ(::statvfs(t.path().c_str(), &fs), 0);
            ASSERT_GE(fs.f_bavail, freeClusters);
            // The file's own entry and the FAT may take a cluster more or less: adjusted until exact.
            off_t size = static_cast<off_t>((fs.f_bavail - freeClusters) * fs.f_frsize);
            t.write("fill", std::string(static_cast<size_t>(size), 'z'));
            for (int step = 0; step < 8 && ::statvfs(t.path().c_str(), &fs) == 0 && fs.f_bavail != freeClusters;
                 ++step) {
                size += fs.f_bavail > freeClusters ? static_cast<off_t>(fs.f_frsize) : -static_cast<off_t>(fs.f_frsize);
                ASSERT_EQ(::unlink(t.path("fill").c_str()), 0);  // fusefat has no truncate
                t.write("fill", std::string(static_cast<size_t>(size), 'z'));
            }
            if (fs.f_bavail != freeClusters) continue;  // this count cannot be reached by one file's size
            ++reached;
            const std::string longName = std::string(200, 'L') + ".txt";
            const RenameOutcome outcome = renameNoReplace(t.folder(), u"a.txt", decodeFileName(longName));
            EXPECT_TRUE(outcome == RenameOutcome::Ok || outcome == RenameOutcome::Unknown);
            if (freeClusters == 0 || freeClusters == 3) {
                EXPECT_EQ(outcome, freeClusters == 0 ? RenameOutcome::Unknown : RenameOutcome::Ok);
            }
            EXPECT_EQ(t.read(outcome == RenameOutcome::Ok ? longName : "a.txt"), "A");
            EXPECT_TRUE(fat.checkImage());
            EXPECT_EQ(t.read(outcome == RenameOutcome::Ok ? longName : "a.txt"), "A");
        }
    }
    EXPECT_GE(reached, 2);
}

// Many long names in one folder, the pattern that breaks folders when names are reserved by
// creating them first: every file keeps its content and the checker finds the image whole.
TEST(FatRenameImage, LongNamesForAWholeFolderLoseNothing) {
    const struct {
        int files;
        size_t letters;
    } cases[] = {{100, 20}, {60, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        FuseFat fat;
        if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
        {
            TempFolder t(fat.mountPoint());
            ASSERT_TRUE(t.valid());
            for (int i = 0; i < c.files; ++i) t.write(std::to_string(i) + ".jpg", "content " + std::to_string(i));
            Listing expected;
            {
                RenameSession session;  // holds the folder open, which would keep the image mounted
                for (int i = 0; i < c.files; ++i) {
                    char number[16];
                    std::snprintf(number, sizeof number, "%03d", i + 1);
                    const std::string newName = std::string(c.letters, 'P') + number + ".jpg";
                    EXPECT_EQ(
                        session.rename(t.folder(), decodeFileName(std::to_string(i) + ".jpg"), decodeFileName(newName)),
                        RenameOutcome::Ok);
                    expected.push_back(newName + "=content " + std::to_string(i));
                }
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(t.listing(), expected);
            EXPECT_TRUE(fat.checkImage());
            EXPECT_EQ(t.listing(), expected);
        }
    }
}

// The root folder of a small FAT image holds a fixed number of entries: renames to long names fill
// it, and each one that no longer fits is refused with the file kept under its old name.
TEST(FatRenameImage, FullRootFolderRefusesRenamesAndKeepsTheFiles) {
    FuseFat fat;
    if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
    const std::string root = fat.mountPoint() + "/";
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) std::ofstream(root + std::to_string(i) + ".txt") << "content " << i;
    int renamed = 0;
    Listing expected;
    {
        RenameSession session;
        for (int i = 0; i < kFiles; ++i) {
            const std::string oldName = std::to_string(i) + ".txt";
            const std::string newName = std::string(200, 'Q') + std::to_string(i) + ".txt";
            const RenameOutcome outcome =
                session.rename(decodeFileName(root), decodeFileName(oldName), decodeFileName(newName));
            ASSERT_TRUE(outcome == RenameOutcome::Ok || outcome == RenameOutcome::Unknown) << i;
            renamed += outcome == RenameOutcome::Ok;
            expected.push_back((outcome == RenameOutcome::Ok ? newName : oldName) + "=content " + std::to_string(i));
        }
        // A shorter name still fits in the full folder.
        ASSERT_EQ(expected.front(), std::string(200, 'Q') + "0.txt=content 0");
        EXPECT_EQ(session.rename(decodeFileName(root), decodeFileName(std::string(200, 'Q') + "0.txt"), u"short.txt"),
                  RenameOutcome::Ok);
        expected.front() = "short.txt=content 0";
    }
    EXPECT_GT(renamed, 0);
    EXPECT_LT(renamed, kFiles);  // the folder did fill up
    Listing listed;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream in(entry.path());
        listed.push_back(entry.path().filename().string() + "=" +
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(fat.checkImage());
}

// NTFS through ntfs-3g: case-sensitive, no RENAME_NOREPLACE, hard links; files move by link and
// unlink, folders by a checked rename.
class NtfsRename : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_ntfs.skipReason().empty()) GTEST_SKIP() << "NTFS through FUSE not available: " << m_ntfs.skipReason();
        m_folder.emplace(m_ntfs.mountPoint());
        ASSERT_TRUE(m_folder->valid());
    }
    const TempFolder& t() const { return *m_folder; }

    FuseImage m_ntfs{FuseImage::Kind::Ntfs, 8192};
    std::optional<TempFolder> m_folder;
};

TEST_F(NtfsRename, NothingIsReplacedAndEachFileKeepsOneName) {
    t().write("a.txt", "A");
    t().write("b.txt", "B");
    t().makeFolder("d");
    t().makeFolder("e");
    t().write("e/f", "F");
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"b.txt"), RenameOutcome::TargetExists);
    EXPECT_EQ(renameNoReplace(t().folder(), u"d", u"e"), RenameOutcome::TargetExists);
    EXPECT_EQ(renameNoReplace(t().folder(), u"a.txt", u"A.TXT"), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t().folder(), u"b.txt", u"文件?.txt"), RenameOutcome::Ok);
    EXPECT_EQ(renameNoReplace(t().folder(), u"e", u"g"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"A.TXT=A", "d/", "g/", "文件?.txt=B"}));
    EXPECT_EQ(t().listing("g"), Listing{"f=F"});
    struct stat st;
    ASSERT_EQ(::stat(t().path("A.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

}  // namespace
}  // namespace quill::platform
