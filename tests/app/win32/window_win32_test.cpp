#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <windows.h>
#include <shlobj.h>

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "platform/attributes.h"
#include "platform/rename.h"
#include "tests/support/temp_folder.h"
#include "win32_driver.h"

namespace quill::testing {
namespace {

using Names = std::vector<std::string>;

class WindowWin32Test : public Win32WindowTest {
protected:
    // Rows for files made in a fresh folder, as the add command lists them.
    void addFiles(const Names& names) {
        ASSERT_TRUE(folder.valid());
        std::vector<std::u16string> paths;
        for (const std::string& name : names) {
            folder.write(name, name);
            paths.push_back(folder.folder() + u16(name));
        }
        dlg->controller().appendPaths(paths);
        dlg->controller().pageSwitch();
    }

    TempFolder folder;
};

bool visible(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// A control of each page that only that page shows.
constexpr std::array<ControlId, kPageCount> kPagesFirstControl = {kNameTemplate, kExtTemplate, kSetReadOnly,
                                                                  kFormatBaseName};

TEST_F(WindowWin32Test, OpensAtItsSizeOnTheFileNamePageWithTheInitialValues) {
    RECT outer{};
    GetWindowRect(window(), &outer);
    EXPECT_EQ(outer.right - outer.left, 763);
    EXPECT_EQ(outer.bottom - outer.top, 503);
    EXPECT_EQ(windowTextOf(window()), kWindowTitle);
    EXPECT_TRUE(GetWindowLongPtrW(window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(GetFocus(), item(kNameTemplate));
    EXPECT_EQ(SendMessageW(item(kTab), TCM_GETCURSEL, 0, 0), 0);

    for (const TemplateControl& control : kMainTemplate) {
        ASSERT_NE(item(control.id), nullptr) << control.id;
        EXPECT_EQ(visible(item(control.id)), control.page == 0 || control.page == kNoPage) << control.id;
        if (!captionOf(control.id).empty()) {
            EXPECT_EQ(windowTextOf(item(control.id)), captionOf(control.id)) << control.id;
        }
    }
    const std::pair<ControlId, const char*> texts[] = {
        {kNameTemplate, "原文件名"}, {kNameStart, ""}, {kNameIncrement, "1"}, {kNameSearch, ""}, {kNameReplacement, ""},
        {kExtTemplate, "原扩展名"},  {kExtStart, ""},  {kExtIncrement, "1"},  {kExtSearch, ""},  {kExtReplacement, ""}};
    for (const auto& [id, value] : texts) EXPECT_EQ(text(id), value) << id;
    for (ControlId id : {kNameBefore, kNameAfter, kExtBefore, kExtAfter, kFormatBaseName, kFormatExtension}) {
        EXPECT_EQ(checked(id), id == kNameBefore || id == kExtBefore) << id;
    }

    wchar_t caption[64] = {};
    for (int page = 0; page < kPageCount; ++page) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = caption;
        tab.cchTextMax = 64;
        SendMessageW(item(kTab), TCM_GETITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&tab));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(caption)), kPageCaptions[static_cast<size_t>(page)]);
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), kColumnCount);
    const DWORD extended = static_cast<DWORD>(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
    const LONG_PTR listStyle = GetWindowLongPtrW(list(), GWL_STYLE);
    EXPECT_TRUE(listStyle & LVS_OWNERDATA);
    EXPECT_TRUE(listStyle & LVS_SHOWSELALWAYS);
    EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
}

TEST_F(WindowWin32Test, MenusToolbarAndSystemMenuCarryTheirCommands) {
    // The edit menu before the help menu, its undo disabled until a run renamed something.
    HMENU edit = GetSubMenu(GetMenu(window()), 0);
    ASSERT_NE(edit, nullptr);
    wchar_t entry[128] = {};
    GetMenuStringW(GetMenu(window()), 0, entry, 128, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry)), kEditMenuTitle);
    ASSERT_EQ(GetMenuItemCount(edit), 3);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(edit, 0)), kCommandUndo);
    GetMenuStringW(edit, 0, entry, 128, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry)), kEditMenuUndo);
    EXPECT_TRUE(GetMenuState(edit, kCommandUndo, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(edit, 1, MF_BYPOSITION) & MF_SEPARATOR);
    // Then the run's order, a check item, unchecked.
    EXPECT_EQ(static_cast<int>(GetMenuItemID(edit, 2)), kCommandResolveOrder);
    GetMenuStringW(edit, 2, entry, 128, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry)), u"自动调整处理顺序(&O)");
    EXPECT_FALSE(GetMenuState(edit, kCommandResolveOrder, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED));

    HMENU help = GetSubMenu(GetMenu(window()), 1);
    ASSERT_NE(help, nullptr);
    GetMenuStringW(GetMenu(window()), 1, entry, 128, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry)), kHelpMenuTitle);
    const std::array<int, 5> ids = {kCommandHelp, 0, kCommandWebAddress, 0, kCommandAbout};
    ASSERT_EQ(GetMenuItemCount(help), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<int>(GetMenuItemID(help, i)), ids[static_cast<size_t>(i)]) << i;
    GetMenuStringW(help, kCommandWebAddress, entry, 128, MF_BYCOMMAND);
    EXPECT_EQ(utf8(reinterpret_cast<const char16_t*>(entry)), "www.quillmark.example");

    HMENU system = GetSystemMenu(window(), FALSE);
    const int last = GetMenuItemCount(system) - 1;
    EXPECT_EQ(GetMenuItemID(system, last), kSystemCommandAbout);
    EXPECT_EQ(GetMenuState(system, static_cast<UINT>(last - 1), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    GetMenuStringW(system, static_cast<UINT>(last), entry, 128, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry)), kSystemMenuAbout);

    HWND bar = dlg->toolBar();
    ASSERT_EQ(GetDlgCtrlID(bar), kToolbar);
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        TBBUTTON button{};
        SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, kToolbarButtons[static_cast<size_t>(i)].command);
    }
    int faceWidth = 0, faceHeight = 0;
    ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0)), &faceWidth,
                          &faceHeight);
    EXPECT_EQ(faceWidth, 75);
    EXPECT_EQ(faceHeight, 25);
    RECT client{};
    GetClientRect(window(), &client);
    const RECT barRect = rectOf(kToolbar);
    EXPECT_EQ(barRect.left, 0);
    EXPECT_EQ(barRect.top, 0);
    EXPECT_EQ(barRect.right, client.right);
    EXPECT_LE(barRect.bottom, rectOf(kTab).top);
}

