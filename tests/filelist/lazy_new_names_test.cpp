// New names set as a rule and computed as rows are read: every way of reading or changing the list
// gives the names an eager pass over every row would have given.
#include <gtest/gtest.h>

#include <algorithm>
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

// Any interleaving of rule changes, reads, slices, row edits, deletes, appends and marks gives, after
// every step, the list an eager pass gives: a plain copy of the rows with each rule applied to every
// row at once. Each prefix of a random sequence is replayed into a fresh lazy list and read whole
// there, so that checking one step never computes rows for the steps after it.
class LazyInterleaving {
public:
    struct Step {
        enum Kind {
            Rule,
            Reset,
            Read,
            Slice,
            Range,
            All,
            SetOriginal,
            SetNew,
            Buffer,
            Delete,
            Append,
            Mark,
            Clear
        } kind;
        size_t row = 0, end = 0;  // a row, or a range; the budget of a slice
        int rule = 0;
        std::u16string text{};
        std::vector<size_t> rows{};  // to delete
        Status status = Status::Unprocessed, predicted = Status::Unprocessed;
    };

    struct Row {
        std::u16string original, newName;
        Status status = Status::Unprocessed, predicted = Status::Unprocessed;
        bool operator==(const Row&) const = default;
    };

    static constexpr int kRules = 3;

    // Rule 2 is a page's rule, whose numbering makes a row's name depend on its index.
    static PageInputs pageInputs() {
        return {.templateText = u"p_原文件名",
                .startText = u"001",
                .incrementText = u"3",
                .position = NumberPosition::After,
                .searchText = u"a",
                .replacementText = u"Ä"};
    }

    static void setRule(FileList& list, int rule) {
        switch (rule) {
            case 0:
                list.setNewNameRule([](std::u16string_view original, size_t row, std::u16string& out) {
                    out = std::u16string(1, char16_t(u'0' + row)) + u':' + std::u16string(original);
                });
                break;
            case 1:
                list.setNewNameRule([](std::u16string_view original, size_t, std::u16string& out) {
                    out = u"x" + std::u16string(original);
                });
                break;
            default: setNewNameRule(list, NamePart::BaseName, pageInputs(), PathStyle::Posix); break;
        }
    }

    // The rule over every row now, on a list of its own that holds the same original names.
    static void applyEagerly(std::vector<Row>& rows, int rule) {
        FileList eager;
        for (const Row& r : rows) eager.appendRow(r.original, u"/f/");
        if (rule == 2) {
            recomputeNewNames(eager, NamePart::BaseName, pageInputs(), PathStyle::Posix);
        } else {
            setRule(eager, rule);
        }
        for (size_t row = 0; row < rows.size(); ++row) rows[row].newName = eager.newName(row);
    }

    static void apply(FileList& list, const Step& s) {
        switch (s.kind) {
            case Step::Rule: setRule(list, s.rule); break;
            case Step::Reset: list.resetNewNames(); break;
            case Step::Read: (void)(s.end % 2 ? list.newName(s.row) : list.cell(s.row, Column::NewName)); break;
            case Step::Slice: list.computeNextNewNames(s.end); break;
            case Step::Range: list.computeNewNames(s.row, s.end); break;
            case Step::All: list.computeAllNewNames(); break;
            case Step::SetOriginal: list.setOriginalName(s.row, s.text); break;
            case Step::SetNew: list.setNewName(s.row, s.text); break;
            case Step::Buffer: list.setNewName(s.row, s.text); break;  // the list keeps no buffer open
            case Step::Delete: list.deleteRows(s.rows); break;
            case Step::Append: list.appendRow(s.text, u"/f/"); break;
            case Step::Mark:
                list.setStatus(s.row, s.status);
                list.setPredicted(s.row, s.predicted);
                break;
            case Step::Clear: list.clear(); break;
        }
    }

    static void apply(std::vector<Row>& rows, const Step& s) {
        switch (s.kind) {
            case Step::Rule: applyEagerly(rows, s.rule); break;
            case Step::Reset:
                for (Row& r : rows) r.newName = r.original;
                break;
            case Step::SetOriginal: rows[s.row].original = s.text; break;  // the new name stays
            case Step::SetNew:
            case Step::Buffer: rows[s.row].newName = s.text; break;
            case Step::Delete: {
                std::vector<Row> kept;
                for (size_t row = 0; row < rows.size(); ++row) {
                    if (std::find(s.rows.begin(), s.rows.end(), row) == s.rows.end()) kept.push_back(rows[row]);
                }
                rows = std::move(kept);
                break;
            }
            case Step::Append: rows.push_back({s.text, s.text}); break;
            case Step::Mark:
                rows[s.row].status = s.status;
                rows[s.row].predicted = s.predicted;
                break;
            case Step::Clear: rows.clear(); break;
            default: break;  // reads and slices change nothing an eager list holds
        }
    }

    static std::vector<Row> rowsOf(const FileList& list) {
        std::vector<Row> out;
        for (size_t row = 0; row < list.rowCount(); ++row) {
            out.push_back({std::u16string(list.cell(row, Column::OriginalName)),
                           std::u16string(list.cell(row, Column::NewName)), list.status(row), list.predicted(row)});
        }
        return out;
    }

    static Step randomStep(std::mt19937& random, size_t rowCount) {
        const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        static const std::u16string names[] = {u"alpha.txt", u"b", u"a.b.c", u"", u"名字.a"};
        // Reads and appends come more often than the rest.
        size_t kind = pick(rowCount == 0 ? 2 : 40);
        if (kind > Step::Clear) kind = kind % 3 ? Step::Read : Step::Append;
        Step s{.kind = static_cast<Step::Kind>(kind)};
        if (rowCount == 0 && s.kind == Step::Reset) s.kind = Step::Append;
        s.row = rowCount ? pick(rowCount) : 0;
        s.end = s.kind == Step::Range ? s.row + pick(rowCount + 2) : pick(6);
        s.rule = static_cast<int>(pick(kRules));
        s.text = names[pick(std::size(names))];
        for (size_t n = pick(3); n > 0; --n) s.rows.push_back(pick(rowCount + 1));  // one past the end is ignored
        s.status = static_cast<Status>(pick(6));
        s.predicted = static_cast<Status>(pick(6));
        return s;
    }
};

TEST(LazyNewNames, AnyInterleavingEqualsAnEagerListAfterEveryStep) {
    using L = LazyInterleaving;
    std::mt19937 random(20261225);
    for (int round = 0; round < 300; ++round) {
        std::vector<L::Row> eager;
        for (const char16_t* name : {u"a.txt", u"banana", u"c.a", u"dd", u"e"}) eager.push_back({name, name});
        std::vector<L::Step> steps;
        for (int n = 0; n < 24; ++n) {
            L::Step step = L::randomStep(random, eager.size());
            // A name written onto a row already read, the case a stale flag would lose.
            if (step.kind == L::Step::SetNew && !steps.empty() && random() % 2) {
                steps.push_back({.kind = L::Step::Read, .row = step.row});
            }
            L::apply(eager, step);
            steps.push_back(std::move(step));

            FileList lazy;
            for (const char16_t* name : {u"a.txt", u"banana", u"c.a", u"dd", u"e"}) lazy.appendRow(name, u"/f/");
            for (const L::Step& s : steps) L::apply(lazy, s);
            ASSERT_EQ(L::rowsOf(lazy), eager)
                << "round " << round << ", after step " << steps.size() - 1 << " (kind " << steps.back().kind << ")";
            ASSERT_FALSE(lazy.hasPendingNewNames()) << "every row was read, round " << round;
        }
    }
}

}  // namespace
}  // namespace quill
