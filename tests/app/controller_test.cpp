// The window's behaviour through its view interface, with no window: the view below keeps the
// controls' state in maps and records what the controller asks of it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "app/core/main_window_controller.h"
#include "filelist/status.h"
#include "platform/file_name_encoding.h"
#include "platform/rename.h"
#include "tests/app/documented_window.h"
#include "tests/support/temp_folder.h"

namespace quill {
namespace {

// Plays two parts at once: the view the controller talks to and the observer the list reports to.
// A test poses as the user by writing the public fields or calling setText, and afterwards reads
// what the controller and the list did from the maps, counters and logs.
class RecordingView : public MainWindowView, public FileListObserver {
public:
    // Gives every template control a rectangle and a visible state before the controller asks for
    // any. The {6, 12} base units are the ones the tests use for their expected rectangles, so
    // both sides convert alike.
    RecordingView() {
        for (const TemplateControl& control : kMainTemplate) {
            rects[control.id] = toPixels(control.rect, {6, 12});
            visible[control.id] = true;
        }
    }

    // A field that was never written reads as empty rather than as an error.
    std::u16string text(ControlId id) const override {
        const auto it = texts.find(id);
        return it == texts.end() ? std::u16string() : it->second;
    }
    // Reports the change back at once, whether the test or the controller wrote the text, so a
    // field set by the controller also comes back to it through onTextChanged. A test that wants a
    // silent change writes to `texts` directly.
    void setText(ControlId id, std::u16string_view value) override {
        texts[id] = std::u16string(value);
        if (controller) controller->onTextChanged(id);
    }
    bool isChecked(ControlId id) const override { return checked.count(id) > 0; }
    // Unlike setText this tells the controller nothing, and it does not clear the other button of
    // a pair. A test switching from "before" to "after" must clear one, set the other and then
    // call onClicked itself.
    void setChecked(ControlId id, bool on) override {
        if (on) {
            checked.insert(id);
        } else {
            checked.erase(id);
        }
    }
    // at() throws for an id that is not in the template, so a layout that asks for an unknown
    // control fails the test instead of getting an empty rectangle.
    Rect controlRect(ControlId id) const override { return rects.at(id); }
    void setControlRect(ControlId id, const Rect& rect) override { rects[id] = rect; }
    // The log takes every call, also one that changes nothing, so a test can check the order in
    // which a page switch goes through the controls.
    void setControlVisible(ControlId id, bool on) override {
        visible[id] = on;
        visibilityLog.push_back(id);
    }
    void setControlEnabled(ControlId id, bool on) override { enabledLog.emplace_back(id, on); }
    int currentPage() const override { return page; }
    void setColumnWidths(const std::array<int, 4>& widths) override { columnWidths = widths; }
    Selection selectedRows() const override { return selection; }
    void setSelectedRows(const Selection& rows, size_t current) override {
        selection = rows;
        currentRow = current;
    }
    void setSortIndicator(int column, bool ascending) override { indicator = {column, ascending}; }
    void showMessage(std::u16string_view message) override { messages.emplace_back(message); }
    std::optional<std::vector<std::u16string>> pickPaths() override { return picked; }
    void showAbout() override { ++aboutShown; }
    void openWebAddress() override { ++webOpened; }
    // The entry is logged before the hook runs, so a hook that cancels the command finds its own
    // progress step already recorded.
    void showProgress(size_t done, size_t total, bool closing) override {
        progress.push_back({done, total, closing});
        if (onProgress) onProgress();
    }
    void hideProgress() override { ++progressHidden; }
    // Destroys nothing, so a test can go on using the window. The message count is kept to show
    // whether the summary came before the close: 1 after a first run means its one message was
    // already out.
    void closeWindow() override {
        closedAfterMessages = messages.size();
        ++closed;
    }

    // All list notifications share one log, which keeps their order across kinds: files added and
    // then previewed read as {"append", 0, 2} followed by {"columns", 1, 1}.
    void rowsAppended(size_t first, size_t count) override { listLog.push_back({"append", first, count}); }
    void beforeRowsRemoved(size_t first, size_t last) override { listLog.push_back({"remove", first, last}); }
    void afterRowsRemoved() override {}
    void beforeRowsReset() override { listLog.push_back({"reset", 0, 0}); }
    void afterRowsReset() override {}
    void columnsChanged(Column first, Column last) override {
        listLog.push_back({"columns", static_cast<size_t>(first), static_cast<size_t>(last)});
    }

    // The meaning of the two numbers depends on `what`: first row and count for "append", first
    // and last row inclusive for "remove", first and last column for "columns", and zeros for
    // "reset". Removing row 3 alone is therefore {"remove", 3, 3}, while appending one row at 3 is
    // {"append", 3, 1}.
    struct ListEvent {
        std::string what;
        size_t a, b;
        friend bool operator==(const ListEvent&, const ListEvent&) = default;
    };