TEST_F(WindowWin32Test, PagesShareTheFileNamePagePlacesAndColumns) {
    for (size_t row = 0; row < kNamePage.size(); ++row) {
        const RECT name = rectOf(kNamePage[row]), ext = rectOf(kExtPage[row]);
        EXPECT_TRUE(EqualRect(&name, &ext)) << kExtPage[row];
    }
    const RECT label = rectOf(kNameLabel);
    const RECT first = rectOf(kSetReadOnly);
    const int height = first.bottom - first.top;
    const std::array<int, 8> tops = {0,
                                     height + 6,
                                     2 * height + 19,
                                     3 * height + 25,
                                     4 * height + 38,
                                     5 * height + 44,
                                     6 * height + 57,
                                     7 * height + 63};
    for (size_t i = 0; i < kAttributePage.size(); ++i) {
        const RECT button = rectOf(kAttributePage[i]);
        EXPECT_EQ(button.left, label.left) << kAttributePage[i];
        EXPECT_EQ(button.top, label.top + tops[i]) << kAttributePage[i];
        EXPECT_EQ(button.right - button.left, first.right - first.left) << kAttributePage[i];
    }
    EXPECT_EQ(rectOf(kFormatBaseName).top, label.top);
    EXPECT_EQ(rectOf(kFormatExtension).top, rectOf(kFormatBaseName).bottom + 6);
    EXPECT_EQ(rectOf(kUpperCase).top, rectOf(kFormatExtension).bottom + 8);
    EXPECT_EQ(rectOf(kCapitalize).top, rectOf(kLowerCase).bottom + 6);

    // The up-down sits inside its field's right end, over the field's border as the system places it.
    EXPECT_GE(rectOf(kNameIncrement).right, rectOf(kNameUpDown).left);
    EXPECT_LE(rectOf(kNameIncrement).right, rectOf(kNameUpDown).left + 2);
    EXPECT_EQ(rectOf(kNameIncrement).top, rectOf(kNameUpDown).top);

    // The column rule takes the list's client width, inside its border.
    RECT client{};
    GetClientRect(list(), &client);
    const int w = client.right;
    EXPECT_LT(w, rectOf(kList).right - rectOf(kList).left);
    for (int c = 0; c < kColumnCount; ++c) {
        const int expected = c == 3 ? 2 : c == 2 ? w / 3 - 8 : w / 3;
        EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), expected) << c;
    }
}

TEST_F(WindowWin32Test, ResizingMovesListAndTabEdgesOnlyAndNeverBelowTheFirstSize) {
    const RECT tab = rectOf(kTab), listRect = rectOf(kList), label = rectOf(kNameLabel), bar = rectOf(kToolbar);
    SendMessageW(list(), LVM_SETCOLUMNWIDTH, 0, 40);  // a width the user dragged
    RECT outer{};
    GetWindowRect(window(), &outer);
    SetWindowPos(window(), nullptr, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top + 100,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT tab2 = rectOf(kTab), list2 = rectOf(kList), label2 = rectOf(kNameLabel), bar2 = rectOf(kToolbar);
    EXPECT_EQ(tab2.bottom, tab.bottom + 100);
    EXPECT_EQ(tab2.right - tab2.left, tab.right - tab.left);
    EXPECT_EQ(list2.right, listRect.right + 100);
    EXPECT_EQ(list2.bottom, listRect.bottom + 100);
    EXPECT_TRUE(EqualRect(&label, &label2));
    EXPECT_TRUE(EqualRect(&bar, &bar2));
    RECT client{};
    GetClientRect(list(), &client);
    EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, 0, 0), client.right / 3);

    // Rows enough for a vertical scroll bar: the columns take the narrower client area, so no
    // horizontal one shows.
    std::vector<std::u16string> many;
    for (int i = 0; i < 200; ++i) many.push_back(u"C:\\nowhere\\" + u16(std::to_string(i)) + u".txt");
    ASSERT_EQ(dlg->controller().appendPaths(many), 200u);
    const LONG style = GetWindowLongW(list(), GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    RECT narrower{};
    GetClientRect(list(), &narrower);
    EXPECT_LT(narrower.right, client.right);
    EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, 0, 0), narrower.right / 3);

    MINMAXINFO limits{};
    SendMessageW(window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 763);
    EXPECT_EQ(limits.ptMinTrackSize.y, 503);
}

