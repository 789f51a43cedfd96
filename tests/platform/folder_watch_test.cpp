// The folder watch on real folders: what it reports, how it gathers a burst, and its limits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/file_name_encoding.h"
#include "platform/folder_watch.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

using namespace std::chrono_literals;
using quill::testing::nativePath;
using quill::testing::TempFolder;

// Counts the watch's calls and lets the test wait for the next one.
class Calls {
public:
    // The returned function keeps a pointer to this object, so a Calls must outlive the watch that
    // holds it. The tests declare it before the FolderWatch, which is therefore destroyed first.
    FolderWatch::Notify notify() {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }
    // True once more than `seen` calls came; a generous bound, since CI machines may be loaded.
    bool waitPast(int seen) {
        std::unique_lock lock(m_mutex);
        // The condition looks at the count and not at the wake-up, so a call that came before the
        // wait began is still noticed. After 20 seconds without one the result is false.
        return m_changed.wait_for(lock, 20s, [&] { return m_count > seen; });
    }
    int count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(FolderWatch, EveryKindOfChangeInAWatchedFolderIsReported) {
    TempFolder dir;
    ASSERT_TRUE(dir.valid());
    dir.makeFolder("sub");
    dir.write("a.txt", "1");
    Calls calls;
    FolderWatch watch(calls.notify(), 10ms);
    // The second spelling (with its separator) names the same folder.
    ASSERT_EQ(watch.watch({dir.folder(), decodeFileName(dir.path()), dir.folder("sub")}),
              FolderWatch::Outcome::Watching);

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The rows run in order and build on each other: b.txt is created, then renamed to c.txt,
    // which is then deleted. Moving a row breaks those after it.
    const Change changes[] = {
        {"created", [&] { dir.write("b.txt", ""); }},
        {"renamed", [&] { std::filesystem::rename(nativePath(dir.path("b.txt")), nativePath(dir.path("c.txt"))); }},
        {"deleted", [&] { std::filesystem::remove(nativePath(dir.path("c.txt"))); }},
        {"made read-only",
         [&] {
             // Taking away the owner's write permission changes neither name nor content, so this
             // row covers a change of attributes alone.
             std::filesystem::permissions(nativePath(dir.path("a.txt")), std::filesystem::perms::owner_write,
                                          std::filesystem::perm_options::remove);
         }},
        {"folder created", [&] { dir.makeFolder("new"); }},
        {"created in a second folder", [&] { dir.write("sub/x.txt", ""); }},
    };
    for (const Change& change : changes) {
        // The count is read before the change is made. Read afterwards, it could already include
        // the call for this change, and the wait would then run out.
        const int seen = calls.count();
        change.make();
        EXPECT_TRUE(calls.waitPast(seen)) << change.name;
    }
}

// The watch gathers changes over 200 ms here, against 10 ms in the other tests, so that many files
// fall into one call.
TEST(FolderWatch, ABurstOfChangesIsReportedAFewTimesNotOncePerChange) {
    TempFolder dir;
    ASSERT_TRUE(dir.valid());
    Calls calls;
    FolderWatch watch(calls.notify(), 200ms);
    ASSERT_EQ(watch.watch({dir.folder()}), FolderWatch::Outcome::Watching);
    constexpr int kFiles = 500;
    for (int i = 0; i < kFiles; ++i) dir.write(std::to_string(i) + ".txt", "");
    ASSERT_TRUE(calls.waitPast(0));
    // With 500 files the limit is 50 calls. One call per file would go far beyond it.
    EXPECT_LT(calls.count(), kFiles / 10);
}

TEST(FolderWatch, AThousandFoldersAreWatchedAndMoreThanTheBudgetNone) {
    TempFolder dir;
    ASSERT_TRUE(dir.valid());
    Calls calls;
    FolderWatch watch(calls.notify(), 10ms);
    std::vector<std::u16string> folders;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = std::to_string(i) + "d";
        dir.makeFolder(name);
        folders.push_back(dir.folder(name));
    }
    folders.push_back(dir.folder("missing"));  // cannot be watched, and is no reason to watch nothing
    // The list holds the 1000 folders made above plus the missing one, 1001 in all, and a smaller
    // budget would turn the next check into TooMany.
    ASSERT_GE(FolderWatch::folderBudget(), 1001u) << "the user's inotify watches are nearly used up";
    ASSERT_EQ(watch.watch(folders), FolderWatch::Outcome::Watching);
    // Writing into the last folder made shows that the watch got to the far end of the long list.
    dir.write("999d/x", "");
    EXPECT_TRUE(calls.waitPast(0));

    std::vector<std::u16string> tooMany(FolderWatch::folderBudget() + 1, dir.folder("0d"));
    // Each name gets its own index, so the list stays one above the budget even if repeated names
    // are counted once.
    for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i] += decodeFileName(std::to_string(i));
    EXPECT_EQ(watch.watch(tooMany), FolderWatch::Outcome::TooMany);
    // A refused list does not leave the watch unusable: it still accepts a new one, and an empty
    // list counts as watched.
    EXPECT_EQ(watch.watch({}), FolderWatch::Outcome::Watching);
}

}  // namespace
}  // namespace quill::platform