    // Null until Window's constructor sets it; until then setText only stores the text.
    MainWindowController* controller = nullptr;
    std::map<ControlId, std::u16string> texts;
    std::set<ControlId> checked;
    std::map<ControlId, Rect> rects;
    std::map<ControlId, bool> visible;
    std::vector<ControlId> visibilityLog;
    std::vector<std::pair<ControlId, bool>> enabledLog;
    int page = 0;
    std::array<int, 4> columnWidths{};
    Selection selection;
    size_t currentRow = 0;
    // Column -1 stands for a list that shows no sort mark.
    std::pair<int, bool> indicator{-1, true};
    std::vector<std::u16string> messages;
    // Without a value the picker gives back no paths at all, as distinct from an empty choice.
    std::optional<std::vector<std::u16string>> picked;
    int aboutShown = 0;
    int webOpened = 0;
    std::vector<ListEvent> listLog;
    struct Progress {
        size_t done, total;
        bool closing;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    std::vector<Progress> progress;
    // Runs inside showProgress, that is, in the middle of a command, which lets a test act between
    // two files of an attribute command that has no rename function to hook into.
    std::function<void()> onProgress;
    int progressHidden = 0;
    int closed = 0;
    size_t closedAfterMessages = 0;
};

constexpr int kClientWidth = 763, kClientHeight = 480;

// A controller wired to the recording view and a list. The members' order matters: the controller
// holds on to the view and the list, so both are declared before it and outlive it. The view is
// passed twice, once as the view and once as the list's observer.
struct Window {
    RecordingView view;
    FileList list;
    MainWindowController controller{view, list, view};
    testing::TempFolder records;