TEST_F(WindowWin32Test, EveryInputRecomputesTheNewNameColumn) {
    addFiles({"a.txt", "b.txt"});
    struct Step {
        ControlId id;
        const char* text;
        Names names;
    };
    const Step name[] = {
        {kNameTemplate, "图原文件名", {"图a.txt", "图b.txt"}}, {kNameStart, "01", {"01图a.txt", "02图b.txt"}},
        {kNameIncrement, "5", {"01图a.txt", "06图b.txt"}},     {kNameSearch, "图", {"01a.txt", "06b.txt"}},
        {kNameReplacement, "文", {"01文a.txt", "06文b.txt"}},
    };
    for (const Step& step : name) {
        setText(step.id, step.text);
        EXPECT_EQ(column(Column::NewName), step.names) << step.id;
    }
    click(kNameAfter);
    EXPECT_TRUE(checked(kNameAfter));
    EXPECT_FALSE(checked(kNameBefore));
    EXPECT_EQ(column(Column::NewName), (Names{"文a01.txt", "文b06.txt"}));
    // Only the checked button of the pair is a Tab stop.
    EXPECT_TRUE(GetWindowLongPtrW(item(kNameAfter), GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtrW(item(kNameBefore), GWL_STYLE) & WS_TABSTOP);

    showPage(1);
    const Step ext[] = {
        {kExtStart, "1", {"a.1txt", "b.2txt"}},
        {kExtIncrement, "-1", {"a.1txt", "b.0txt"}},
        {kExtSearch, "t", {"a.1x", "b.0x"}},
        {kExtReplacement, "旧", {"a.1旧x旧", "b.0旧x旧"}},
    };
    for (const Step& step : ext) {
        setText(step.id, step.text);
        EXPECT_EQ(column(Column::NewName), step.names) << step.id;
    }
    click(kExtAfter);
    EXPECT_EQ(column(Column::NewName), (Names{"a.旧x旧1", "b.旧x旧0"}));
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(column(Column::Status), (Names{"未处理", "未处理"}));
}

TEST_F(WindowWin32Test, NewNamesNotYetShownAreComputedWhileTheWindowIsIdle) {
    // More rows than the list shows, so drawing it does not compute them all.
    std::vector<std::u16string> paths;
    for (int i = 0; i < 500; ++i) paths.push_back(u"C:\\nowhere\\" + u16(std::to_string(i)) + u".txt");
    dlg->controller().openPaths(paths);
    setText(kNameStart, "1");
    const FileList& files = dlg->controller().fileList();
    ASSERT_TRUE(files.hasPendingNewNames());
    // The window's own timer computes them once no input waits; nothing here reads a cell.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (files.hasPendingNewNames() && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    EXPECT_FALSE(files.hasPendingNewNames());
    EXPECT_EQ(column(Column::NewName)[499], "500499.txt");
}

TEST_F(WindowWin32Test, UpDownArrowsAndArrowKeysStepTheIncrementWithoutGrouping) {
    addFiles({"a.txt", "b.txt"});
    setText(kNameStart, "1");
    // The arrow keys in the field, through the up-down attached to it.
    SendMessageW(item(kNameIncrement), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(text(kNameIncrement), "2");
    EXPECT_EQ(column(Column::NewName), (Names{"1a.txt", "3b.txt"}));
    SendMessageW(item(kNameIncrement), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(text(kNameIncrement), "1");
    setText(kNameIncrement, "999");
    SendMessageW(item(kNameIncrement), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(text(kNameIncrement), "1000");
    SendMessageW(item(kNameIncrement), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(text(kNameIncrement), "1001");
    EXPECT_EQ(column(Column::NewName), (Names{"1a.txt", "1002b.txt"}));
    setText(kNameIncrement, "32767");
    SendMessageW(item(kNameIncrement), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(text(kNameIncrement), "32767");  // no wrapping at the end

    // A click on the upper arrow of the extension page's up-down.
    showPage(1);
    setText(kExtStart, "1");
    HWND upDown = item(kExtUpDown);
    RECT arrows{};
    GetClientRect(upDown, &arrows);
    const LPARAM upper = MAKELPARAM(arrows.right / 2, 2);
    SendMessageW(upDown, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    SendMessageW(upDown, WM_LBUTTONUP, 0, upper);
    EXPECT_EQ(text(kExtIncrement), "2");
    EXPECT_EQ(column(Column::NewName), (Names{"a.1txt", "b.3txt"}));
}

TEST_F(WindowWin32Test, PageSwitchShowsOnePageAndRecomputesOrResets) {
    addFiles({"a.txt", "b.txt"});
    setText(kNameStart, "1");
    setText(kExtStart, "7");
    const struct {
        int page;
        Names names;
    } steps[] = {{2, {"a.txt", "b.txt"}},
                 {0, {"1a.txt", "2b.txt"}},
                 {1, {"a.7txt", "b.8txt"}},
                 {3, {"a.txt", "b.txt"}},
                 {0, {"1a.txt", "2b.txt"}}};
    for (const auto& step : steps) {
        showPage(step.page);
        for (const TemplateControl& control : kMainTemplate) {
            EXPECT_EQ(visible(item(control.id)), control.page == step.page || control.page == kNoPage)
                << "page " << step.page << " control " << control.id;
        }
        EXPECT_EQ(column(Column::NewName), step.names) << step.page;
    }
}

TEST_F(WindowWin32Test, RenameRunRenamesOnDiskAndReportsEachRow) {
    addFiles({"a.txt", "b.txt", "c.txt"});
    folder.write("2x.txt", "taken");
    setText(kNameTemplate, "x");
    setText(kNameStart, "1");
    SetFocus(item(kNameStart));
    command(kCommandRename);
    EXPECT_EQ(column(Column::Status), (Names{"已处理", "新文件已存在", "已处理"}));
    EXPECT_EQ(column(Column::OriginalName), (Names{"1x.txt", "b.txt", "3x.txt"}));
    EXPECT_EQ(folder.read("1x.txt"), "a.txt");
    EXPECT_EQ(folder.read("b.txt"), "b.txt");
    EXPECT_EQ(folder.read("2x.txt"), "taken");
    EXPECT_EQ(folder.read("3x.txt"), "c.txt");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"总共:3个文件\n已处理:2个文件\n错误:1个文件\n");
    // The inputs are enabled again and the focus is back where it was.
    for (ControlId id : kRunDisableOrder) {
        if (id != kToolbar) {
            EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
        }
    }
    EXPECT_TRUE(SendMessageW(dlg->toolBar(), TB_ISBUTTONENABLED, kCommandRename, 0));
    EXPECT_EQ(GetFocus(), item(kNameStart));
}

// Handles the window's messages, its idle timer's included, until `done` holds (at most ten seconds).
template <typename Done>
bool pumpUntil(Done done) {
    const ULONGLONG end = GetTickCount64() + 10000;
    MSG message;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Files deleted and created by another program while the window stays active: the watched folder
// brings the marks up to date without an activation.
TEST_F(WindowWin32Test, MarksFollowChangesOnDisk) {
    addFiles({"a.txt", "b.txt"});
    setText(kNameTemplate, "x_原文件名");
    const FileList& rows = dlg->controller().fileList();
    ASSERT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::Unprocessed; }));
    ASSERT_EQ(dlg->controller().folderWatchOutcome(), platform::FolderWatch::Outcome::Watching);
    std::filesystem::remove(quill::testing::nativePath(folder.path("a.txt")));
    EXPECT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::SourceMissing; }));
    folder.write("x_b.txt", "");
    EXPECT_TRUE(pumpUntil([&] { return rows.predicted(1) == Status::TargetExists; }));
}

// The marks follow the new names once the idle calls have run; undo takes the run back.
TEST_F(WindowWin32Test, MarksFollowTheNamesAndUndoTakesTheRunBack) {
    addFiles({"a.txt", "b.txt"});
    folder.write("x.txt", "taken");
    setText(kNameTemplate, "x");
    const FileList& rows = dlg->controller().fileList();
    EXPECT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::TargetExists; }));
    EXPECT_EQ(rows.predicted(1), Status::TargetExists) << "two rows, one taken name";
    setText(kNameStart, "1");
    EXPECT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::Unprocessed; }));
    EXPECT_EQ(rows.predicted(1), Status::Unprocessed);
    EXPECT_EQ(column(Column::Status), (Names{"未处理", "未处理"}));

    command(kCommandRename);
    HMENU edit = GetSubMenu(GetMenu(window()), 0);
    EXPECT_FALSE(GetMenuState(edit, kCommandUndo, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(folder.read("1x.txt"), "a.txt");
    // Once the user has changed a field, Ctrl+Z there is the field's own; elsewhere it is the undo of
    // the run.
    setText(kNameStart, "1");
    SetFocus(item(kNameTemplate));
    dialogKey(item(kNameTemplate), 'Z', true);
    EXPECT_EQ(messages.size(), 1u);
    SetFocus(item(kList));
    dialogKey(item(kList), 'Z', true);
    EXPECT_EQ(folder.read("a.txt"), "a.txt");
    EXPECT_EQ(folder.read("b.txt"), "b.txt");
    EXPECT_EQ(folder.read("x.txt"), "taken");
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt"}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], u"总共:2个文件\n已处理:2个文件\n错误:0个文件\n");
    EXPECT_TRUE(GetMenuState(edit, kCommandUndo, MF_BYCOMMAND) & MF_GRAYED);

    // A run past the progress delay shows its box from the first row on, and closes it at the end.
    dlg->controller().setProgressDelay(std::chrono::milliseconds(0));
    std::vector<std::u16string> seen;
    HWND shown = nullptr;
    dlg->controller().setRenameFunction([&](auto, auto folderCell, auto oldName, auto newName) {
        // The window's own box: the title alone would find the boxes of tests running beside this one.
        if (HWND box = dlg->progressBox()) {
            shown = box;
            EXPECT_EQ(windowTextOf(box), kProgressTitle);
            wchar_t line[64] = {};
            GetWindowTextW(GetWindow(box, GW_CHILD), line, 64);
            seen.emplace_back(reinterpret_cast<const char16_t*>(line));
        }
        return platform::renameNoReplace(folderCell, oldName, newName);
    });
    command(kCommandRename);
    EXPECT_EQ(seen, std::vector<std::u16string>{u"已完成 1 / 2"});
    EXPECT_EQ(dlg->progressBox(), nullptr);
    EXPECT_FALSE(IsWindow(shown));
}

// A long run over real files; `disturb` runs from the rename of the fifth row, and the renames after
// it wait a little each while `busy` says the disturbance is still under way, so it comes mid-run;
// settledAtRow is the row at which it was over.
class WindowWin32DuringARun : public WindowWin32Test {
protected:
    static constexpr int kRows = 400;
    void SetUp() override {
        WindowWin32Test::SetUp();
        for (int i = 0; i < kRows; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", i);
            names.emplace_back(name);
        }
        addFiles(names);
        setText(kNameTemplate, "x_原文件名");
    }
    void runDisturbedBy(const std::function<void()>& disturb, const std::function<bool()>& busy) {
        int calls = 0;
        dlg->controller().setRenameFunction([&](auto, auto folderCell, auto oldName, auto newName) {
            if (++calls == 5) disturb();
            if (calls >= 5 && !settledAtRow) {
                if (busy()) {
                    Sleep(20);
                } else {
                    settledAtRow = calls;
                }
            }
            return platform::renameNoReplace(folderCell, oldName, newName);
        });
        command(kCommandRename);
    }
    Names prefixed(const std::string& prefix, size_t from = 0, size_t count = kRows) const {
        Names out;
        for (size_t i = from; i < from + count; ++i) out.push_back(prefix + names[i] + "=" + names[i]);
        return out;
    }

    Names names;
    int settledAtRow = 0;
};

// Another process sets the name template and sends the delete, rename and about commands while the
// run works (rows 0 to 9 selected). Nothing reaches the rows: every file gets the name the run started
// with, no row is dropped, and the undo after it puts every file back under its own name.
TEST_F(WindowWin32DuringARun, MessagesFromAnotherProcessDoNotReachTheRows) {
    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    SetFocus(item(kNameStart));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring sender(self);
    sender.resize(sender.find_last_of(L"\\/") + 1);
    sender += L"quill_win32_message_sender.exe";
    std::wstring commandLine = L"\"" + sender + L"\" " + std::to_wstring(reinterpret_cast<uintptr_t>(window())) + L" " +
                               reinterpret_cast<const wchar_t*>(u16("y_原文件名").c_str());
    PROCESS_INFORMATION process{};
    runDisturbedBy(
        [&] {
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            ASSERT_TRUE(CreateProcessW(sender.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &process));
        },
        [&] { return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; });
    ASSERT_GT(settledAtRow, 0) << "the messages were all handled during the run";
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(exitCode, 0u) << "every message was answered";

    EXPECT_EQ(folder.listing(), prefixed("x_"));
    EXPECT_EQ(rowCount(), kRows);
    EXPECT_EQ(column(Column::Status), Names(kRows, "已处理"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"总共:400个文件\n已处理:400个文件\n错误:0个文件\n");
    EXPECT_EQ(CAboutDlg::openWindow(), nullptr);
    EXPECT_EQ(GetFocus(), item(kNameStart)) << "the focus is back where it was";
    EXPECT_EQ(text(kNameTemplate), "y_原文件名");
    EXPECT_EQ(listText(list(), 7, static_cast<int>(Column::NewName)), u"y_x_f007") << "recomputed after the run";

    dlg->controller().setRenameFunction({});
    command(kCommandUndo);
    Names back;
    for (const std::string& name : names) back.push_back(name + "=" + name);
    EXPECT_EQ(folder.listing(), back);
}

// The close box during a run shows the progress box at once with its question; its 取消 stops the
// run after the row it is on, and the window closes after the summary.
TEST_F(WindowWin32DuringARun, ACloseRequestAsksInTheBoxAndItsCancelStopsTheRun) {
    const std::u16string question(kProgressCloseQuestion);
    HWND cancel = nullptr;
    // Only the close request shows the box here, however long the run's first rows take.
    dlg->controller().setProgressDelay(std::chrono::hours(1));
    runDisturbedBy([&] { PostMessageW(window(), WM_CLOSE, 0, 0); },
                   [&] {
                       HWND box = dlg->progressBox();
                       if (!box) return true;
                       if (!cancel) {
                           HWND asked = FindWindowExW(box, nullptr, L"STATIC",
                                                      reinterpret_cast<const wchar_t*>(question.c_str()));
                           EXPECT_TRUE(asked && IsWindowVisible(asked));
                           cancel = GetDlgItem(box, IDCANCEL);
                           EXPECT_EQ(windowTextOf(cancel), kProgressCancel);
                           PostMessageW(cancel, BM_CLICK, 0, 0);
                       }
                       return true;  // until the run stops
                   });
    ASSERT_NE(cancel, nullptr) << "the box showed";
    EXPECT_EQ(settledAtRow, 0) << "the run stopped while the rows were still slowed";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(0, 4), u"已取消,");
    EXPECT_EQ(window(), nullptr) << "closed after the summary";
    const Names listing = folder.listing();
    const auto renamed = std::count_if(listing.begin(), listing.end(),
                                       [](const std::string& entry) { return entry.rfind("x_", 0) == 0; });
    EXPECT_GE(renamed, 5);
    EXPECT_LT(renamed, kRows);
}

// The tip the list view asks for when the pointer rests on a row.
std::u16string infoTip(HWND window, HWND list, int row) {
    wchar_t text[256] = {};
    NMLVGETINFOTIPW tip{};
    tip.hdr = {list, static_cast<UINT_PTR>(kList), static_cast<UINT>(LVN_GETINFOTIPW)};
    tip.pszText = text;
    tip.cchTextMax = 256;
    tip.iItem = row;
    SendMessageW(window, WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&tip));
    return reinterpret_cast<const char16_t*>(text);
}

