#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_name_encoding.h"
#include "platform/file_system.h"
#include "platform/rename.h"
#include "tests/platform/rename_cases.h"
#include "tests/support/mounts.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

using quill::testing::MountedFileSystem;
using quill::testing::SystemCallFaults;
using Call = SystemCallFaults::Call;
using Kind = MountedFileSystem::Kind;
using FsKind = FileSystemDescription::Kind;

// One mount per kind for the whole suite: mounting sshfs or exFAT costs a good part of a second.
class OnEveryFileSystem : public ::testing::TestWithParam<Kind> {
protected:
    static void TearDownTestSuite() { s_mounts.clear(); }
    MountedFileSystem& fs() {
        auto& mount = s_mounts[GetParam()];
        if (!mount) mount = std::make_unique<MountedFileSystem>(GetParam());
        return *mount;
    }
    void SetUp() override {
        if (!fs().skipReason().empty()) GTEST_SKIP() << fs().skipReason();
        m_folder = std::make_unique<TempFolder>(fs().mountPoint());
        ASSERT_TRUE(m_folder->valid());
    }
    const TempFolder& t() const { return *m_folder; }
    FileSystemDescription description() const { return describeFileSystem(t().folder()); }

private:
    static inline std::map<Kind, std::unique_ptr<MountedFileSystem>> s_mounts;
    std::unique_ptr<TempFolder> m_folder;
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    std::string name;
    for (const char c : std::string(MountedFileSystem::name(info.param))) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        if (c == ' ') break;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Mounted, OnEveryFileSystem, ::testing::ValuesIn(MountedFileSystem::kAll), kindName);

// What each driver was measured to offer (Debian 12): the answers the description must give.
TEST_P(OnEveryFileSystem, DescriptionIsWhatTheDriverDoes) {
    const struct Expected {
        FsKind kind;
        bool hardLinks, inodesNameFiles, stableInodes, foldsCase, reservations;
        FileSystemDescription::LengthUnit unit;
    } expected[] = {
        /* tmpfs */ {FsKind::Native, true, true, true, false, true, FileSystemDescription::LengthUnit::Bytes},
        /* FAT */ {FsKind::FuseFat, false, false, false, true, false, FileSystemDescription::LengthUnit::Utf16Units},
        /* exFAT */ {FsKind::FuseExfat, false, false, false, true, true, FileSystemDescription::LengthUnit::Utf16Units},
        /* NTFS */ {FsKind::FuseNtfs, true, true, true, false, true, FileSystemDescription::LengthUnit::Utf16Units},
        /* bindfs */ {FsKind::Bindfs, true, true, true, false, true, FileSystemDescription::LengthUnit::Bytes},
        /* sshfs */ {FsKind::Sshfs, true, false, false, false, true, FileSystemDescription::LengthUnit::Bytes},
    };
    const Expected& e = expected[static_cast<size_t>(GetParam())];
    const FileSystemDescription d = description();
    EXPECT_EQ(d.kind, e.kind) << d.type;
    EXPECT_EQ(d.hardLinks, e.hardLinks);
    EXPECT_EQ(d.inodesNameFiles, e.inodesNameFiles);
    EXPECT_EQ(d.stableInodes, e.stableInodes);
    EXPECT_EQ(d.foldsCase, e.foldsCase);
    EXPECT_EQ(d.reservations, e.reservations);
    EXPECT_EQ(d.nameLengthUnit, e.unit);

    // The facts themselves, on the disk: links and the numbers of two names.
    t().write("one", "1");
    const bool linked = ::link(t().path("one").c_str(), t().path("two").c_str()) == 0;
    EXPECT_EQ(linked, d.hardLinks);
    struct stat a, b;
    if (linked && ::lstat(t().path("one").c_str(), &a) == 0 && ::lstat(t().path("two").c_str(), &b) == 0) {
        EXPECT_EQ(a.st_ino == b.st_ino, d.inodesNameFiles);
    }
    struct stat upper;
    EXPECT_EQ(::lstat(t().path("ONE").c_str(), &upper) == 0, d.foldsCase);
}