    // The view learns of the controller before initialize runs, so the start texts written there
    // already come back as text changes. Run records go to a temporary folder of this window's
    // own. Passing false leaves out initialize, for the test of what happens before it.
    explicit Window(bool initialize = true) {
        view.controller = &controller;
        controller.setRecordFolder(platform::decodeFileName(records.path() + "/"));
        if (initialize) controller.initialize(kClientWidth, kClientHeight);
    }
    // Goes straight to the list, past the controller, so no preview is computed: a new row shows
    // its original name as its new name until an input changes. The folder "/d/" is only a name;
    // tests that rename such rows put in a rename function that touches no disk.
    void addRows(std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) controller.fileList().appendRow(name, u"/d/");
    }
    std::vector<std::u16string> column(Column c) const {
        std::vector<std::u16string> out;
        for (size_t i = 0; i < list.rowCount(); ++i) out.emplace_back(list.cell(i, c));
        return out;
    }
};

using Names = std::vector<std::u16string>;

TEST(Controller, InitializeLaysOutAndSetsTheStartValues) {
    Window w;
    RecordingView& v = w.view;
    // The tab keeps its template position and width; only its height follows the client area,
    // ending 4 pixels above the bottom, at 476 of 480. The list ends 5 pixels from the right and
    // the bottom, at 758 and 475.
    const Rect tab = toPixels(documented::control(1039).rect, {6, 12});
    EXPECT_EQ(v.rects[kTab], (Rect{tab.left, tab.top, tab.width, kClientHeight - 4 - tab.top}));
    EXPECT_EQ(v.rects[kList].right(), kClientWidth - 5);
    EXPECT_EQ(v.rects[kList].bottom(), kClientHeight - 5);
    EXPECT_EQ(v.columnWidths, columnWidths(kClientWidth - 5 - v.rects[kList].left));

    EXPECT_EQ(v.texts[kNameTemplate], u"原文件名");
    EXPECT_EQ(v.texts[kExtTemplate], u"原扩展名");
    EXPECT_EQ(v.texts[kNameIncrement], u"1");
    EXPECT_EQ(v.texts[kExtIncrement], u"1");
    // Comparing the whole set also shows that no other box or button starts checked.
    EXPECT_EQ(v.checked, (std::set<ControlId>{kNameBefore, kExtBefore}));

    // The first two pages hold matching controls row by row, and only one page is shown at a time,
    // so each extension control must lie exactly on its name counterpart.
    for (size_t row = 0; row < documented::kPages[0].size(); ++row) {
        const int name = documented::kPages[0][row], ext = documented::kPages[1][row];
        EXPECT_EQ(v.rects[ext], v.rects[name]) << ext;
    }
    // The attribute and case pages start from the same corner as the name page's label. Checking
    // the last control of each column also covers the steps added up above it.
    const Point origin = v.rects[kNameLabel].topLeft();
    auto templateSize = [](ControlId id) { return toPixels(documented::control(id).rect, {6, 12}).size(); };
    EXPECT_EQ(v.rects[kClearArchive], attributeColumn(origin, templateSize(kSetReadOnly)).back());
    EXPECT_EQ(v.rects[kCapitalize], caseColumn(origin, templateSize(kFormatBaseName), templateSize(kUpperCase)).back());
    // Page -1 marks controls that belong to no page and stay visible on all of them; beyond those
    // only page 0 shows at the start.
    for (const documented::Control& control : documented::kControls) {
        EXPECT_EQ(v.visible[control.id], control.page == 0 || control.page == -1) << control.id;
    }
}

TEST(Controller, NothingHappensBeforeInitialization) {
    Window w(false);
    w.addRows({u"a.txt"});
    // The copy is taken before any event, so the rectangles compared below are those from before
    // the resize.
    const RecordingView before = w.view;
    // Written to the map and not through setText, so that the calls below are the only
    // notifications the controller gets.
    w.view.texts[kNameTemplate] = u"x";
    w.controller.onTextChanged(kNameIncrement);
    w.controller.onTextChanged(kNameTemplate);
    w.controller.onResize(1000, 700);
    EXPECT_EQ(w.column(Column::NewName), Names{u"a.txt"});
    EXPECT_EQ(w.view.rects, before.rects);
    // Empty although addRows appended a row: before initialization the list's own changes are not
    // reported to the view either.
    EXPECT_TRUE(w.view.listLog.empty());
}

TEST(Controller, EveryInputRecomputesItsOwnPage) {
    Window w;
    w.addRows({u"a.txt", u"b.txt"});
    const struct {
        ControlId id;
        std::u16string text;
        Names expected;
    } edits[] = {
        {kNameTemplate, u"x原文件名", {u"xa.txt", u"xb.txt"}},
        {kNameStart, u"01", {u"01xa.txt", u"02xb.txt"}},
        {kNameIncrement, u"5", {u"01xa.txt", u"06xb.txt"}},
        {kNameSearch, u"x", {u"01a.txt", u"06b.txt"}},
        {kNameReplacement, u"y", {u"01ya.txt", u"06yb.txt"}},
        {kExtTemplate, u"原扩展名_", {u"a.txt_", u"b.txt_"}},
        {kExtStart, u"1", {u"a.1txt_", u"b.2txt_"}},
        {kExtIncrement, u"3", {u"a.1txt_", u"b.4txt_"}},
        {kExtSearch, u"t", {u"a.1x_", u"b.4x_"}},
        {kExtReplacement, u"q", {u"a.1qxq_", u"b.4qxq_"}},
    };
    // The edits add up, each expectation resting on all the rows before it. A start of "01" keeps
    // its two digits, and an increment of 5 makes the second number 1 + 5, written 06. Searching
    // for "x" with no replacement yet removes it, then "y" takes its place. With the first
    // extension edit the base names return to "a" and "b", because each page computes from the
    // original name and not from the other page's result. Page 0 stays current throughout: the
    // edited field decides whose rules apply.
    for (const auto& edit : edits) {
        w.view.setText(edit.id, edit.text);
        EXPECT_EQ(w.column(Column::NewName), edit.expected) << edit.id;
    }
    // The view does not tell the controller about checks, so the click below is what triggers the
    // new preview, with the number moved behind the extension.
    w.view.setChecked(kExtBefore, false);
    w.view.setChecked(kExtAfter, true);
    w.controller.onClicked(kExtAfter);
    EXPECT_EQ(w.column(Column::NewName), (Names{u"a.qxq_1", u"b.qxq_4"}));
    // A click on a name control brings back the name page's result from its unchanged fields,
    // dropping the extension preview.
    w.controller.onClicked(kNameBefore);
    EXPECT_EQ(w.column(Column::NewName), (Names{u"01ya.txt", u"06yb.txt"}));
}

TEST(Controller, PageSwitchShowsOnePageAndRecomputesOrResets) {
    Window w;
    w.addRows({u"a.txt", u"b.txt"});
    w.view.setText(kNameStart, u"1");
    const Names numbered{u"1a.txt", u"2b.txt"};
    ASSERT_EQ(w.column(Column::NewName), numbered);

    // Page 0 comes last so that the names can be checked after the loop: pages 2, 3 and 1 have
    // each replaced the preview by then, and returning must compute the numbered names again.
    for (int page : {2, 3, 1, 0}) {
        w.view.page = page;
        w.view.visibilityLog.clear();
        w.controller.onTabChanged();
        std::vector<ControlId> order;
        for (const auto& controls : documented::kPages) order.insert(order.end(), controls.begin(), controls.end());
        // Each switch goes through the controls of every page in the documented order, those that
        // stay hidden included, not just those of the two pages involved.
        EXPECT_EQ(w.view.visibilityLog, order);
        for (ControlId id : order) EXPECT_EQ(w.view.visible[id], documented::pageOf(id) == page) << id;
    }
    EXPECT_EQ(w.column(Column::NewName), numbered);

    // The attribute page has no naming rules, so switching to it puts the new names back to the
    // originals.
    w.view.page = 2;
    w.controller.onTabChanged();
    EXPECT_EQ(w.column(Column::NewName), (Names{u"a.txt", u"b.txt"}));
    w.view.page = 1;
    w.view.setText(kExtTemplate, u"bak");
    w.controller.onTabChanged();
    EXPECT_EQ(w.column(Column::NewName), (Names{u"a.bak", u"b.bak"}));

    // With no current page the controller must leave both the controls and the list as they are.
    w.view.page = kNoPage;
    w.view.visibilityLog.clear();
    w.view.listLog.clear();
    w.controller.onTabChanged();
    EXPECT_TRUE(w.view.visibilityLog.empty());
    EXPECT_TRUE(w.view.listLog.empty());
}

TEST(Controller, UpDownStepsItsFieldAndThePreviewFollows) {
    Window w;
    w.addRows({u"a.txt", u"b.txt"});
    w.view.setText(kNameStart, u"1");
    // The arrows change the increment, not the start: from 1 to 2, so the second row goes from 1 +
    // 1 to 1 + 2 and reads "3b.txt".
    w.controller.onUpDownStep(kNameUpDown, +1);
    EXPECT_EQ(w.view.texts[kNameIncrement], u"2");
    EXPECT_EQ(w.column(Column::NewName), (Names{u"1a.txt", u"3b.txt"}));
    w.view.setText(kNameIncrement, u"10");
    w.controller.onUpDownStep(kNameUpDown, -1);
    EXPECT_EQ(w.view.texts[kNameIncrement], u"9");

    w.view.page = 1;
    w.controller.onTabChanged();
    w.view.setText(kExtStart, u"1");
    w.controller.onUpDownStep(kExtUpDown, +1);
    EXPECT_EQ(w.view.texts[kExtIncrement], u"2");
    EXPECT_EQ(w.column(Column::NewName), (Names{u"a.1txt", u"b.3txt"}));
}

TEST(Controller, DeleteNeedsASelectionAndRemovesRunsFromTheEnd) {
    Window w;
    w.addRows({u"0", u"1", u"2", u"3", u"4"});
    // Without a selection the command only shows its message; the rows stay.
    w.controller.onCommand(kCommandDelete);
    EXPECT_EQ(w.view.messages, Names{u"请先选中要删除的文件!"});
    EXPECT_EQ(w.controller.fileList().rowCount(), 5u);

    w.view.listLog.clear();
    w.view.selection = {1, 3};
    w.controller.onCommand(kCommandDelete);
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"0", u"2", u"4"}));
    using E = RecordingView::ListEvent;
    // The later run goes first. Removing row 1 first would move row 3 up to 2, and the second
    // removal would hit the wrong row.
    EXPECT_EQ(w.view.listLog, (std::vector<E>{{"remove", 3, 3}, {"remove", 1, 1}}));

    w.view.selection = {0, 1, 2};
    w.controller.onCommand(kCommandDelete);
    EXPECT_TRUE(w.controller.fileList().empty());
    // Still the one message from the first attempt: a delete that has a selection asks and reports
    // nothing.
    EXPECT_EQ(w.view.messages.size(), 1u);
}