// Shifting f1 f2 f3 to f2 f3 f4: the tips of the first two name the edit menu's option; its item,
// chosen as the menu chooses it, gets its check and the run renames all three.
TEST_F(WindowWin32Test, TheOrderOptionOfTheEditMenuFreesEachTargetFirst) {
    addFiles({"f1", "f2", "f3"});
    setText(kNameTemplate, "f");
    setText(kNameStart, "2");
    click(kNameAfter);
    const FileList& rows = dlg->controller().fileList();
    ASSERT_TRUE(pumpUntil([&] { return rows.predictedFreedLater(0) && rows.predictedFreedLater(1); }));
    EXPECT_EQ(infoTip(window(), list(), 0), kFreedLaterTip);
    EXPECT_EQ(infoTip(window(), list(), 2), u"");

    HMENU edit = GetSubMenu(GetMenu(window()), 0);
    SendMessageW(window(), WM_COMMAND, MAKEWPARAM(kCommandResolveOrder, 0), 0);
    EXPECT_TRUE(GetMenuState(edit, kCommandResolveOrder, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::Unprocessed && !rows.predictedFreedLater(0); }));
    EXPECT_EQ(infoTip(window(), list(), 0), u"");
    command(kCommandRename);
    EXPECT_EQ(column(Column::Status), (Names{"已处理", "已处理", "已处理"}));
    EXPECT_EQ(folder.read("f2"), "f1");
    EXPECT_EQ(folder.read("f4"), "f3");
    EXPECT_FALSE(folder.exists("f1"));

    // The list turned round numbers f4 f3 f2 as f2 f3 f4: f2 and f4 trade names through a temporary one.
    command(kCommandReverse);
    ASSERT_EQ(column(Column::NewName), (Names{"f2", "f3", "f4"}));
    command(kCommandRename);
    EXPECT_EQ(column(Column::Status), (Names{"已处理", "已处理", "已处理"}));
    EXPECT_EQ(folder.listing(), (Names{"f2=f3", "f3=f2", "f4=f1"}));

    SendMessageW(window(), WM_COMMAND, MAKEWPARAM(kCommandResolveOrder, 0), 0);
    EXPECT_FALSE(GetMenuState(edit, kCommandResolveOrder, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(dlg->controller().resolvesOrder());
}

TEST_F(WindowWin32Test, DeleteRemovesExactlyTheSelectedRowsOrAsksForASelection) {
    addFiles({"0.txt", "1.txt", "2.txt", "3.txt", "4.txt"});
    command(kCommandDelete);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"请先选中要删除的文件!");
    EXPECT_EQ(rowCount(), 5);

    select({3, 1});
    command(kCommandDelete);
    EXPECT_EQ(column(Column::OriginalName), (Names{"0.txt", "2.txt", "4.txt"}));
    EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_EQ(messages.size(), 1u);
    select({0, 1, 2});
    command(kCommandDelete);
    EXPECT_EQ(rowCount(), 0);
}

