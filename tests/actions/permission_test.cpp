// The rename run, its prediction and the attribute command where the system refuses: folders the user
// may not change (run as the user nobody, since root passes every permission check) and a read-only
// mount. The prediction must give what the run then gives, or no mark where it cannot know.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace quill {

static void PrintTo(Status status, std::ostream* out) {
    *out << platform::encodeFileName(statusText(status)).value_or("?");
}

namespace {

using quill::testing::runsAsRoot;
using quill::testing::shareWithNobody;
using quill::testing::TempFolder;
using Listing = std::vector<std::string>;
using Statuses = std::vector<Status>;
constexpr Status kOk = Status::Processed, kGone = Status::SourceMissing, kTaken = Status::TargetExists,
                 kBad = Status::InvalidName, kFail = Status::UnknownError;

struct Rename {
    std::u16string oldName, newName;
};

// Rows in one folder, in run order: a missing source, a taken target, an unchanged name, a free target,
// and a name no file may have.
const std::vector<Rename> kRows = {{u"gone", u"x"}, {u"a", u"b"}, {u"a", u"a"}, {u"a", u"c"}, {u"b", u"s/t"}};

FileList listIn(const std::u16string& folder, const std::vector<Rename>& rows) {
    FileList list;
    for (const Rename& r : rows) {
        list.appendRow(r.oldName, folder);
        list.setNewName(list.rowCount() - 1, r.newName);
    }
    return list;
}

Statuses statuses(const FileList& list) {
    Statuses out;
    for (size_t row = 0; row < list.rowCount(); ++row) out.push_back(list.status(row));
    return out;
}

// Predicts and runs the rows in `folder`: the prediction gives `predicted` and changes nothing, the run
// gives `ran`.
void expectOutcomes(const std::u16string& folder, const std::vector<Rename>& rows, const Statuses& predicted,
                    const Statuses& ran) {
    FileList list = listIn(folder, rows);
    EXPECT_EQ(predictOutcomes(list), predicted) << "prediction";
    ASSERT_TRUE(runRename(list).has_value());
    EXPECT_EQ(statuses(list), ran) << "run";
}

TEST(PermissionRefused, ThePredictionIsTheRunOrNoMark) {
    QUILL_RUN_UNPRIVILEGED([] {
        const struct {
            const char* what;
            mode_t mode;  // of the folder holding a and b
            Statuses predicted, ran;
            Listing after;
        } cases[] = {
            {"no write permission: only the free target fails",
             0555,
             {kGone, kTaken, kOk, kFail, kBad},
             {kGone, kTaken, kOk, kFail, kBad},
             {"a=A", "b=B"}},
            {"search only: the folder cannot be listed, so it is foreseen name by name",
             0311,
             {kGone, kTaken, kOk, kOk, kBad},
             {kGone, kTaken, kOk, kOk, kBad},
             {"b=B", "c=A"}},
            {"no permission at all: every rename is refused",
             0000,
             {kFail, kFail, kFail, kFail, kBad},
             {kFail, kFail, kFail, kFail, kBad},
             {"a=A", "b=B"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TempFolder t;
            ASSERT_TRUE(t.valid());
            t.makeFolder("f");
            t.write("f/a", "A");
            t.write("f/b", "B");
            ASSERT_EQ(::chmod(t.path("f").c_str(), c.mode), 0);
            expectOutcomes(t.folder("f"), kRows, c.predicted, c.ran);
            ::chmod(t.path("f").c_str(), 0700);
            EXPECT_EQ(t.listing("f"), c.after);
        }
    });
}

// A sticky folder open to all (as /tmp is): the user may move only the entries it owns; another user's
// file is refused by the run, so the prediction must foresee the refusal.
TEST(PermissionRefused, InAStickyFolderOnlyTheUsersOwnEntriesMove) {
    if (!runsAsRoot()) GTEST_SKIP() << "needs root to make files that the unprivileged user does not own";
    TempFolder t;
    ASSERT_TRUE(t.valid());
    shareWithNobody(t.path());
    t.makeFolder("tmp");
    ASSERT_EQ(::chmod(t.path("tmp").c_str(), 01777), 0);
    t.write("tmp/theirs", "T");
    QUILL_RUN_UNPRIVILEGED([&] {
        t.write("tmp/mine", "M");
        // The user's own file moves on along a chain: a row that names it by a name it only takes in
        // the run moves it too.
        const Statuses expected{kFail, kOk, kTaken, kOk};
        expectOutcomes(t.folder("tmp"), {{u"theirs", u"t2"}, {u"mine", u"m2"}, {u"theirs", u"m2"}, {u"m2", u"m3"}},
                       expected, expected);
        EXPECT_EQ(t.listing("tmp"), (Listing{"m3=M", "theirs=T"}));
    });
}

// A read-only bind mount of a folder: every rename is refused before the kernel looks at the names,
// so a missing source fails as a free target does. Needs the right to mount (CI runs as root).
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& source) : m_point(m_folder.path("ro")) {
        ::mkdir(m_point.c_str(), 0755);
        if (::mount(source.c_str(), m_point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_skipReason = std::string("cannot bind-mount a folder here (") + std::strerror(errno) + ")";
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_skipReason = std::string("cannot make the bind mount read-only (") + std::strerror(errno) + ")";
    }
    ~ReadOnlyMount() {
        if (m_mounted) ::umount2(m_point.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    const std::string& skipReason() const { return m_skipReason; }
    std::u16string folder() const { return platform::decodeFileName(m_point + "/"); }

private:
    TempFolder m_folder;
    std::string m_point;
    std::string m_skipReason;
    bool m_mounted = false;
};

TEST(PermissionRefused, OnAReadOnlyMountThePredictionIsTheRun) {
    TempFolder source;
    ASSERT_TRUE(source.valid());
    for (const char* name : {"a", "b", "A.TXT"}) source.write(name, name);
    source.makeFolder("d");
    ReadOnlyMount mount(source.path());
    if (!mount.skipReason().empty()) GTEST_SKIP() << mount.skipReason();
    std::vector<Rename> rows = kRows;
    rows.push_back({u"A.TXT", u"a.txt"});  // a change of case alone
    rows.push_back({u"d", u"e"});          // a folder
    rows.push_back({u"", u"x"});           // an old name that names no entry
    const Statuses expected{kFail, kFail, kOk, kFail, kBad, kFail, kFail, kGone};
    expectOutcomes(mount.folder(), rows, expected, expected);
    EXPECT_EQ(source.listing(), (Listing{"A.TXT=A.TXT", "a=a", "b=b", "d/"}));
}

// Root's files in a folder the user may not write: setting read-only is a mode change only the
// owner may make; each refused row is counted and named, the user's own file is changed.
TEST(PermissionRefused, AttributeCommandCountsTheFilesItMayNotChange) {
    if (!runsAsRoot()) GTEST_SKIP() << "needs root to make files that the unprivileged user does not own";
    TempFolder t;
    ASSERT_TRUE(t.valid());
    shareWithNobody(t.path());
    t.makeFolder("mine");
    ASSERT_EQ(::chmod(t.path("mine").c_str(), 0777), 0);
    t.write("theirs", "x");
    ::chmod(t.path("theirs").c_str(), 0666);
    QUILL_RUN_UNPRIVILEGED([&] {
        t.write("mine/own", "y");
        FileList list;
        list.appendRow(u"theirs", t.folder());
        list.appendRow(u"own", t.folder("mine"));
        list.appendRow(u"missing", t.folder());
        const AttributeResult result =
            runAttributeCommand(list, {0, 1, 2}, platform::kAttributeReadOnly, AttributeChange::Set);
        EXPECT_TRUE(result.ran);
        EXPECT_EQ(result.succeeded, 1u);
        EXPECT_EQ(result.failedPaths, (std::vector<std::u16string>{list.fullPath(0), list.fullPath(2)}));
        EXPECT_EQ(platform::readAttributes(list.fullPath(0)), 0u);
        EXPECT_EQ(platform::readAttributes(list.fullPath(1)), platform::kAttributeReadOnly);
    });
}

}  // namespace
}  // namespace quill