TEST(Controller, HeaderClicksSortAndASecondClickReverses) {
    Window w;
    w.addRows({u"IMG_10.jpg", u"b.txt", u"img_2.jpg", u"A.txt"});
    w.view.setText(kNameStart, u"1");
    w.view.setText(kNameTemplate, u"f");
    w.view.setChecked(kNameBefore, false);
    w.view.setChecked(kNameAfter, true);
    w.controller.onClicked(kNameAfter);
    // The selection must follow the file and not the row number: b.txt is at 1 in ascending order
    // and at 2 in descending order, which is what the table below expects.
    w.view.selection = {1};  // b.txt
    const auto name = static_cast<int>(Column::OriginalName);
    const struct {
        const char* what;
        int column;
        Names order;
        std::pair<int, bool> indicator;
        Selection selection;
    } clicks[] = {
        {"first click: ascending", name, {u"A.txt", u"b.txt", u"img_2.jpg", u"IMG_10.jpg"}, {name, true}, {1}},
        {"second click: descending", name, {u"IMG_10.jpg", u"img_2.jpg", u"b.txt", u"A.txt"}, {name, false}, {2}},
        {"third click: ascending again", name, {u"A.txt", u"b.txt", u"img_2.jpg", u"IMG_10.jpg"}, {name, true}, {1}},
        {"the path column does not sort",
         static_cast<int>(Column::Folder),
         {u"A.txt", u"b.txt", u"img_2.jpg", u"IMG_10.jpg"},
         {name, true},
         {1}},
        {"another column starts ascending",
         static_cast<int>(Column::Status),
         {u"A.txt", u"b.txt", u"img_2.jpg", u"IMG_10.jpg"},
         {static_cast<int>(Column::Status), true},
         {1}},
    };
    // The clicks build on each other, since the direction depends on the column sorted last. The
    // order ignores case and compares digits as numbers, so img_2 comes before IMG_10. A click on
    // the path column changes neither the order nor the mark.
    for (const auto& click : clicks) {
        w.controller.onHeaderClicked(click.column);
        EXPECT_EQ(w.column(Column::OriginalName), click.order) << click.what;
        EXPECT_EQ(w.view.indicator, click.indicator) << click.what;
        EXPECT_EQ(w.view.selection, click.selection) << click.what;
        // The numbers follow the rows: row i takes the i-th number.
        Names expected;
        // Numbers belong to positions, not files. Ascending, row 0 is A.txt and becomes "f1.txt";
        // after the reversal row 0 is IMG_10.jpg and becomes "f1.jpg".
        for (size_t row = 0; row < 4; ++row) {
            const std::u16string original(w.list.originalName(row));
            expected.push_back(u"f" + std::u16string(1, char16_t(u'1' + row)) + original.substr(original.rfind(u'.')));
        }
        EXPECT_EQ(w.column(Column::NewName), expected) << click.what;
    }

    // Sorting by the new-name column reads every new name.
    w.controller.onHeaderClicked(static_cast<int>(Column::NewName));
    EXPECT_EQ(w.view.indicator, (std::pair<int, bool>{static_cast<int>(Column::NewName), true}));
}

TEST(Controller, ContextMenuOrdersMovesAndKeepsTheSelection) {
    Window w;
    w.addRows({u"c", u"a", u"d", u"b"});
    w.view.setText(kNameStart, u"1");
    w.view.setText(kNameTemplate, u"原文件名_");
    w.view.setChecked(kNameBefore, false);
    w.view.setChecked(kNameAfter, true);
    w.controller.onClicked(kNameAfter);
    // Moving needs a selection and there is none yet; sorting works on the whole list and is open
    // at once.
    EXPECT_FALSE(w.controller.isListCommandEnabled(kCommandMoveUp));
    EXPECT_TRUE(w.controller.isListCommandEnabled(kCommandSortByName));

    w.controller.onCommand(kCommandSortByName);
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(w.view.indicator.first, static_cast<int>(Column::OriginalName));

    w.controller.onCommand(kCommandReverse);
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"d", u"c", u"b", u"a"}));
    // Reversing a sorted list leaves it sorted the other way, so the mark stays on its column and
    // only its direction flips.
    EXPECT_EQ(w.view.indicator, (std::pair<int, bool>{static_cast<int>(Column::OriginalName), false}));

    // Rows 2 and 3 are "b" and "a". Moved up as a block they pass "c", which drops below them, and
    // the numbers in the new names are given out again by position.
    w.view.selection = {2, 3};
    EXPECT_TRUE(w.controller.isListCommandEnabled(kCommandMoveUp));
    w.controller.onCommand(kCommandMoveUp);
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"d", u"b", u"a", u"c"}));
    EXPECT_EQ(w.view.selection, (Selection{1, 2}));
    // The current row is the block's leading edge: its first row after a move up, its last after a
    // move down.
    EXPECT_EQ(w.view.currentRow, 1u);
    EXPECT_EQ(w.view.indicator.first, -1);  // moved by hand: no longer sorted
    EXPECT_EQ(w.column(Column::NewName), (Names{u"d_1", u"b_2", u"a_3", u"c_4"}));

    // The first move already brings the block to the bottom, rows 2 and 3; the second finds no
    // room and must change neither the order nor the selection.
    w.controller.onCommand(kCommandMoveDown);
    w.controller.onCommand(kCommandMoveDown);
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"d", u"c", u"b", u"a"}));
    EXPECT_EQ(w.view.selection, (Selection{2, 3}));
    EXPECT_EQ(w.view.currentRow, 3u);
    w.controller.onCommand(kCommandMoveDown);  // at the bottom: nothing moves
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"d", u"c", u"b", u"a"}));

    w.controller.onCommand(kCommandSortBySize);  // no files on disk: every row unread, order kept
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"d", u"c", u"b", u"a"}));
    EXPECT_EQ(w.view.indicator.first, -1);
}