// After a delete nothing is selected, the first row shown stays (as far down as the rows left allow)
// and the focus is on the row that took the first removed row's place, in view. Every fifth row makes
// more separate runs than the list is told of one by one.
TEST_F(WindowWin32Test, DeleteKeepsTheShownRowsAndFocusesWhereTheRemovedRowsWere) {
    struct Case {
        const char* name;
        int top;
        std::vector<int> selected;
        int focus;
    };
    const auto every = [](int from, int to, int step) {
        std::vector<int> rows;
        for (int row = from; row < to; row += step) rows.push_back(row);
        return rows;
    };
    const Case cases[] = {
        {"every fifth row below the first shown", 100, every(105, 400, 5), 105},
        {"a block in view", 100, every(102, 150, 1), 102},
        {"a block out of view", 100, every(300, 350, 1), 300},
        {"the rows after the first shown ones", 300, every(310, 400, 1), 309},
        {"every row", 0, every(0, 400, 1), -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        dlg = std::make_unique<CQuillmarkDlg>();
        ASSERT_NE(dlg->Create(), nullptr);
        std::vector<std::u16string> paths;
        for (int row = 0; row < 400; ++row) paths.push_back(u"C:\\rows\\" + u16(std::to_string(row)) + u".txt");
        dlg->controller().appendPaths(paths);
        RECT item{LVIR_BOUNDS, 0, 0, 0};
        ASSERT_TRUE(SendMessageW(list(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)));
        SendMessageW(list(), LVM_SCROLL, 0, test.top * (item.bottom - item.top));
        ASSERT_EQ(SendMessageW(list(), LVM_GETTOPINDEX, 0, 0), test.top);
        select(test.selected);
        command(kCommandDelete);

        const int rows = 400 - static_cast<int>(test.selected.size());
        ASSERT_EQ(rowCount(), rows);
        EXPECT_EQ(dlg->controller().fileList().rowCount(), static_cast<size_t>(rows));
        EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
        EXPECT_EQ(SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), test.focus);
        if (rows == 0) continue;
        const auto top = static_cast<int>(SendMessageW(list(), LVM_GETTOPINDEX, 0, 0));
        const auto perPage = static_cast<int>(SendMessageW(list(), LVM_GETCOUNTPERPAGE, 0, 0));
        int shownTop = std::min(test.top, std::max(0, rows - perPage));
        if (test.focus >= shownTop + perPage) shownTop = test.focus - perPage + 1;
        EXPECT_EQ(top, shownTop);
        // The row after the first removed one: what is shown there is the list's own row.
        EXPECT_EQ(listText(list(), test.focus, static_cast<int>(Column::OriginalName)),
                  dlg->controller().fileList().cell(static_cast<size_t>(test.focus), Column::OriginalName));
        // The list still selects as before.
        select({0, rows - 1});
        EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 2);
        EXPECT_EQ(dlg->controller().isListCommandEnabled(kCommandDelete), true);
    }
}

// The header's arrow on a column: +1 ascending, -1 descending, 0 none.
int sortArrow(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    return (item.fmt & HDF_SORTUP) ? 1 : (item.fmt & HDF_SORTDOWN) ? -1 : 0;
}

// A click on a header button, as the mouse gives it: the header tells the list, the list the window.
void clickHeader(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT button{};
    SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&button));
    const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
}

