// The attribute editor's folders: each held as the rename run holds it, and the folder's list of
// hidden names kept as file managers read it.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "platform/posix/attributes_seam.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_attributes.h"

namespace quill::platform {
namespace {

using quill::testing::TempFolder;

constexpr uint32_t kRO = kAttributeReadOnly, kH = kAttributeHidden, kS = kAttributeSystem, kA = kAttributeArchive;

mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string dosAttribOf(const std::string& path) {
    char value[256];
    const ssize_t n = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<size_t>(n));
}

// At the n-th file the editor opens, `folder` is moved aside and a link to `outside` takes its name:
// what another process can do at any moment, held here at an exact step.
struct FolderSwap {
    std::string folder;
    std::string outside;
    int at = 1;
    int opened = 0;
};
FolderSwap* g_swap = nullptr;
void swapFolderAtStep() {
    if (++g_swap->opened != g_swap->at) return;
    ASSERT_EQ(::rename(g_swap->folder.c_str(), (g_swap->folder + ".moved").c_str()), 0);
    ASSERT_EQ(::symlink(g_swap->outside.c_str(), g_swap->folder.c_str()), 0);
}

class SwapHook {
public:
    explicit SwapHook(FolderSwap& swap) {
        g_swap = &swap;
        posix::setAttributeFileOpenedHookForTesting(&swapFolderAtStep);
    }
    ~SwapHook() {
        posix::setAttributeFileOpenedHookForTesting(nullptr);
        g_swap = nullptr;
    }
};

class AttributeFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.valid());
        if (const std::string missing = quill::testing::userAttributesMissing(t); !missing.empty())
            GTEST_SKIP() << missing;
    }
    // A folder of files n0 ... n{count-1}, each 0644.
    void makeFolderOfFiles(const std::string& name, int count) const {
        t.makeFolder(name);
        for (int i = 0; i < count; ++i) {
            const std::string file = name + "/n" + std::to_string(i);
            t.write(file, "x");
            ::chmod(t.path(file).c_str(), 0644);
        }
    }
    std::u16string folder(const std::string& name) const { return t.folder(name); }
    std::string hiddenList(const std::string& folderName = {}) const {
        return t.read(folderName.empty() ? ".hidden" : folderName + "/.hidden").value_or("<none>");
    }
    TempFolder t;
};