TEST(Controller, DeletingManySeparateRowsResetsTheDisplayOnce) {
    Window w;
    Selection everyOther;
    // Selecting every odd row gives 100 runs of one row each. Reporting them one by one would cost
    // the display 100 updates, so a single reset is expected, where the two runs of the earlier
    // test were reported separately.
    for (size_t i = 0; i < 200; ++i) {
        w.controller.fileList().appendRow(std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), u"/d/");
        if (i % 2 == 1) everyOther.push_back(i);
    }
    w.view.listLog.clear();
    w.view.selection = everyOther;
    w.controller.deleteSelectedRows();
    EXPECT_EQ(w.controller.fileList().rowCount(), 100u);
    // Row 1 was deleted, so the former row 2, "C", has moved up into its place.
    EXPECT_EQ(w.controller.fileList().originalName(1), u"C");
    ASSERT_EQ(w.view.listLog.size(), 1u);
    EXPECT_EQ(w.view.listLog[0].what, "reset");
}

TEST(Controller, RenameRunDisablesThe32ControlsInOrderAndSummarises) {
    Window w;
    w.addRows({u"a", u"b", u"c"});
    std::vector<std::pair<ControlId, bool>> seenDuringRun;
    w.controller.setRenameFunction([&](size_t, std::u16string_view, std::u16string_view old, std::u16string_view) {
        // Overwritten on each rename, so the last row's snapshot is the one compared. It must hold
        // the disabling calls alone: all were made before the rows and no control was enabled
        // again before the last one.
        seenDuringRun = w.view.enabledLog;
        return old == u"b" ? platform::RenameOutcome::TargetExists : platform::RenameOutcome::Ok;
    });
    w.controller.onCommand(kCommandRename);

    std::vector<std::pair<ControlId, bool>> disabled, enabled;
    // The controls are enabled again in the same order in which they were disabled, so one
    // documented list serves both halves of the log.
    for (ControlId id : documented::kRunDisableOrder) {
        disabled.emplace_back(id, false);
        enabled.emplace_back(id, true);
    }
    EXPECT_EQ(seenDuringRun, disabled);
    auto all = disabled;
    all.insert(all.end(), enabled.begin(), enabled.end());
    EXPECT_EQ(w.view.enabledLog, all);
    EXPECT_EQ(w.column(Column::Status), (Names{u"已处理", u"新文件已存在", u"已处理"}));
    EXPECT_EQ(w.view.messages, Names{u"总共:3个文件\n已处理:2个文件\n错误:1个文件\n"});
}

TEST(Controller, RenameRunOnAnEmptyListShowsNoSummary) {
    Window w;
    w.controller.renameRun();
    // 32 controls disabled and 32 enabled: an empty run still goes through the whole procedure and
    // only leaves out its summary.
    EXPECT_EQ(w.view.enabledLog.size(), 64u);
    EXPECT_TRUE(w.view.messages.empty());
}

TEST(Controller, CaseCommandsCheckThePartsThenTheSelectionThenRename) {
    Window w;
    w.addRows({u"report.txt", u"Photo.JPG"});
    int renames = 0;
    w.controller.setRenameFunction([&](auto, auto, auto, auto) { return ++renames, platform::RenameOutcome::Ok; });

    // The checks come in a fixed order: with no part of the name chosen the first message appears,
    // although the selection is missing too. Once a part is checked, the second click gets as far
    // as the selection.
    w.controller.onClicked(kUpperCase);
    w.view.checked.insert(kFormatExtension);
    w.controller.onClicked(kUpperCase);
    EXPECT_EQ(w.view.messages, (Names{u"请先选中要 格式化文件名 还是要 格式化扩展名", u"请先选中要格式化的文件"}));
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(w.column(Column::NewName), (Names{u"report.txt", u"Photo.JPG"}));

    w.view.selection = {0};
    w.view.messages.clear();
    w.controller.onClicked(kUpperCase);
    EXPECT_EQ(renames, 2);  // every row is renamed, not only the selected one
    // Only the selected row's extension changes case. The other row counts as renamed with the
    // name it already has, which is why the summary says two processed.
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"report.TXT", u"Photo.JPG"}));
    EXPECT_EQ(w.view.messages, Names{u"总共:2个文件\n已处理:2个文件\n错误:0个文件\n"});
}

TEST(Controller, AttributeCommandNeedsASelection) {
    Window w;
    w.addRows({u"a"});
    w.controller.onClicked(kSetHidden);
    EXPECT_EQ(w.view.messages, Names{u"请先选中要修改属性的文件"});
}