TEST_F(WindowWin32Test, HeaderClicksSortWithTheArrowAndASecondClickReverses) {
    addFiles({"IMG_10.jpg", "b.txt", "IMG_2.jpg", "a.txt"});
    setText(kNameStart, "1");
    setText(kNameTemplate, "f");
    select({1});  // b.txt
    const Names ascending = {"a.txt", "b.txt", "IMG_2.jpg", "IMG_10.jpg"};
    const Names descending(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(sortArrow(list(), 0), 0);

    clickHeader(list(), static_cast<int>(Column::OriginalName));
    EXPECT_EQ(column(Column::OriginalName), ascending);
    EXPECT_EQ(sortArrow(list(), 0), 1);
    EXPECT_EQ(dlg->selectedRows(), (Selection{1}));
    EXPECT_EQ(column(Column::NewName), (Names{"1f.txt", "2f.txt", "3f.jpg", "4f.jpg"}));

    clickHeader(list(), static_cast<int>(Column::OriginalName));
    EXPECT_EQ(column(Column::OriginalName), descending);
    EXPECT_EQ(sortArrow(list(), 0), -1);
    EXPECT_EQ(dlg->selectedRows(), (Selection{2}));

    // The path column does not sort; the status column does, and takes the arrow.
    clickHeader(list(), static_cast<int>(Column::Folder));
    EXPECT_EQ(column(Column::OriginalName), descending);
    EXPECT_EQ(sortArrow(list(), 0), -1);
    clickHeader(list(), static_cast<int>(Column::Status));
    EXPECT_EQ(sortArrow(list(), 0), 0);
    EXPECT_EQ(sortArrow(list(), static_cast<int>(Column::Status)), 1);
}

TEST_F(WindowWin32Test, ContextMenuAndAltArrowsOrderAndMoveTheSelectedRows) {
    addFiles({"c.txt", "a.txt", "d.txt", "b.txt"});
    select({});
    // The menu key in the list opens its menu under the focused row. Inside the menu's own loop: its
    // items as shown, then Down and Enter choose the first, sort by name.
    std::vector<std::pair<std::u16string, bool>> items;
    const bool chosen = InsideModal::run(
        [&] {
            SetFocus(list());
            dialogKey(list(), VK_APPS);
        },
        [&] {
            HMENU menu = dlg->listMenu();
            if (!menu) return false;
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t caption[64] = {};
                GetMenuStringW(menu, static_cast<UINT>(i), caption, 64, MF_BYPOSITION);
                const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                if (state & MF_SEPARATOR) continue;
                items.emplace_back(reinterpret_cast<const char16_t*>(caption), (state & MF_GRAYED) == 0);
            }
            PostMessageW(window(), WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(window(), WM_KEYDOWN, VK_RETURN, 0);
            return true;
        });
    ASSERT_TRUE(chosen);
    std::vector<std::pair<std::u16string, bool>> expected;
    for (const MenuItem& item : kListMenu) {
        const bool needsSelection =
            item.command == kCommandMoveUp || item.command == kCommandMoveDown || item.command == kCommandDelete;
        if (item.command != 0) expected.emplace_back(item.caption, !needsSelection);
    }
    EXPECT_EQ(items, expected);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(sortArrow(list(), 0), 1);

    // Alt+Up and Alt+Down in the list move the selected rows as a block; they stay selected.
    auto altKey = [&](UINT key) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE saved = keys[VK_MENU];
        keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
        MSG message{list(), WM_SYSKEYDOWN, key, static_cast<LPARAM>(1 | (1u << 29)), 0, {}};
        const bool handled = CallMsgFilterW(&message, MSGF_DIALOGBOX);
        keys[VK_MENU] = saved;
        SetKeyboardState(keys);
        return handled;
    };
    select({2, 3});
    EXPECT_TRUE(altKey(VK_UP));
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "c.txt", "d.txt", "b.txt"}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{1, 2}));
    EXPECT_EQ(sortArrow(list(), 0), 0);
    altKey(VK_UP);
    altKey(VK_UP);  // at the top: nothing moves
    EXPECT_EQ(column(Column::OriginalName), (Names{"c.txt", "d.txt", "a.txt", "b.txt"}));
    EXPECT_TRUE(altKey(VK_DOWN));
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "c.txt", "d.txt", "b.txt"}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{1, 2}));
    EXPECT_EQ(SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);

    // Shift+F10 opens it too, now with the moves and delete enabled; Esc closes it.
    std::vector<bool> enabled;
    ASSERT_TRUE(InsideModal::run(
        [&] { dialogKey(list(), VK_F10, false, true); },
        [&] {
            HMENU menu = dlg->listMenu();
            if (!menu) return false;
            for (int id : {kCommandMoveUp, kCommandMoveDown, kCommandDelete}) {
                enabled.push_back((GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) == 0);
            }
            EndMenu();
            return true;
        }));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(dlg->listMenu(), nullptr);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "c.txt", "d.txt", "b.txt"}));

    // A menu command reaches the window as any other.
    command(kCommandReverse);
    EXPECT_EQ(column(Column::OriginalName), (Names{"b.txt", "d.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{1, 2}));
}

TEST_F(WindowWin32Test, AttributeAndCaseButtonsActOnTheSelectedFiles) {
    addFiles({"a.txt", "b.txt"});
    const std::u16string a = folder.folder() + u"a.txt";
    showPage(2);
    select({0});
    click(kSetHidden);
    EXPECT_TRUE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(a.c_str())) & FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(messages.size(), 1u);
    click(kClearHidden);
    EXPECT_FALSE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(a.c_str())) & FILE_ATTRIBUTE_HIDDEN);

    showPage(3);
    messages.clear();
    click(kUpperCase);  // neither part chosen: a message, nothing renamed
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt"}));
    click(kFormatBaseName);
    EXPECT_TRUE(checked(kFormatBaseName));
    select({1});
    click(kUpperCase);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "B.txt"}));
    EXPECT_EQ(column(Column::Status)[1], "已处理");
    const Names listing = folder.listing();
    EXPECT_NE(std::find(listing.begin(), listing.end(), "B.txt=b.txt"), listing.end());
}

