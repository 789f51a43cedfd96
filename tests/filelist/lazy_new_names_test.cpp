// New names set as a rule and computed as rows are read: every way of reading or changing the list
// gives the names an eager pass over every row would have given.
#include <gtest/gtest.h>

#include <random>

#include "filelist/file_list.h"
#include "filelist/new_names.h"

namespace quill {
namespace {

using Names = std::vector<std::u16string>;

// "<index>:<original>", counting how often it runs.
struct CountingRule {
    size_t* calls;
    void operator()(std::u16string_view original, size_t row, std::u16string& out) const {
        ++*calls;
        out = std::u16string(1, char16_t(u'0' + row)) + u':' + std::u16string(original);
    }
};

FileList listOf(std::initializer_list<const char16_t*> names) {
    FileList list;
    for (const char16_t* name : names) list.appendRow(name, u"/f/");
    return list;
}

Names newNames(const FileList& list) {
    Names out;
    for (size_t row = 0; row < list.rowCount(); ++row) out.emplace_back(list.cell(row, Column::NewName));
    return out;
}

TEST(LazyNewNames, OnlyWhatIsReadIsComputedAndEveryReadIsCurrent) {
    FileList list = listOf({u"a", u"b", u"c", u"d"});
    size_t calls = 0;
    list.setNewNameRule(CountingRule{&calls});
    EXPECT_EQ(calls, 0u);
    EXPECT_TRUE(list.hasPendingNewNames());
    EXPECT_EQ(list.newName(2), u"2:c");
    EXPECT_EQ(list.cell(2, Column::NewName), u"2:c");
    EXPECT_EQ(calls, 1u) << "a row is computed once per rule";

    // A second rule replaces the first for every row, also the one already computed.
    list.setNewNameRule(
        [](std::u16string_view original, size_t, std::u16string& out) { out = u"x" + std::u16string(original); });
    EXPECT_EQ(newNames(list), (Names{u"xa", u"xb", u"xc", u"xd"}));
    EXPECT_FALSE(list.hasPendingNewNames());
}

TEST(LazyNewNames, ChangesKeepTheNamesOfTheRuleTheyFollow) {
    struct Case {
        const char* what;
        void (*change)(FileList&);
        Names expected;
    };
    const Case cases[] = {
        {"deleted rows: the rest keep the names their old places gave them",
         [](FileList& l) {
             l.deleteRows({0, 2});
         },
         {u"1:b", u"3:d"}},
        {"a renamed row keeps the name computed from its old original name",
         [](FileList& l) { l.setOriginalName(1, u"B"); },
         {u"0:a", u"1:b", u"2:c", u"3:d"}},
        {"a written name stands", [](FileList& l) { l.setNewName(3, u"mine"); }, {u"0:a", u"1:b", u"2:c", u"mine"}},
        {"appended rows start with their own names",
         [](FileList& l) { l.appendRow(u"e", u"/f/"); },
         {u"0:a", u"1:b", u"2:c", u"3:d", u"e"}},
        {"reset gives the original names", [](FileList& l) { l.resetNewNames(); }, {u"a", u"b", u"c", u"d"}},
        {"a cleared list holds nothing", [](FileList& l) { l.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileList list = listOf({u"a", u"b", u"c", u"d"});
        size_t calls = 0;
        list.setNewNameRule(CountingRule{&calls});
        c.change(list);
        EXPECT_EQ(newNames(list), c.expected);
    }
}

TEST(LazyNewNames, IdleSlicesFinishTheList) {
    FileList list = listOf({u"a", u"b", u"c", u"d", u"e"});
    size_t calls = 0;
    list.setNewNameRule(CountingRule{&calls});
    (void)list.newName(1);
    EXPECT_TRUE(list.computeNextNewNames(2));
    EXPECT_EQ(calls, 3u) << "rows 0 and 2; row 1 was read already";
    EXPECT_FALSE(list.computeNextNewNames(10));
    EXPECT_FALSE(list.hasPendingNewNames());
    EXPECT_EQ(calls, 5u);
    EXPECT_EQ(newNames(list), (Names{u"0:a", u"1:b", u"2:c", u"3:d", u"4:e"}));
    EXPECT_EQ(calls, 5u);
}

// Reads, slices and changes in random order against the page rule applied eagerly to every row.
TEST(LazyNewNames, RandomReadsAndChangesMatchAnEagerPass) {
    std::mt19937 random(12345);
    const PageInputs inputs{.templateText = u"p_原文件名",
                            .startText = u"001",
                            .incrementText = u"3",
                            .position = NumberPosition::After,
                            .searchText = u"a",
                            .replacementText = u"Ä"};
    for (int round = 0; round < 50; ++round) {
        FileList lazy;
        for (int i = 0; i < 40; ++i)
            lazy.appendRow(u"name" + std::u16string(1, char16_t(u'a' + i % 26)) + u".txt", u"/f/");
        setNewNameRule(lazy, NamePart::BaseName, inputs, PathStyle::Posix);
        for (int step = 0; step < 10; ++step) {
            const size_t row = random() % lazy.rowCount();
            switch (random() % 3) {
                case 0: (void)lazy.newName(row); break;
                case 1: lazy.computeNextNewNames(random() % 8); break;
                default: lazy.setOriginalName(row, u"renamed"); break;
            }
        }
        // The reference: the same rule over the original names before any change, eagerly.
        FileList eager;
        for (int i = 0; i < 40; ++i)
            eager.appendRow(u"name" + std::u16string(1, char16_t(u'a' + i % 26)) + u".txt", u"/f/");
        recomputeNewNames(eager, NamePart::BaseName, inputs, PathStyle::Posix);
        lazy.deleteRows({5, 17});
        eager.deleteRows({5, 17});
        ASSERT_EQ(newNames(lazy), newNames(eager)) << "round " << round;
    }
}

}  // namespace
}  // namespace quill