TEST(Controller, CheckBoxesAndLabelsRunNothing) {
    Window w;
    w.addRows({u"a"});
    // addRows has logged its append, so the log is cleared to leave only what the clicks cause.
    w.view.listLog.clear();
    for (ControlId id : {kFormatBaseName, kFormatExtension, kNameLabel, kTab}) w.controller.onClicked(id);
    EXPECT_TRUE(w.view.listLog.empty());
    EXPECT_TRUE(w.view.messages.empty());
}

TEST(Controller, AddFilesAppendsThenRefreshesThePageWhateverThePickerReturned) {
    Window w;
    w.view.setText(kNameStart, u"1");
    // The first path appears twice and is added once, hence an append of 2 rows for 3 paths.
    w.view.picked = std::vector<std::u16string>{u"/x/a.txt", u"/x/b.txt", u"/x/a.txt"};
    w.view.listLog.clear();
    w.controller.onCommand(kCommandAddFiles);
    using E = RecordingView::ListEvent;
    EXPECT_EQ(w.view.listLog, (std::vector<E>{{"append", 0, 2}, {"columns", 1, 1}}));
    EXPECT_EQ(w.column(Column::NewName), (Names{u"1a.txt", u"2b.txt"}));

    // Even when the picker returns nothing the current page is applied again. Page 2 was set
    // without a tab event, so the names going back to the originals shows that the command itself
    // did the refresh.
    w.view.picked.reset();
    w.view.page = 2;
    w.view.listLog.clear();
    w.controller.onCommand(kCommandAddFiles);
    EXPECT_EQ(w.view.listLog, (std::vector<E>{{"columns", 1, 1}}));
    EXPECT_EQ(w.column(Column::NewName), (Names{u"a.txt", u"b.txt"}));
}

TEST(Controller, HelpAndSystemCommands) {
    Window w;
    w.controller.onCommand(kCommandHelp);
    w.controller.onCommand(kCommandWebAddress);
    w.controller.onCommand(kCommandAbout);
    // The help command opens the web address as well, which makes two.
    EXPECT_EQ(w.view.webOpened, 2);
    EXPECT_EQ(w.view.aboutShown, 1);
    // 0x1F differs from 16 (0x10) only in its low four bits, which do not count in a system
    // command, so both open the about box. 32 (0x20) is another command and is left to the
    // platform. With the menu command before, the box is shown three times.
    EXPECT_TRUE(w.controller.onSystemCommand(16));
    EXPECT_TRUE(w.controller.onSystemCommand(0x1F));
    EXPECT_FALSE(w.controller.onSystemCommand(0xF060));  // close: the platform's
    EXPECT_FALSE(w.controller.onSystemCommand(32));
    EXPECT_EQ(w.view.aboutShown, 3);
}

// More folders than the system's watches allow this program: none is watched, and the marks follow
// the disk on activation only; fewer again, and the watch resumes.
TEST(Controller, FolderWatchGivesWayPastItsBudget) {
    Window w;
    w.controller.enableFolderWatch();
    EXPECT_EQ(w.controller.folderWatchOutcome(), platform::FolderWatch::Outcome::Watching);
    std::vector<std::u16string> paths;
    // The inclusive bound makes one folder more than the budget, with one path in each. The
    // folders need not exist for the limit to be reached.
    for (size_t i = 0; i <= platform::FolderWatch::folderBudget(); ++i) {
        const std::string folder = std::to_string(i);
        paths.push_back(u"/nowhere/" + std::u16string(folder.begin(), folder.end()) + u"/a");
    }
    w.controller.appendPaths(paths);
    EXPECT_EQ(w.controller.folderWatchOutcome(), platform::FolderWatch::Outcome::TooMany);
    // Keeps row 0 only, which leaves a single folder and brings the list back within the budget.
    for (size_t row = 1; row < w.list.rowCount(); ++row) w.view.selection.push_back(row);
    w.controller.deleteSelectedRows();
    EXPECT_EQ(w.controller.folderWatchOutcome(), platform::FolderWatch::Outcome::Watching);
}