// Rows alternating between two folders: each folder is opened once, so a link put in place of one
// after its first file leads nowhere; the files changed are the listed ones, under the folder's new name.
TEST_F(AttributeFolders, AFolderSwappedForALinkMidCommandRedirectsNothing) {
    makeFolderOfFiles("a", 5);
    makeFolderOfFiles("b", 5);
    makeFolderOfFiles("outside", 5);
    for (const uint32_t bit : {kRO, kH}) {
        SCOPED_TRACE(bit);
        FolderSwap swap{t.path("a"), t.path("outside"), 1};
        {
            const SwapHook hook(swap);
            AttributeEditor editor;
            for (int i = 0; i < 5; ++i) {
                const std::u16string name = u"n" + decodeFileName(std::to_string(i));
                EXPECT_TRUE(editor.change(folder("a"), name, bit, 0, size_t(i)));
                EXPECT_TRUE(editor.change(folder("b"), name, bit, 0, size_t(i)));
            }
            EXPECT_TRUE(editor.finish().empty());
        }
        for (int i = 0; i < 5; ++i) {
            const std::string n = "/n" + std::to_string(i);
            EXPECT_EQ(modeOf(t.path("outside") + n), 0644u) << n;
            EXPECT_EQ(dosAttribOf(t.path("outside") + n), "<none>") << n;
            EXPECT_EQ(readAttributes(decodeFileName(t.path("a.moved") + n)), bit) << n;
            EXPECT_EQ(readAttributes(decodeFileName(t.path("b") + n)), bit) << n;
        }
        EXPECT_EQ(hiddenList("outside"), "<none>");
        // Back as they were for the second round.
        for (const char* f : {"a.moved", "b"}) {
            AttributeEditor editor;
            for (int i = 0; i < 5; ++i) editor.change(folder(f), u"n" + decodeFileName(std::to_string(i)), 0, bit);
            editor.finish();
        }
        ASSERT_EQ(::unlink(t.path("a").c_str()), 0);
        ASSERT_EQ(::rename(t.path("a.moved").c_str(), t.path("a").c_str()), 0);
    }
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Files' descriptors are closed in batches: over more files than a batch holds, from two folders in
// turn, every file is changed and none of their descriptors outlives the command, whether it ends by
// finish() or by the editor going away.
TEST_F(AttributeFolders, NoDescriptorOutlivesACommand) {
    constexpr int kFiles = 300;
    makeFolderOfFiles("a", kFiles);
    makeFolderOfFiles("b", kFiles);
    const size_t before = openDescriptors();
    for (const bool finish : {true, false}) {
        for (const uint32_t bit : {kRO, kH}) {
            SCOPED_TRACE(std::to_string(bit) + (finish ? " finished" : " dropped"));
            {
                AttributeEditor editor;
                for (int i = 0; i < kFiles; ++i) {
                    const std::u16string name = u"n" + decodeFileName(std::to_string(i));
                    ASSERT_TRUE(editor.change(folder("a"), name, bit, 0, size_t(i)));
                    ASSERT_TRUE(editor.change(folder("b"), name, 0, bit, size_t(i)));
                }
                if (finish) {
                    EXPECT_TRUE(editor.finish().empty());
                    EXPECT_EQ(openDescriptors(), before);
                }
            }
            EXPECT_EQ(openDescriptors(), before);
            for (int i = 0; i < kFiles; i += 37) {
                const std::string n = "/n" + std::to_string(i);
                EXPECT_EQ(readAttributes(decodeFileName(t.path("a") + n)), bit) << n;
                EXPECT_EQ(readAttributes(decodeFileName(t.path("b") + n)), 0u) << n;
            }
            AttributeEditor undo;
            for (int i = 0; i < kFiles; ++i) undo.change(folder("a"), u"n" + decodeFileName(std::to_string(i)), 0, bit);
        }
    }
}

// More folders than stay open: a cell opened again must lead to the folder it led to first, or its
// row fails and nothing outside the list changes.
TEST_F(AttributeFolders, AFolderOpenedAgainMustBeTheSameFolder) {
    constexpr int kFolders = 70;  // beyond the bound on open folders
    for (int i = 0; i < kFolders; ++i) makeFolderOfFiles("d" + std::to_string(i), 1);
    makeFolderOfFiles("outside", 1);
    FolderSwap swap{t.path("d0"), t.path("outside"), kFolders};
    const SwapHook hook(swap);
    AttributeEditor editor;
    for (int i = 0; i < kFolders; ++i) EXPECT_TRUE(editor.change(folder("d" + std::to_string(i)), u"n0", kRO, 0));
    EXPECT_FALSE(editor.change(folder("d0"), u"n0", 0, kRO));
    EXPECT_EQ(editor.read(folder("d0"), u"n0"), std::nullopt);
    EXPECT_TRUE(editor.finish().empty());
    EXPECT_EQ(modeOf(t.path("outside/n0")), 0644u);
    EXPECT_EQ(modeOf(t.path("d0.moved/n0")), 0444u);
}

// Hidden as file managers show it: the folder's .hidden lists the name, one per line, written once
// per folder when the editor finishes; the file keeps its name.
TEST_F(AttributeFolders, HiddenListsAndUnlistsTheNameInTheFoldersList) {
    const struct {
        const char* what;
        std::optional<std::string> before;                  // the list as it was, nullopt for none
        std::vector<std::pair<std::string, bool>> changes;  // name, hidden
        std::string after;
    } cases[] = {
        {"a list made", std::nullopt, {{"a", true}, {"b c", true}}, "a\nb c\n"},
        {"others' lines kept", std::string("keep\n#x\n\n"), {{"a", true}}, "keep\n#x\n\na\n"},
        {"a last line without its end", std::string("keep"), {{"a", true}}, "keep\na\n"},
        {"listed once", std::string("a\n"), {{"a", true}}, "a\n"},
        {"unlisted, every line of it", std::string("a\nkeep\na\n"), {{"a", false}}, "keep\n"},
        {"a name only like it stays", std::string("a \n a\nab\n"), {{"a", false}}, "a \n a\nab\n"},
        {"nothing to unlist, nothing made", std::nullopt, {{"a", false}}, "<none>"},
        {"both ways at once", std::string("a\n"), {{"a", false}, {"b", true}}, "b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto cell = decodeFileName(dir.path() + "/");
        for (const auto& [name, hidden] : c.changes) dir.write(name, "x");
        if (c.before) dir.write(".hidden", *c.before);
        AttributeEditor editor;
        size_t row = 0;
        for (const auto& [name, hidden] : c.changes) {
            EXPECT_TRUE(editor.change(cell, decodeFileName(name), hidden ? kH : 0, hidden ? 0 : kH, row++));
        }
        // Nothing is written before the command ends.
        EXPECT_EQ(dir.read(".hidden").value_or("<none>"), c.before.value_or("<none>"));
        EXPECT_TRUE(editor.finish().empty());
        EXPECT_EQ(dir.read(".hidden").value_or("<none>"), c.after);
        for (const auto& [name, hidden] : c.changes) {
            EXPECT_EQ(dir.read(name), "x") << name;  // never renamed for it
            EXPECT_EQ(readAttributes(decodeFileName(dir.path(name))), hidden ? kH : 0u) << name;
        }
        std::vector<std::string> expected;
        if (c.after != "<none>") expected.push_back(".hidden=" + c.after);
        for (const auto& [name, hidden] : c.changes) expected.push_back(name + "=x");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.listing(), expected);  // no temporary file left
    }
}

// A name changed more than once in one command (a list may hold a file twice): its last change
// decides its line, however the changes are ordered among the names.
TEST_F(AttributeFolders, TheLastChangeOfANameDecidesItsLine) {
    const struct {
        std::optional<std::string> before;
        std::vector<std::pair<std::string, bool>> changes;  // name, hidden
        std::string after;
    } cases[] = {
        {std::string("a\nkeep\nb\n"), {{"a", false}, {"b", true}, {"a", true}, {"b", false}}, "a\nkeep\n"},
        {std::nullopt, {{"x", true}, {"y", true}, {"x", false}}, "y\n"},
        {std::nullopt, {{"x", true}, {"x", false}, {"x", true}}, "x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        TempFolder dir;
        const auto cell = decodeFileName(dir.path() + "/");
        std::map<std::string, bool> last;
        for (const auto& [name, hidden] : c.changes) {
            dir.write(name, "x");
            last[name] = hidden;
        }
        if (c.before) dir.write(".hidden", *c.before);
        AttributeEditor editor;
        size_t row = 0;
        for (const auto& [name, hidden] : c.changes) {
            EXPECT_TRUE(editor.change(cell, decodeFileName(name), hidden ? kH : 0, hidden ? 0 : kH, row++));
        }
        EXPECT_TRUE(editor.finish().empty());
        EXPECT_EQ(dir.read(".hidden").value_or("<none>"), c.after);
        for (const auto& [name, hidden] : last) {
            EXPECT_EQ(readAttributes(decodeFileName(dir.path(name))), hidden ? kH : 0u) << name;
        }
    }
}

// A list longer than the lines looked up at once: every line keeps its place and its end.
TEST_F(AttributeFolders, ALongListKeepsItsOtherLinesInOrder) {
    TempFolder dir;
    const auto cell = decodeFileName(dir.path() + "/");
    std::string before, after;
    std::vector<std::string> unlisted;
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "n" + std::to_string(i);
        before += name + "\n";
        if (i % 7 == 3) {
            unlisted.push_back(name);
        } else {
            after += name + "\n";
        }
    }
    before += "last line without its end";
    after += "last line without its end\nadded\n";
    dir.write(".hidden", before);
    AttributeEditor editor;
    size_t row = 0;
    for (const std::string& name : unlisted) {
        dir.write(name, "x");
        ASSERT_TRUE(editor.change(cell, decodeFileName(name), 0, kH, row++));
    }
    dir.write("added", "x");
    ASSERT_TRUE(editor.change(cell, u"added", kH, 0, row++));
    EXPECT_TRUE(editor.finish().empty());
    EXPECT_EQ(dir.read(".hidden"), after);
}

TEST_F(AttributeFolders, ReadingCountsEitherAsHidden) {
    t.write("listed", "");
    t.write("stored", "");
    t.write("neither", "");
    t.write(".hidden", "listed\n");
    ASSERT_EQ(::setxattr(t.path("stored").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    EXPECT_EQ(readAttributes(decodeFileName(t.path("listed"))), kH);
    EXPECT_EQ(readAttributes(decodeFileName(t.path("stored"))), kH | kA);
    EXPECT_EQ(readAttributes(decodeFileName(t.path("neither"))), 0u);

    // A change of another bit leaves both as they are.
    ASSERT_TRUE(writeAttributes(decodeFileName(t.path("listed")), kH | kA));
    EXPECT_EQ(hiddenList(), "listed\n");
    EXPECT_EQ(dosAttribOf(t.path("listed")), "0x22");
    ASSERT_TRUE(writeAttributes(decodeFileName(t.path("listed")), 0));
    EXPECT_EQ(hiddenList(), "");
    EXPECT_EQ(readAttributes(decodeFileName(t.path("listed"))), 0u);
}

TEST_F(AttributeFolders, TheListKeepsItsModeAndIsNeverFollowed) {
    t.write("a", "");
    t.write(".hidden", "x\n");
    ::chmod(t.path(".hidden").c_str(), 0600);
    ASSERT_TRUE(writeAttributes(decodeFileName(t.path("a")), kH));
    EXPECT_EQ(hiddenList(), "x\na\n");
    EXPECT_EQ(modeOf(t.path(".hidden")), 0600u);

    // A link named .hidden: the change fails and neither the link nor its target changes.
    TempFolder elsewhere;
    elsewhere.write("target", "secret\n");
    TempFolder dir;
    dir.write("a", "");
    dir.write("b\nc", "");
    ASSERT_EQ(::symlink(elsewhere.path("target").c_str(), dir.path(".hidden").c_str()), 0);
    AttributeEditor editor;
    EXPECT_TRUE(editor.change(dir.folder(), u"a", kH, 0, 7));
    EXPECT_EQ(editor.read(dir.folder(), u"a"), kH);
    EXPECT_EQ(editor.finish(), std::vector<size_t>{7});
    EXPECT_EQ(elsewhere.read("target"), "secret\n");
    char link[256] = {};
    EXPECT_GT(::readlink(dir.path(".hidden").c_str(), link, sizeof link - 1), 0);
    EXPECT_EQ(std::string(link), elsewhere.path("target"));

    // A name that cannot stand on a line of its own cannot be listed: its row fails.
    ::unlink(dir.path(".hidden").c_str());
    EXPECT_TRUE(editor.change(dir.folder(), u"b\nc", kH, 0, 3));
    EXPECT_EQ(editor.finish(), std::vector<size_t>{3});
    EXPECT_FALSE(dir.exists(".hidden"));
}

// user.DOSATTRIB in the forms Samba and Wine store: with and without a closing NUL, hex digits in
// either case. Each is read, and a change of one bit rewrites it with every other bit kept.
TEST_F(AttributeFolders, EveryStoredFormIsReadAndRewritten) {
    const struct {
        const char* what;
        std::string stored;
        uint32_t read;
        std::string afterSettingHidden;
        std::string afterClearingArchive;
    } cases[] = {
        {"digits only", "0x20", kA, "0x22", "0x0"},
        {"digits only, NUL", std::string("0x20\0", 5), kA, "0x22", "0x0"},
        {"lower case", "0x2c", kA | 0x8 | kS, "0x2e", "0xc"},
        {"upper case digits", "0x2C", kA | 0x8 | kS, "0x2e", "0xc"},
        {"upper case X and digits", "0X2C", kA | 0x8 | kS, "0x2e", "0xc"},
        {"lower case, NUL", std::string("0x2c\0", 5), kA | 0x8 | kS, "0x2e", "0xc"},
        {"upper case, NUL", std::string("0X2C\0", 5), kA | 0x8 | kS, "0x2e", "0xc"},
        {"leading zeros", "0x00000022", kA | kH, "<unchanged>", "0x2"},
        {"Samba's bits beyond ours", "0x1020", kA | 0x1000, "0x1022", "0x1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool setHidden : {true, false}) {
            t.write("f", "x");
            ::chmod(t.path("f").c_str(), 0644);
            ASSERT_EQ(::setxattr(t.path("f").c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0), 0);
            const std::u16string f = decodeFileName(t.path("f"));
            EXPECT_EQ(readAttributes(f), c.read);
            AttributeEditor editor;
            EXPECT_TRUE(setHidden ? editor.change(t.folder(), u"f", kH, 0) : editor.change(t.folder(), u"f", 0, kA));
            EXPECT_TRUE(editor.finish().empty());
            const std::string& expected = setHidden ? c.afterSettingHidden : c.afterClearingArchive;
            EXPECT_EQ(dosAttribOf(t.path("f")), expected == "<unchanged>" ? c.stored : expected) << setHidden;
            EXPECT_EQ(readAttributes(f), setHidden ? c.read | kH : c.read & ~kA);
            EXPECT_EQ(modeOf(t.path("f")), 0644u);
            ::unlink(t.path("f").c_str());
            ::unlink(t.path(".hidden").c_str());
        }
    }
}

// Each command changes only its own bit: read-only is the mode alone and leaves a stored text as it
// is; hidden, system and archive change the text as it stands, its read-only bit included.
TEST_F(AttributeFolders, ACommandLeavesWhatItDoesNotName) {
    const struct {
        const char* what;
        std::string stored;
        mode_t mode;
        uint32_t set, clear;
        std::string after;
        mode_t modeAfter;
    } cases[] = {
        {"read-only set", "0x22", 0644, kRO, 0, "0x22", 0444},
        {"read-only cleared", "0x23", 0444, 0, kRO, "0x23", 0644},
        {"hidden set, the text's read-only bit carried", "0x21", 0644, kH, 0, "0x23", 0644},
        {"archive cleared on a read-only file", "0x20", 0444, 0, kA, "0x0", 0444},
        {"hidden set on a group-writable read-only file", "0x0", 0464, kH, 0, "0x2", 0464},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.write("f", "x");
        ::chmod(t.path("f").c_str(), c.mode);
        ASSERT_EQ(::setxattr(t.path("f").c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0), 0);
        AttributeEditor editor;
        EXPECT_TRUE(editor.change(t.folder(), u"f", c.set, c.clear));
        EXPECT_TRUE(editor.finish().empty());
        EXPECT_EQ(dosAttribOf(t.path("f")), c.after);
        EXPECT_EQ(modeOf(t.path("f")), c.modeAfter);
        ::chmod(t.path("f").c_str(), 0644);
        ::unlink(t.path("f").c_str());
        ::unlink(t.path(".hidden").c_str());
    }
}

// Runs `work` in a child that has dropped to the user nobody; its exit status.
int asNobody(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What an ordinary user may not change is reported as failed, and stays as it was on the disk.
TEST_F(AttributeFolders, AChangeRefusedToAnOrdinaryUserFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the user nobody";
    ::chmod(t.path().c_str(), 0755);
    t.write("roots", "x");
    ::chmod(t.path("roots").c_str(), 0644);
    t.write("theirs", "x");
    ASSERT_EQ(::chown(t.path("theirs").c_str(), 65534, 65534), 0);
    ::chmod(t.path("theirs").c_str(), 0644);
    const std::u16string cell = t.folder();

    // Another user's file: neither its mode nor its attribute may be written.
    EXPECT_EQ(asNobody([&] {
                  AttributeEditor editor;
                  return !editor.change(cell, u"roots", kRO, 0) && !editor.change(cell, u"roots", kH, 0) &&
                         editor.finish().empty();
              }),
              0);
    EXPECT_EQ(modeOf(t.path("roots")), 0644u);
    EXPECT_EQ(dosAttribOf(t.path("roots")), "<none>");

    // Their own file in a folder they may not write: the file takes the attribute, the folder's list
    // cannot be made, so the row fails.
    EXPECT_EQ(asNobody([&] {
                  AttributeEditor editor;
                  return editor.change(cell, u"theirs", kH, 0, 5) && editor.finish() == std::vector<size_t>{5};
              }),
              0);
    EXPECT_FALSE(t.exists(".hidden"));
}

}  // namespace
}  // namespace quill::platform