TEST_F(WindowWin32Test, EnterInAFieldKeepsTheWindowEscAndTheCloseBoxEndIt) {
    addFiles({"a.txt"});
    dialogKey(item(kNameTemplate), VK_RETURN);
    ASSERT_TRUE(IsWindow(window()));
    EXPECT_TRUE(messages.empty());
    dialogKey(item(kNameTemplate), VK_ESCAPE);
    EXPECT_FALSE(IsWindow(window()));
    EXPECT_EQ(dlg->window(), nullptr);
    EXPECT_EQ(folder.read("a.txt"), "a.txt");

    dlg = std::make_unique<CQuillmarkDlg>();
    ASSERT_NE(dlg->Create(), nullptr);
    HWND second = window();
    SendMessageW(second, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(WindowWin32Test, TabReachesTheCheckedRadioButtonAndTheArrowsCheckTheOther) {
    addFiles({"a.txt"});
    setText(kNameStart, "1");
    SetFocus(item(kNameIncrement));
    dialogKey(item(kNameIncrement), VK_TAB);
    EXPECT_EQ(GetFocus(), item(kNameBefore));
    dialogKey(item(kNameBefore), VK_DOWN);
    EXPECT_EQ(GetFocus(), item(kNameAfter));
    EXPECT_TRUE(checked(kNameAfter));
    EXPECT_FALSE(checked(kNameBefore));
    EXPECT_EQ(column(Column::NewName), (Names{"a1.txt"}));
    dialogKey(item(kNameAfter), VK_TAB);
    EXPECT_EQ(GetFocus(), item(kNameSearch));
    dialogKey(item(kNameSearch), VK_TAB, false, true);
    EXPECT_EQ(GetFocus(), item(kNameAfter));  // the checked one, now the pair's Tab stop
}

TEST_F(WindowWin32Test, AboutBoxOpensFromTheHelpMenuAndTheSystemMenu) {
    for (const bool fromSystemMenu : {false, true}) {
        std::u16string title;
        const bool closed = InsideModal::run(
            [&] {
                if (fromSystemMenu) {
                    SendMessageW(window(), WM_SYSCOMMAND, kSystemCommandAbout | 0x3, 0);
                } else {
                    SendMessageW(window(), WM_COMMAND, kCommandAbout, 0);
                }
            },
            [&] {
                HWND about = CAboutDlg::openWindow();
                if (!about) return false;
                title = windowTextOf(about);
                // The main window takes no input while the box is open.
                EXPECT_FALSE(IsWindowEnabled(window()));
                SendMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
                return true;
            });
        EXPECT_TRUE(closed) << fromSystemMenu;
        EXPECT_EQ(title, kAboutTitle) << fromSystemMenu;
        EXPECT_EQ(CAboutDlg::openWindow(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(window()));
    }
}

TEST_F(WindowWin32Test, LettersTypedInTheListGoToTheNextRowBeginningWithThem) {
    addFiles({"apple.txt", "Banana.txt", "berry.txt", "cherry.txt"});
    SetFocus(list());
    const struct {
        const wchar_t* typed;
        bool partial;
        int found;
    } finds[] = {{L"b", true, 1},   {L"BE", true, 2},         {L"Cher", true, 3},
                 {L"zz", true, -1}, {L"APPLE.TXT", false, 0}, {L"apple", false, -1}};
    for (const auto& find : finds) {
        LVFINDINFOW info{};
        info.flags = LVFI_STRING | (find.partial ? LVFI_PARTIAL : 0);
        info.psz = find.typed;
        EXPECT_EQ(SendMessageW(list(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)),
                  find.found)
            << find.found;
    }
}

TEST_F(WindowWin32Test, KeysPressTheirToolbarButtonsAndStepThePages) {
    addFiles({"a.txt", "b.txt", "c.txt"});
    // Delete removes rows only while the list has the keyboard focus; in a field it edits the text.
    select({0});
    dialogKey(item(kNameTemplate), VK_DELETE);
    EXPECT_EQ(rowCount(), 3);
    dialogKey(list(), VK_DELETE);
    EXPECT_EQ(column(Column::OriginalName), (Names{"b.txt", "c.txt"}));
    dialogKey(list(), 'A', true);
    EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 2);
    select({});

    setText(kNameTemplate, "k原文件名");
    const struct {
        UINT key;
        bool control;
        bool extended;
        size_t runs;  // summaries shown so far
    } runKeys[] = {{VK_F5, false, false, 1},
                   {VK_RETURN, true, false, 2},
                   {VK_RETURN, true, true, 3},
                   {VK_RETURN, false, false, 3}};
    for (const auto& press : runKeys) {
        dialogKey(item(kNameStart), press.key, press.control, false, press.extended);
        EXPECT_EQ(messages.size(), press.runs) << press.key << " " << press.control << press.extended;
    }
    EXPECT_EQ(folder.read("kb.txt"), "b.txt");  // the first run renamed; the others found nothing to do

    const struct {
        UINT key;
        bool shift;
        int page;
    } pageKeys[] = {
        {VK_TAB, false, 1}, {VK_NEXT, false, 2}, {VK_TAB, true, 1}, {VK_PRIOR, false, 0}, {VK_PRIOR, false, 3}};
    // After each switch the page's first input has the focus, so the next key goes there.
    for (const auto& press : pageKeys) {
        dialogKey(GetFocus() ? GetFocus() : item(kNameStart), press.key, true, press.shift);
        EXPECT_EQ(SendMessageW(item(kTab), TCM_GETCURSEL, 0, 0), press.page) << press.key;
        EXPECT_EQ(visible(item(kPagesFirstControl[static_cast<size_t>(press.page)])), true) << press.key;
        EXPECT_EQ(GetFocus(), item(kPagesFirstControl[static_cast<size_t>(press.page)])) << press.key;
    }
    EXPECT_EQ(column(Column::NewName), column(Column::OriginalName));  // page 3 resets the new names

    // Ctrl+O opens the picker, as the add button does.
    const bool opened = InsideModal::run([&] { dialogKey(item(kNameStart), 'O', true); },
                                         [] {
                                             if (!CSelectDialog::openWindow()) return false;
                                             PostMessageW(CSelectDialog::openWindow(), WM_COMMAND, IDCANCEL, 0);
                                             return true;
                                         });
    EXPECT_TRUE(opened);
}

// A drop as the shell hands it over: a DROPFILES block with the wide paths, each ended, then one more end.
HGLOBAL dropOf(const std::vector<std::u16string>& paths) {
    size_t units = 1;
    for (const std::u16string& path : paths) units += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* out = reinterpret_cast<char16_t*>(drop + 1);
    for (const std::u16string& path : paths) out = std::copy(path.begin(), path.end(), out) + 1;
    GlobalUnlock(memory);
    return memory;
}

TEST_F(WindowWin32Test, FilesDroppedOntoTheListAndStartPathsAreListedAsPickedOnes) {
    addFiles({"a.txt"});
    folder.makeFolder("新文件夹");
    folder.write("b.txt", "b");
    setText(kNameTemplate, "x原文件名");
    const std::u16string listed = folder.folder() + u"a.txt";
    const std::u16string dropped[] = {folder.folder() + u"b.txt", listed, folder.folder() + u16("新文件夹")};
    SendMessageW(list(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({std::begin(dropped), std::end(dropped)})), 0);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt", "新文件夹"}));
    EXPECT_EQ(column(Column::NewName), (Names{"xa.txt", "xb.txt", "x新文件夹"}));

    // The command line's paths, listed when the window opens.
    dlg = std::make_unique<CQuillmarkDlg>();
    dlg->setStartPaths({listed, folder.folder() + u"b.txt"});
    ASSERT_NE(dlg->Create(), nullptr);
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(column(Column::Folder), Names(2, folder.path() + "\\"));
}

// The list view's notifications, sent to the window as the list view sends them.
class ListNotifyTest : public WindowWin32Test {
protected:
    LRESULT notify(NMHDR& header, UINT code) {
        header.hwndFrom = list();
        header.idFrom = static_cast<UINT_PTR>(kList);
        header.code = code;
        return SendMessageW(window(), WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&header));
    }
};

// Type-to-find: the list asks for the first row at or after its start whose original name begins
// with the typed text (all of it, for a whole-name search), and goes round to the top once.
TEST_F(ListNotifyTest, TypeToFindFromEveryStartRowGoesRoundOnce) {
    addFiles({"apple", "Banana", "berry", "cherry", "bean"});
    const struct {
        const wchar_t* typed;
        bool partial;
        std::array<int, 5> foundFrom;  // the answer for a search starting at row 0, 1, ... 4
    } cases[] = {
        {L"b", true, {1, 1, 2, 4, 4}},         {L"BE", true, {2, 2, 2, 4, 4}},
        {L"a", true, {0, 0, 0, 0, 0}},         {L"ch", true, {3, 3, 3, 3, 3}},
        {L"zz", true, {-1, -1, -1, -1, -1}},   {L"BERRY", false, {2, 2, 2, 2, 2}},
        {L"ber", false, {-1, -1, -1, -1, -1}}, {L"bean!", true, {-1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        for (int start = -1; start <= 5; ++start) {
            SCOPED_TRACE(utf8(reinterpret_cast<const char16_t*>(c.typed)) + " from row " + std::to_string(start));
            NMLVFINDITEMW find{};
            find.iStart = start;
            find.lvfi.flags = LVFI_STRING | (c.partial ? LVFI_PARTIAL : 0);
            find.lvfi.psz = c.typed;
            // A start outside the list searches from the top.
            const int expected = c.foundFrom[start >= 0 && start < 5 ? static_cast<size_t>(start) : 0];
            EXPECT_EQ(notify(find.hdr, LVN_ODFINDITEMW), expected);
        }
    }
}

// A cell copied into a buffer shorter than its text: as much of it as fits before the terminator,
// which takes the buffer's last unit, and nothing written past the buffer.
TEST_F(ListNotifyTest, CellTextIsCutToTheBufferAndEndsInsideIt) {
    addFiles({"文件名很长的一个文件.txt"});
    const std::u16string cell = u16("文件名很长的一个文件.txt");
    constexpr wchar_t kUntouched = 0xFFFF;
    for (const bool throughTheList : {false, true}) {
        for (int size = 1; size <= static_cast<int>(cell.size()) + 2; ++size) {
            SCOPED_TRACE((throughTheList ? "LVM_GETITEMTEXTW, buffer of " : "LVN_GETDISPINFOW, buffer of ") +
                         std::to_string(size));
            std::wstring buffer(static_cast<size_t>(size) + 8, kUntouched);
            if (throughTheList) {
                LVITEMW item{};
                item.iSubItem = static_cast<int>(Column::OriginalName);
                item.pszText = buffer.data();
                item.cchTextMax = size;
                SendMessageW(list(), LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
                // The list may hand back its own buffer instead; then it must hold the same text.
                if (item.pszText != buffer.data()) {
                    buffer.replace(0, std::wcslen(item.pszText) + 1, item.pszText, std::wcslen(item.pszText) + 1);
                }
            } else {
                NMLVDISPINFOW info{};
                info.item.mask = LVIF_TEXT;
                info.item.iItem = 0;
                info.item.iSubItem = static_cast<int>(Column::OriginalName);
                info.item.pszText = buffer.data();
                info.item.cchTextMax = size;
                notify(info.hdr, LVN_GETDISPINFOW);
            }
            const size_t kept = std::min(cell.size(), static_cast<size_t>(size) - 1);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), kept), cell.substr(0, kept));
            EXPECT_EQ(buffer[kept], L'\0');
            EXPECT_EQ(buffer.find_first_not_of(kUntouched, static_cast<size_t>(size)), std::wstring::npos)
                << "written past the buffer";
        }
    }
}

// Custom draw: the list asks for each row and each cell, and only the new-name cell of a row marked
// to fail is drawn in a colour of its own; every other cell keeps the window's text colour.
TEST_F(ListNotifyTest, TheFailureColourIsOnlyOnTheNewNameCellOfAMarkedRow) {
    addFiles({"a.txt", "b.txt", "c.txt"});
    folder.write("x.txt", "taken");
    setText(kNameSearch, "a");
    setText(kNameReplacement, "x");  // a.txt becomes x.txt, which is taken; b and c keep their names
    const FileList& rows = dlg->controller().fileList();
    ASSERT_TRUE(pumpUntil([&] { return rows.predicted(0) == Status::TargetExists; }));
    ASSERT_EQ(rows.predicted(1), Status::Unprocessed);

    NMLVCUSTOMDRAW draw{};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(notify(draw.nmcd.hdr, NM_CUSTOMDRAW), CDRF_NOTIFYITEMDRAW);
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    EXPECT_EQ(notify(draw.nmcd.hdr, NM_CUSTOMDRAW), CDRF_NOTIFYSUBITEMDRAW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    for (const size_t row : {0u, 1u, 2u, 3u}) {  // 3: past the last row
        for (int column = 0; column < kColumnCount; ++column) {
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
            draw.nmcd.dwItemSpec = row;
            draw.iSubItem = column;
            draw.clrText = RGB(1, 2, 3);
            EXPECT_EQ(notify(draw.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_NEWFONT, CDRF_NEWFONT);
            if (row == 0 && column == static_cast<int>(Column::NewName)) {
                EXPECT_NE(draw.clrText, text);
                EXPECT_NE(draw.clrText, RGB(1, 2, 3));
            } else {
                EXPECT_EQ(draw.clrText, text) << "each cell sets its colour: the list keeps the last one";
            }
        }
    }
}

}  // namespace
}  // namespace quill::testing