// Everything that can reach the controller while a run works, as the view's event handling would
// deliver it between two rows: none of it may change the rows, start a command or open a box.
TEST(CommandProtocol, EveryEntryPointIsRefusedWhileARunWorks) {
    Window w;
    w.addRows({u"a", u"b", u"c", u"d"});
    w.view.setText(kNameTemplate, u"x_原文件名");
    // Selection, picked path and checked part are set up beforehand so that delete, add and the
    // case commands would have an effect if one of them got through; otherwise a refusal could not
    // be told from a command with nothing to do.
    w.view.selection = {0, 1};
    w.view.picked = std::vector<std::u16string>{u"/e/new"};
    w.view.checked.insert(kFormatBaseName);
    Names renamedTo;
    w.controller.setRenameFunction([&](size_t, std::u16string_view, std::u16string_view, std::u16string_view newName) {
        renamedTo.emplace_back(newName);
        // Inside the second of four renames: one row is finished, this one is under way and two
        // are still to come, so a change to the rows would show in the names passed later.
        if (renamedTo.size() == 2) {
            MainWindowController& c = w.controller;
            // The fields do take the new text, as real controls would; only the controller's
            // reaction has to wait for the end of the run.
            w.view.setText(kNameTemplate, u"y_原文件名");
            w.view.setText(kExtTemplate, u"bak");
            c.onClicked(kNameAfter);
            c.onUpDownStep(kNameUpDown, +1);
            for (int command : {kCommandAddFiles, kCommandDelete, kCommandRename, kCommandUndo, kCommandHelp,
                                kCommandWebAddress, kCommandAbout}) {
                c.onCommand(command);
            }
            EXPECT_TRUE(c.onSystemCommand(kSystemCommandAbout)) << "the about item does nothing meanwhile";
            for (ControlId button : {kUpperCase, kLowerCase, kCapitalize, kSetHidden, kClearReadOnly})
                c.onClicked(button);
            // The result counts the rows added, so a refused call answers 0.
            EXPECT_EQ(c.openPaths({u"/e/dropped"}), 0u);
            EXPECT_EQ(c.appendPaths({u"/e/appended"}), 0u);
            c.deleteSelectedRows();
            c.undoLastRun();
            c.renameRun();
            EXPECT_FALSE(c.onIdle());
            c.onActivated();
            EXPECT_TRUE(c.isBusy());
        }
        return platform::RenameOutcome::Ok;
    });
    w.controller.onCommand(kCommandRename);

    EXPECT_EQ(renamedTo, (Names{u"x_a", u"x_b", u"x_c", u"x_d"})) << "one run, with the names it started with";
    EXPECT_EQ(w.column(Column::OriginalName), (Names{u"x_a", u"x_b", u"x_c", u"x_d"}));
    EXPECT_EQ(w.column(Column::Status), Names(4, u"已处理"));
    EXPECT_EQ(w.view.messages, Names{u"总共:4个文件\n已处理:4个文件\n错误:0个文件\n"});
    EXPECT_EQ(w.view.aboutShown, 0);
    EXPECT_EQ(w.view.webOpened, 0);
    EXPECT_EQ(w.view.texts[kNameIncrement], u"1");
    // Afterwards the list shows what the fields say: the new template, the number after the name.
    EXPECT_EQ(w.column(Column::NewName), (Names{u"y_x_a", u"y_x_b", u"y_x_c", u"y_x_d"}));
    EXPECT_FALSE(w.controller.isBusy());
}

// Unchanged fields leave the list as the run left it; a page changed meanwhile is switched to after it.
TEST(CommandProtocol, TheListIsRecomputedAfterACommandOnlyWhenAnInputChanged) {
    Window w;
    w.addRows({u"a", u"b"});
    w.view.setText(kNameTemplate, u"x_原文件名");
    w.controller.setRenameFunction([](auto, auto, auto, auto) { return platform::RenameOutcome::Ok; });
    w.view.listLog.clear();
    w.controller.renameRun();
    using E = RecordingView::ListEvent;
    // One report for the run's own result. A new preview would have added {"columns", 1, 1} behind
    // it.
    EXPECT_EQ(w.view.listLog, (std::vector<E>{{"columns", 0, 2}}));

    bool switched = false;
    w.controller.setRenameFunction([&](auto, auto, auto, auto) {
        // Only the first row switches the page; the flag keeps the second call from repeating it.
        if (!switched) {
            w.view.page = 2;
            w.controller.onTabChanged();
            switched = true;
            EXPECT_EQ(w.view.visible[kSetReadOnly], false) << "the page switch waits for the run";
        }
        return platform::RenameOutcome::Ok;
    });
    w.controller.renameRun();
    EXPECT_TRUE(w.view.visible[kSetReadOnly]);
    EXPECT_EQ(w.column(Column::NewName), w.column(Column::OriginalName)) << "page 2 shows the names as they are";
}

// Runs commands on real files. The folder is declared before the window, so the controller is gone
// before the folder is cleaned up.
class CommandProtocolOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.valid());
        // Without a delay the progress box is due from the first file on, which lets the tests
        // check its first entry.
        w.controller.setProgressDelay(std::chrono::milliseconds(0));
    }
    // Each file holds its own original name, so a listing entry such as "x_a=a" shows both the
    // present name and which file it is.
    void addFiles(std::initializer_list<const char*> names) {
        std::vector<std::u16string> paths;
        for (const char* name : names) {
            t.write(name, name);
            paths.push_back(t.folder() + platform::decodeFileName(name));
        }
        w.controller.openPaths(paths);
    }
    // Renames on disk; `hook` runs before the rename of each row, with the number of renames before it.
    void renameWith(std::function<void(size_t)> hook) {
        // The counter lives in the lambda and starts again at 0 with each renameWith call. A hook
        // that cancels runs before its row is renamed, yet that row is still finished, because the
        // controller stops only between rows.
        w.controller.setRenameFunction(
            [this, hook, calls = size_t{0}](auto, auto folder, auto oldName, auto newName) mutable {
                hook(calls++);
                return platform::renameNoReplace(folder, oldName, newName);
            });
    }
    using Listing = std::vector<std::string>;
    quill::testing::TempFolder t;
    Window w;
};