// A file's number after the volume is mounted again, where the description calls numbers stable.
TEST_P(OnEveryFileSystem, StableNumbersSurviveARemount) {
    if (!description().stableInodes || GetParam() == Kind::Tmpfs) GTEST_SKIP() << "numbers not kept, or no remount";
    t().write("kept", "K");
    struct stat before, after;
    ASSERT_EQ(::lstat(t().path("kept").c_str(), &before), 0);
    const std::string path = t().path("kept");
    ASSERT_TRUE(fs().remount());
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// Every name the file system refuses gives InvalidName with the file untouched; the others rename.
TEST_P(OnEveryFileSystem, RefusedNamesAreInvalidAndTouchNothing) {
    const FileSystemDescription d = description();
    const std::u16string names[] = {u"a:b",
                                    u"a?b",
                                    u"a*b",
                                    u"a\"b",
                                    u"a<b",
                                    u"a>b",
                                    u"a|b",
                                    u"a\\b",
                                    u"a\x01"
                                    u"b",
                                    u"a\x1f"
                                    u"b",
                                    u"a\x7f"
                                    u"b",
                                    u"中文"};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(encodeFileName(name).value_or("?"));
        TempFolder folder(fs().mountPoint());
        folder.write("a.txt", "A");
        const RenameOutcome refused = nameRefusal(d, name);
        const RenameOutcome outcome = renameNoReplace(folder.folder(), u"a.txt", name);
        EXPECT_EQ(outcome, refused);
        if (outcome == RenameOutcome::Ok) {
            EXPECT_EQ(folder.read(*encodeFileName(name)), "A");
        } else {
            EXPECT_EQ(folder.listing(), (Listing{"a.txt=A"}));
        }
    }
    // What the description says, from the drivers' own answers to a create.
    const bool exfatOrFat = GetParam() == Kind::Exfat || GetParam() == Kind::Fat;
    EXPECT_EQ(nameRefusal(d, u"a:b"), exfatOrFat ? RenameOutcome::InvalidName : RenameOutcome::Ok);
    EXPECT_EQ(nameRefusal(d, u"中文"), GetParam() == Kind::Fat ? RenameOutcome::InvalidName : RenameOutcome::Ok);
}

// The longest name each takes, in its own unit: 255 bytes, or 255 UTF-16 units on FAT, exFAT, NTFS.
TEST_P(OnEveryFileSystem, NameLengthInTheFileSystemsUnit) {
    if (GetParam() == Kind::Fat) GTEST_SKIP() << "fusefat takes ASCII names only";
    const FileSystemDescription d = description();
    const size_t units = d.nameLengthUnit == FileSystemDescription::LengthUnit::Utf16Units ? 255 : 85;
    t().write("a", "A");
    EXPECT_EQ(renameNoReplace(t().folder(), u"a", std::u16string(units, u'中')), RenameOutcome::Ok);
    t().write("b", "B");
    EXPECT_NE(renameNoReplace(t().folder(), u"b", std::u16string(units + 1, u'中')), RenameOutcome::Ok);
    EXPECT_EQ(t().read("b"), "B");
}

// Another hard link of the same file is a taken name: nothing is removed. Only a row the run record
// shows unfinished may finish the move.
TEST_P(OnEveryFileSystem, AnotherLinkOfTheSameFileIsTaken) {
    if (!description().hardLinks) GTEST_SKIP() << "no hard links";
    t().write("a", "A");
    ASSERT_EQ(::link(t().path("a").c_str(), t().path("b").c_str()), 0);
    RenameSession session;
    EXPECT_EQ(session.rename(t().folder(), u"a", u"b"), RenameOutcome::TargetExists);
    EXPECT_EQ(t().listing(), (Listing{"a=A", "b=A"}));
    EXPECT_EQ(session.finishInterrupted(t().folder(), u"a", u"b"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"b=A"}));
}

