// What the platform layer answers where the system says "permission denied": run as the user nobody,
// since root passes every permission check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "platform/folder_listing.h"
#include "platform/folder_snapshot.h"
#include "platform/rename.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace quill::platform {
namespace {

using quill::testing::runsAsRoot;
using quill::testing::shareWithNobody;
using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

// Folders whose mode keeps out the unprivileged user, each made by that user itself.
struct Refusal {
    const char* what;
    mode_t mode;                      // of the folder "f", which holds the file "a" and the file "b"
    RenameOutcome free, taken, gone;  // renaming a to a free name, a to b, a missing name
    FolderSnapshot::State state;
};
const Refusal kRefusals[] = {
    {"no write permission (r-x)", 0555, RenameOutcome::Unknown, RenameOutcome::TargetExists,
     RenameOutcome::SourceMissing, FolderSnapshot::State::Listed},
    {"search only (--x): renames the entries it names, lists nothing", 0311, RenameOutcome::Ok,
     RenameOutcome::TargetExists, RenameOutcome::SourceMissing, FolderSnapshot::State::Unlisted},
    {"no permission at all: not even searched, so no rename in it can be foreseen to work", 0000,
     RenameOutcome::Unknown, RenameOutcome::Unknown, RenameOutcome::Unknown, FolderSnapshot::State::Unreachable},
};

TEST(Permissions, RenamesInAFolderTheUserMayNotChange) {
    QUILL_RUN_UNPRIVILEGED([] {
        for (const Refusal& r : kRefusals) {
            for (const bool session : {false, true}) {
                SCOPED_TRACE(std::string(r.what) + (session ? ", through a session" : ""));
                TempFolder t;
                ASSERT_TRUE(t.valid());
                t.makeFolder("f");
                t.write("f/a", "A");
                t.write("f/b", "B");
                ASSERT_EQ(::chmod(t.path("f").c_str(), r.mode), 0);
                RenameSession renames;
                const auto rename = [&](std::u16string_view from, std::u16string_view to) {
                    return session ? renames.rename(t.folder("f"), from, to) : renameNoReplace(t.folder("f"), from, to);
                };
                EXPECT_EQ(rename(u"a", u"b"), r.taken);
                EXPECT_EQ(rename(u"gone", u"c"), r.gone);
                EXPECT_EQ(rename(u"a", u"c"), r.free);
                ::chmod(t.path("f").c_str(), 0700);
                EXPECT_EQ(t.listing("f"),
                          r.free == RenameOutcome::Ok ? (Listing{"b=B", "c=A"}) : (Listing{"a=A", "b=B"}));
            }
        }
    });
}

TEST(Permissions, FoldersThatCannotBeListed) {
    QUILL_RUN_UNPRIVILEGED([] {
        for (const Refusal& r : kRefusals) {
            SCOPED_TRACE(r.what);
            TempFolder t;
            ASSERT_TRUE(t.valid());
            t.makeFolder("f");
            t.write("f/a", "A");
            ASSERT_EQ(::chmod(t.path("f").c_str(), r.mode), 0);
            const std::optional<std::vector<FolderEntry>> entries = listFolder(t.folder("f"));
            const FolderSnapshot snapshot = readFolder(t.folder("f"));
            EXPECT_EQ(snapshot.state, r.state);
            if (r.state == FolderSnapshot::State::Listed) {
                ASSERT_TRUE(entries.has_value());
                ASSERT_EQ(entries->size(), 1u);
                EXPECT_EQ(snapshot.entryCount(), 1u);
                EXPECT_FALSE(snapshot.writable) << "the prediction tells a refused rename from this";
            } else {
                EXPECT_FALSE(entries.has_value()) << "a folder that cannot be read is not an empty folder";
            }
        }
        // Below a folder that cannot be searched nothing can be reached, not even to tell it is there.
        TempFolder t;
        t.makeFolder("closed");
        t.makeFolder("closed/f");
        ASSERT_EQ(::chmod(t.path("closed").c_str(), 0600), 0);
        EXPECT_FALSE(listFolder(t.folder("closed/f")).has_value());
        EXPECT_EQ(readFolder(t.folder("closed/f")).state, FolderSnapshot::State::Unreachable);
        EXPECT_EQ(renameNoReplace(t.folder("closed/f"), u"a", u"b"), RenameOutcome::Unknown);
    });
}

// A file root owns: the unprivileged user may write its content (0666) but change neither its mode
// nor, where it is 0644, its attributes.
TEST(Permissions, AttributeWritesTheOwnerAloneMayMakeAreReportedAsFailed) {
    if (!runsAsRoot()) GTEST_SKIP() << "needs root to make files that the unprivileged user does not own";
    TempFolder t;
    ASSERT_TRUE(t.valid());
    shareWithNobody(t.path());
    t.write("probe", "");
    if (::setxattr(t.path("probe").c_str(), "user.DOSATTRIB", "0x0", 3, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user.* attributes";
    const struct {
        const char* what;
        mode_t mode;
        uint32_t word;
    } cases[] = {
        {"read-only set: a mode change", 0666, kAttributeReadOnly},
        {"hidden set: an attribute on a file it may not write", 0644, kAttributeHidden},
        {"read-only cleared on a file it may not write", 0444, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"mine", "theirs"}) {
            t.write(name, "x");
            ASSERT_EQ(::chmod(t.path(name).c_str(), c.mode), 0);
        }
        // Root writes the same word: the refusal below is the permission's alone.
        ASSERT_TRUE(writeAttributes(decodeFileName(t.path("mine")), c.word));
        const std::optional<uint32_t> before = readAttributes(decodeFileName(t.path("theirs")));
        ASSERT_TRUE(before.has_value());
        ASSERT_NE(*before, c.word);
        QUILL_RUN_UNPRIVILEGED([&] {
            EXPECT_FALSE(writeAttributes(decodeFileName(t.path("theirs")), c.word));
            AttributeEditor editor;
            EXPECT_FALSE(editor.write(t.folder(), u"theirs", c.word));
            EXPECT_FALSE(editor.change(t.folder(), u"theirs", c.word, ~c.word & kAttributeReadOnly));
            EXPECT_EQ(readAttributes(decodeFileName(t.path("theirs"))), before);
        });
        EXPECT_EQ(readAttributes(decodeFileName(t.path("theirs"))), before);
    }
}

}  // namespace
}  // namespace quill::platform