// 取消 during the third row: that row is finished, the rest are not touched and read "未处理", the
// summary counts the rows reached, and the undo takes back just those.
TEST_F(CommandProtocolOnDisk, CancelStopsAfterTheRowItIsOnAndUndoTakesBackThatPart) {
    addFiles({"a", "b", "c", "d", "e"});
    w.view.setText(kNameTemplate, u"x_原文件名");
    // A count of 2 means that a and b are done and c is next, so three files end up renamed.
    renameWith([&](size_t done) {
        if (done == 2) w.controller.onCancelCommand();
    });
    w.controller.renameRun();
    EXPECT_EQ(t.listing(), (Listing{"d=d", "e=e", "x_a=a", "x_b=b", "x_c=c"}));
    EXPECT_EQ(w.column(Column::Status), (Names{u"已处理", u"已处理", u"已处理", u"未处理", u"未处理"}));
    EXPECT_EQ(w.view.messages.back(), u"已取消,其余的文件未处理。\n总共:3个文件\n已处理:3个文件\n错误:0个文件\n");
    EXPECT_EQ(w.view.progress.front(), (RecordingView::Progress{1, 5, false}));
    EXPECT_EQ(w.view.progressHidden, 1);

    // An undo stopped after one row keeps the rest of the record for the next undo.
    renameWith([&](size_t) { w.controller.onCancelCommand(); });
    w.controller.undoLastRun();
    EXPECT_EQ(t.listing(), (Listing{"c=c", "d=d", "e=e", "x_a=a", "x_b=b"}));
    EXPECT_EQ(w.view.messages.back(), u"已取消,其余的文件未处理。\n总共:1个文件\n已处理:1个文件\n错误:0个文件\n");
    ASSERT_TRUE(w.controller.canUndo());
    // With no cancel this time, the second undo finishes what the record still holds, b and then
    // a, and leaves nothing to undo.
    renameWith([](size_t) {});
    w.controller.undoLastRun();
    EXPECT_EQ(t.listing(), (Listing{"a=a", "b=b", "c=c", "d=d", "e=e"}));
    EXPECT_FALSE(w.controller.canUndo());
}

// A case command is one command with the run it ends with: 取消 stops that run like any other.
TEST_F(CommandProtocolOnDisk, ACaseCommandStopsWithItsRun) {
    addFiles({"a", "b", "c"});
    w.view.page = 3;
    w.controller.onTabChanged();
    w.view.checked.insert(kFormatBaseName);
    w.view.selection = {0, 1, 2};
    // Cancelled during the second of three rows: a and b get their capitals, while c keeps its
    // name and reads as not processed.
    renameWith([&](size_t done) {
        if (done == 1) w.controller.onCancelCommand();
    });
    w.controller.onClicked(kUpperCase);
    EXPECT_EQ(t.listing(), (Listing{"A=a", "B=b", "c=c"}));
    EXPECT_EQ(w.column(Column::Status), (Names{u"已处理", u"已处理", u"未处理"}));
    EXPECT_EQ(w.view.messages.back(), u"已取消,其余的文件未处理。\n总共:2个文件\n已处理:2个文件\n错误:0个文件\n");
}

// A close request while a run works shows the box at once with its question and closes the window
// only after the summary: at the end of the run, or earlier when 取消 stops it.
TEST_F(CommandProtocolOnDisk, ACloseRequestDuringARunAsksAndClosesAfterTheSummary) {
    addFiles({"a", "b", "c"});
    w.view.setText(kNameTemplate, u"x_原文件名");
    // With an hour's delay the box would not appear by itself in this test, so a progress entry
    // can only come from the close request.
    w.controller.setProgressDelay(std::chrono::hours(1));
    renameWith([&](size_t done) {
        if (done == 1) {
            // False means the window may not close yet. The request does not stop the run: all
            // three files are renamed below.
            EXPECT_FALSE(w.controller.onCloseRequest());
            ASSERT_FALSE(w.view.progress.empty()) << "shown at once, before its delay";
            EXPECT_TRUE(w.view.progress.back().closing);
        }
    });
    w.controller.renameRun();
    EXPECT_EQ(t.listing(), (Listing{"x_a=a", "x_b=b", "x_c=c"}));
    EXPECT_EQ(w.view.closed, 1);
    // One message was out when the window closed, so the summary came first.
    EXPECT_EQ(w.view.closedAfterMessages, 1u);
    EXPECT_TRUE(w.controller.onCloseRequest()) << "no command works now";

    // The undo takes c first, where the close is requested, and b second, where the cancel comes.
    // Both go back and a keeps its new name; the window then closes after the second summary.
    renameWith([&](size_t done) {
        if (done == 0) {
            EXPECT_FALSE(w.controller.onCloseRequest());
        } else {
            w.controller.onCancelCommand();
        }
    });
    w.controller.undoLastRun();
    EXPECT_EQ(t.listing(), (Listing{"b=b", "c=c", "x_a=a"}));
    EXPECT_EQ(w.view.closed, 2);
    EXPECT_EQ(w.view.closedAfterMessages, 2u);
}

// The attribute command follows the same protocol: its box counts the selected files, 取消 stops it
// after the file it is on, and the message counts the files done.
TEST_F(CommandProtocolOnDisk, AnAttributeCommandShowsItsSelectionAndStops) {
    addFiles({"a", "b", "c"});
    w.view.selection = {0, 1, 2};
    // An attribute command calls no rename function, so the cancel comes from the progress report,
    // here the one after the first file.
    w.view.onProgress = [&] { w.controller.onCancelCommand(); };
    w.controller.onClicked(kSetReadOnly);
    EXPECT_EQ(w.view.progress.front(), (RecordingView::Progress{1, 3, false}));
    EXPECT_EQ(w.view.messages.back(), u"已取消,其余的文件未处理。\n设置属性成功:1个文件\n");
    struct stat info {};
    ASSERT_EQ(::stat(t.path("a").c_str(), &info), 0);
    // No write bit is left for owner, group or others on the first file, while the second, never
    // reached, is still writable by its owner.
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(::stat(t.path("b").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    std::vector<std::pair<ControlId, bool>> expected;
    // First the whole list disabled, then the whole list enabled, also when the command was
    // stopped early.
    for (bool on : {false, true}) {
        for (ControlId id : documented::kRunDisableOrder) expected.emplace_back(id, on);
    }
    EXPECT_EQ(w.view.enabledLog, expected) << "the controls are disabled as for a run";
}

}  // namespace
}  // namespace quill