// A kill after the new name was held by an empty file, before the move: a plain rerun finds the name
// taken and touches nothing; a rerun the run record vouches for removes the empty file and moves.
TEST_P(OnEveryFileSystem, EmptyFileHoldingTheNewNameIsRemovedOnlyOnRecord) {
    t().write("a", "A");
    t().write("b", "");
    RenameSession session;
    EXPECT_EQ(session.rename(t().folder(), u"a", u"b"), RenameOutcome::TargetExists);
    EXPECT_EQ(t().listing(), (Listing{"a=A", "b="}));
    EXPECT_EQ(session.finishInterrupted(t().folder(), u"a", u"b"), RenameOutcome::Ok);
    EXPECT_EQ(t().listing(), (Listing{"b=A"}));
    t().write("c", "C");  // not empty: another file, kept
    EXPECT_EQ(session.finishInterrupted(t().folder(), u"b", u"c"), RenameOutcome::TargetExists);
    EXPECT_EQ(t().listing(), (Listing{"b=A", "c=C"}));
}

// After b -> 2, a later row B finds nothing, on a volume that folds case too, where the kernel
// still remembers the spelling B that was looked up before.
TEST_P(OnEveryFileSystem, ASpellingOfAFileRenamedAwayIsMissing) {
    t().write("b", "x");
    struct stat st;
    ::lstat(t().path("B").c_str(), &st);
    RenameSession session;
    EXPECT_EQ(session.rename(t().folder(), u"b", u"2"), RenameOutcome::Ok);
    EXPECT_EQ(session.rename(t().folder(), u"B", u"3"), RenameOutcome::SourceMissing);
    EXPECT_EQ(session.rename(t().folder(), u"B", u"2"), RenameOutcome::SourceMissing);
    EXPECT_EQ(session.rename(t().folder(), u"B", u"B"), RenameOutcome::SourceMissing);
    EXPECT_EQ(t().listing(), (Listing{"2=x"}));
}

// Another program writes the old name again right after the move: the new name holds the file, so
// the rename worked.
TEST_P(OnEveryFileSystem, OldNameWrittenAgainAfterTheMoveIsASuccess) {
    if (GetParam() == Kind::Tmpfs) GTEST_SKIP() << "one exclusive rename, nothing is checked after it";
    t().write("a", "A");
    SystemCallFaults faults;
    const std::string old = t().path("a");
    faults.before(Call::Fstatat, "b", [&] {
        struct stat st;
        if (::lstat(old.c_str(), &st) != 0) std::ofstream(old) << "again";
    });
    EXPECT_EQ(renameNoReplace(t().folder(), u"a", u"b"), RenameOutcome::Ok);
    EXPECT_EQ(t().read("b"), "A");
    EXPECT_EQ(t().read("a"), "again");
}

// Two runs move one file at once, the second between the first's link and unlink: the file ends
// under one name, and the run whose unlink found the old name gone says it failed.
TEST_P(OnEveryFileSystem, TwoRunsAtOnceLeaveOneName) {
    if (!description().hardLinks) GTEST_SKIP() << "no hard links";
    t().write("a", "A");
    SystemCallFaults faults;
    faults.fail(Call::Renameat2, "", EINVAL);  // every move through link and unlink, as on FUSE
    RenameOutcome second = RenameOutcome::Unknown;
    faults.before(
        Call::Unlinkat, "a", [&] { second = renameNoReplace(t().folder(), u"a", u"y"); }, 1);
    const RenameOutcome first = renameNoReplace(t().folder(), u"a", u"x");
    EXPECT_EQ(second, RenameOutcome::Ok);
    EXPECT_EQ(first, RenameOutcome::Unknown);
    EXPECT_EQ(t().listing(), (Listing{"y=A"}));
}

