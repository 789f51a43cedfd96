/*
 * Checks how a folder and its selected items become paths, and how the add command turns paths
 * into list rows, using plain data and lambdas in place of a window. itemsOf feeds vectors to
 * pathsAtOk and acceptPicked; the latter leaves its result in a PickerState, which onFolderShown
 * moves to another folder. For runAddFiles, CommandLog plays the setting, and the lambdas write to
 * the same list of steps, so the order of the steps is compared as well as the rows.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "picker/add_files.h"
#include "picker/picker_state.h"

namespace quill {
namespace {

using Paths = std::vector<std::u16string>;

struct Item {
    std::u16string text;
    bool selected;
};

// The callbacks hold a reference to the vector, so it must outlive the returned value; a temporary
// passed here would dangle if the result were kept.
PickerItems itemsOf(const std::vector<Item>& items) {
    return {[&items] { return items.size(); }, [&items](size_t i) { return items[i].text; },
            [&items](size_t i) { return items[i].selected; }};
}

TEST(PickerState, PathsAtOkJoinFolderAndTextInViewOrder) {
    // a.txt is not selected, so it is absent from each expected list while the others keep their
    // order.
    const std::vector<Item> items = {{u"sub", true}, {u"a.txt", false}, {u"b.txt", true}, {u"c", true}};
    struct Case {
        const char* what;
        std::u16string folder;
        char16_t separator;
        Paths expected;
    };
    // A separator goes in unless the folder already ends in the given one: "/" with "sub" gives
    // "/sub", and "C:/x" with a backslash gives "C:/x\sub". An empty folder does not end in one,
    // so it yields "/sub" too.
    const Case cases[] = {
        {"separator appended", u"/home/u", u'/', {u"/home/u/sub", u"/home/u/b.txt", u"/home/u/c"}},
        {"root gets no second separator", u"/", u'/', {u"/sub", u"/b.txt", u"/c"}},
        {"folder ending in one keeps it", u"/home/u/", u'/', {u"/home/u/sub", u"/home/u/b.txt", u"/home/u/c"}},
        {"empty folder gives the separator", u"", u'/', {u"/sub", u"/b.txt", u"/c"}},
        {"drive root", u"C:\\", u'\\', {u"C:\\sub", u"C:\\b.txt", u"C:\\c"}},
        {"only the given separator counts", u"C:/x", u'\\', {u"C:/x\\sub", u"C:/x\\b.txt", u"C:/x\\c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto paths = pathsAtOk(c.folder, itemsOf(items), c.separator);
        ASSERT_TRUE(paths.has_value());
        EXPECT_EQ(*paths, c.expected);
    }
}

TEST(PickerState, TheFolderAboveAFolder) {
    struct Case {
        std::u16string folder;
        char16_t separator;
        std::optional<std::u16string> parent;
    };
    // A closing separator is ignored, so "/home/u/" and "/home/u" both give "/home". A parent that
    // is a root keeps its separator, as "C:\x" gives "C:\". Roots, the empty text and a name
    // without a separator have no parent.
    const Case cases[] = {
        {u"/home/u", u'/', u"/home"},   {u"/home/u/", u'/', u"/home"},  {u"/home", u'/', u"/"},
        {u"/", u'/', std::nullopt},     {u"//", u'/', std::nullopt},    {u"", u'/', std::nullopt},
        {u"rel", u'/', std::nullopt},   {u"C:\\x\\y", u'\\', u"C:\\x"}, {u"C:\\x", u'\\', u"C:\\"},
        {u"C:\\", u'\\', std::nullopt},
    };
    for (const Case& c : cases) {
        // Copies each UTF-16 unit into a char, which is enough because the folders in the table
        // are ASCII.
        SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
        EXPECT_EQ(parentFolder(c.folder, c.separator), c.parent);
    }
    EXPECT_EQ(childPath(u"/", u"x", u'/'), u"/x");
    EXPECT_EQ(childPath(u"/a", u"x", u'/'), u"/a/x");
}

TEST(PickerState, NothingSelectedKeepsThePickerOpenWithAnEmptyList) {
    // Starts with an old pick, so the empty list below shows that a refused OK clears it while the
    // folder stays.
    PickerState state{u"/x", {u"/x/old"}};
    const std::vector<Item> none = {{u"a", false}, {u"b", false}};
    EXPECT_FALSE(acceptPicked(state, itemsOf(none), u'/'));
    EXPECT_TRUE(state.pickedPaths.empty());
    EXPECT_EQ(state.lastFolder, u"/x");

    const std::vector<Item> empty;
    EXPECT_FALSE(acceptPicked(state, itemsOf(empty), u'/'));

    // The same state accepts a later selection after two refusals: folder "/x" and item "b" give
    // "/x/b".
    const std::vector<Item> one = {{u"a", false}, {u"b", true}};
    EXPECT_TRUE(acceptPicked(state, itemsOf(one), u'/'));
    EXPECT_EQ(state.pickedPaths, Paths{u"/x/b"});
}

TEST(PickerState, FolderChangeForgetsPicksAndRemembersTheFolder) {
    PickerState state;
    const std::vector<Item> items = {{u"a", true}};
    // The folder set here is the one acceptPicked joins to the items, so the same item "a" gives
    // "/first/a" now and "/second/a" after the next change.
    onFolderShown(state, u"/first");
    ASSERT_TRUE(acceptPicked(state, itemsOf(items), u'/'));
    EXPECT_EQ(state.pickedPaths, Paths{u"/first/a"});

    onFolderShown(state, u"/second");
    EXPECT_TRUE(state.pickedPaths.empty());
    EXPECT_EQ(state.lastFolder, u"/second");
    ASSERT_TRUE(acceptPicked(state, itemsOf(items), u'/'));
    EXPECT_EQ(state.pickedPaths, Paths{u"/second/a"});
}

// Records every step of the command in order.
struct CommandLog {
    bool setting = false;
    std::vector<std::string> steps;

    // Both callbacks capture this, so the log must outlive the access object. The write callback
    // changes the setting itself, which lets a later step see the value in force.
    ShowExtensionsAccess access() {
        return {[this] {
                    steps.push_back(setting ? "read on" : "read off");
                    return setting;
                },
                [this](bool on) {
                    setting = on;
                    steps.push_back(on ? "write on" : "write off");
                }};
    }
};

TEST(AddFiles, PickedPathsBecomeRowsAndThePageRecomputesWithTheSettingOn) {
    // Covers both starting values: a setting that was already on is still written on, and at the
    // end written back to on rather than off.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "setting was on" : "setting was off");
        FileList list;
        list.appendRow(u"a.txt", u"/x/");
        CommandLog log{before, {}};
        size_t rowsAtPageSwitch = 0;
        const size_t added = runAddFiles(
            list,
            [&]() -> std::optional<Paths> {
                // Records the setting at the moment of picking, which proves it was switched on
                // beforehand.
                log.steps.push_back(log.setting ? "pick, setting on" : "pick, setting off");
                return Paths{u"/x/b.txt", u"/x/a.txt", u"/y/a.txt", u"/x/b.txt", u"/x/A.txt", u"/x/sub.d"};
            },
            [&] {
                // Counting here shows that the rows go in before the page switch: 1 old and 4 new
                // make 5.
                rowsAtPageSwitch = list.rowCount();
                log.steps.push_back("page switch");
            },
            log.access());

        EXPECT_EQ(added, 4u);
        EXPECT_EQ(rowsAtPageSwitch, 5u);
        ASSERT_EQ(list.rowCount(), 5u);
        const std::u16string rows[][2] = {
            {u"a.txt", u"/x/"}, {u"b.txt", u"/x/"}, {u"a.txt", u"/y/"}, {u"A.txt", u"/x/"}, {u"sub.d", u"/x/"}};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(list.originalName(i), rows[i][0]) << i;
            EXPECT_EQ(list.folder(i), rows[i][1]) << i;
        }
        const std::string saved = before ? "read on" : "read off";
        const std::string restored = before ? "write on" : "write off";
        EXPECT_EQ(log.steps,
                  (std::vector<std::string>{saved, "write on", "pick, setting on", "page switch", restored}));
        EXPECT_EQ(log.setting, before);
    }
}

TEST(AddFiles, CancelStillRecomputesThePageAndRestoresTheSetting) {
    FileList list;
    list.appendRow(u"a.txt", u"/x/");
    CommandLog log;
    bool switched = false;
    // An empty optional stands for a cancelled picker. This lambda logs nothing, so the expected
    // steps hold only the setting's read and two writes.
    EXPECT_EQ(runAddFiles(
                  list, [] { return std::optional<Paths>(); }, [&] { switched = true; }, log.access()),
              0u);
    EXPECT_TRUE(switched);
    EXPECT_EQ(list.rowCount(), 1u);
    EXPECT_EQ(log.steps, (std::vector<std::string>{"read off", "write on", "write off"}));
}

TEST(AddFiles, AnAbandonedCommandStillWritesTheSettingBack) {
    FileList list;
    CommandLog log;
    // The picker step throws, and the exception must reach the caller with the setting already
    // restored on the way out.
    EXPECT_THROW(runAddFiles(
                     list, []() -> std::optional<Paths> { throw std::bad_alloc(); }, [] {}, log.access()),
                 std::bad_alloc);
    EXPECT_FALSE(log.setting);
    EXPECT_EQ(log.steps.back(), "write off");
}

}  // namespace
}  // namespace quill