// A driver that answers yes to link or unlink without doing it: the row fails and both names stay
// as they are on disk.
TEST_P(OnEveryFileSystem, LinkOrUnlinkThatOnlySaysYesFails) {
    if (!description().hardLinks) GTEST_SKIP() << "no hard links";
    {
        SystemCallFaults faults;
        faults.fail(Call::Renameat2, "b", EINVAL);  // as a FUSE driver refuses the flag
        faults.pretend(Call::Linkat, "b");
        t().write("a", "A");
        EXPECT_EQ(renameNoReplace(t().folder(), u"a", u"b"), RenameOutcome::Unknown);
        EXPECT_EQ(t().listing(), (Listing{"a=A"}));
    }
    {
        SystemCallFaults faults;
        faults.fail(Call::Renameat2, "c", EINVAL);
        faults.pretend(Call::Unlinkat, "a");
        EXPECT_EQ(renameNoReplace(t().folder(), u"a", u"c"), RenameOutcome::Unknown);
        EXPECT_EQ(t().listing(), (Listing{"a=A", "c=A"}));
    }
}

// Another process makes and removes scratch files under the target names while the run renames
// onto them. Counted: files of the run lost, scratch files the run replaced, rows whose outcome
// says otherwise than the disk. None may be lost, replaced or misreported where an exclusive step
// exists (all but fusefat, which has none).
TEST_P(OnEveryFileSystem, ConcurrentWriterLosesNothing) {
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        t().write("f" + std::to_string(i), "file " + std::to_string(i));
        ASSERT_EQ(t().read("f" + std::to_string(i)), "file " + std::to_string(i)) << "the volume is full";
    }
    std::atomic<bool> stop = false;
    std::atomic<int> overwritten = 0;
    std::thread writer([&] {
        for (int round = 0; !stop; ++round) {
            const std::string path = t().path("g" + std::to_string(round % kFiles));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            const bool written = ::write(fd, "scratch", 7) == 7;
            ::close(fd);
            // The scratch file is removed only while it is the writer's own.
            if (written && TempFolder::readFile(path) == "scratch") {
                ::unlink(path.c_str());
            } else {
                ++overwritten;
            }
        }
    });
    std::vector<RenameOutcome> outcomes;
    {
        RenameSession session;
        for (int i = 0; i < kFiles; ++i) {
            outcomes.push_back(session.rename(t().folder(), decodeFileName("f" + std::to_string(i)),
                                              decodeFileName("g" + std::to_string(i))));
        }
    }
    stop = true;
    writer.join();
    int lost = 0, misreported = 0, renamed = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string content = "file " + std::to_string(i);
        const bool atOld = t().read("f" + std::to_string(i)) == content;
        const bool atNew = t().read("g" + std::to_string(i)) == content;
        lost += !atOld && !atNew;
        misreported += (outcomes[i] == RenameOutcome::Ok) != (atNew && !atOld);
        if (((outcomes[i] == RenameOutcome::Ok) != (atNew && !atOld) || (!atOld && !atNew)) && lost + misreported < 5)
            std::printf("row %d: outcome %d, at old %d, at new %d\n", i, static_cast<int>(outcomes[i]), atOld, atNew);
        renamed += outcomes[i] == RenameOutcome::Ok;
    }
    std::printf("%s: %d files, %d renamed, %d lost, %d scratch files replaced, %d misreported\n",
                MountedFileSystem::name(GetParam()), kFiles, renamed, lost, overwritten.load(), misreported);
    RecordProperty("lost", lost);
    RecordProperty("overwritten", overwritten.load());
    RecordProperty("misreported", misreported);
    // fusefat has no exclusive step: a writer that makes the name between the check and the move, and
    // removes it after, takes the run's file with it. The counts are shown; the guarantee is the rest's.
    if (GetParam() != Kind::Fat) {
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(misreported, 0);
        EXPECT_EQ(overwritten, 0);
    }
    EXPECT_GT(renamed, 0);
}

}  // namespace
}  // namespace quill::platform
