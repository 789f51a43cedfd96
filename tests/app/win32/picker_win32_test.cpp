/*
 * Drives the real file picker of the add command and checks which rows reach the main window's
 * list. The command blocks in the picker's modal loop, so each test hands InsideModal::run two
 * functions: one gives the command, the other is called again and again inside the loop until it
 * returns true. Such a step looks at the picker's present state, does what that state allows, and
 * returns false to wait for the next. What must outlive the picker is copied into locals during
 * the step and checked after the run, together with the rows and pickerState().
 */
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/show_extensions.h"
#include "tests/support/temp_folder.h"
#include "win32_driver.h"

namespace quill::testing {
namespace {

using Names = std::vector<std::string>;

// The add command's picker, driven inside its modal loop: items selected in the shell view, then OK
// or Cancel, and the rows it gave checked.
class PickerWin32Test : public Win32WindowTest {
protected:
    // The base class goes first, since the dialog used below comes from it. The folder ends up
    // with four entries at its top level, three files and "sub", which is the count the steps wait
    // for.
    void SetUp() override {
        Win32WindowTest::SetUp();
        ASSERT_TRUE(folder.valid());
        for (const char* name : {"a.txt", "b 图.txt", "c.txt"}) folder.write(name, name);
        folder.makeFolder("sub");
        folder.write("sub/inner.txt", "inner");
        // Makes the picker open in the test folder and not wherever an earlier one was left.
        dlg->pickerState().lastFolder = u16(folder.path());
    }

    // The open picker's shell view list once it lists `items` entries, else null.
    static HWND shellList(size_t items) {
        // The list sits two levels down, and GetDlgItem finds direct children only, so each level
        // is looked up in turn. Any of them can be absent while the dialog is being built or the
        // view refilled; null then tells the step to try again later.
        HWND picker = CSelectDialog::openWindow();
        HWND view = picker ? GetDlgItem(picker, 1121) : nullptr;
        HWND list = view ? GetDlgItem(view, 1) : nullptr;
        if (!list || static_cast<size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) < items) return nullptr;
        return list;
    }

    static std::string folderShown() {
        // Zeroed so that a request that fails reads as an empty path, which matches no folder.
        wchar_t path[MAX_PATH] = {};
        SendMessageW(CSelectDialog::openWindow(), CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
        return utf8(reinterpret_cast<const char16_t*>(path));
    }

    // Compares the whole text of the first column, extension included, so it relies on the view
    // showing extensions. Gives -1 when no item has the name.
    static int itemIndex(HWND list, const std::string& name) {
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            if (utf8(listText(list, item, 0)) == name) return item;
        }
        return -1;
    }

    // Opens a folder of the view as a double click on it does.
    static void openItem(HWND list, const std::string& name) {
        // The item must be in the list: with -1 the state message below would apply to every item.
        // Callers look the name up first.
        const int item = itemIndex(list, name);
        LVITEMW state{};
        // The notification alone selects nothing, so the item is selected and focused beforehand,
        // as the first press of a real double click would do.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
        NMITEMACTIVATE activate{};
        activate.hdr = {list, 1, static_cast<UINT>(NM_DBLCLK)};
        activate.iItem = item;
        // A list view reports clicks to its parent, so the parent is told here just as the control
        // itself would tell it.
        SendMessageW(GetParent(list), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&activate));
    }

    // The open dialog's look-in box and its toolbar's up button.
    static constexpr int kLookInBox = 1137;
    // A command of the toolbar and not a window of its own, so it is posted as WM_COMMAND and
    // cannot go through press().
    static constexpr int kUpFolderButton = 0xA001;

    // Sent, not posted: the call comes back after the button has handled the click, so its effect
    // can be checked on the next line.
    static void press(int button) { SendMessageW(GetDlgItem(CSelectDialog::openWindow(), button), BM_CLICK, 0, 0); }

    TempFolder folder;
};

TEST_F(PickerWin32Test, OkReturnsTheSelectedFilesAndFoldersInTheViewsOrder) {
    // Turned off first, so that finding it on while the picker is open shows that the picker did
    // it.
    platform::writeShowExtensions(false);
    Names viewOrder;
    bool extensionsShown = false;
    const bool done = InsideModal::run(
        [&] { command(kCommandAddFiles); },
        [&] {
            HWND list = shellList(4);
            if (!list) return false;
            HWND picker = CSelectDialog::openWindow();
            // Has to be read while the picker is open, as the test sets the value itself
            // afterwards.
            extensionsShown = platform::readShowExtensions();
            // The file-name and type rows are hidden; OK stands 5 pixels left of Cancel, on its row.
            for (int id : {1148, 1090, 1136, 1089}) {
                // A control that this system's dialog does not have counts as hidden.
                if (HWND control = GetDlgItem(picker, id)) {
                    EXPECT_FALSE(IsWindowVisible(control)) << id;
                }
            }
            RECT ok{}, cancel{};
            GetWindowRect(GetDlgItem(picker, IDOK), &ok);
            GetWindowRect(GetDlgItem(picker, IDCANCEL), &cancel);
            EXPECT_EQ(ok.right, cancel.left - 5);
            EXPECT_EQ(ok.top, cancel.top);

            // OK with nothing selected does nothing: the picker stays open.
            setListSelected(list, -1, false);
            press(IDOK);
            EXPECT_EQ(CSelectDialog::openWindow(), picker);

            const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            // Selected in another order than the view's: the view's order counts.
            for (const char* wanted : {"sub", "c.txt", "b 图.txt"}) {
                for (int item = 0; item < count; ++item) {
                    // Adds to the selection without clearing the items chosen before, so all three
                    // end up selected.
                    if (utf8(listText(list, item, 0)) == wanted) setListSelected(list, item, true);
                }
            }
            // Reads the selection back from top to bottom before OK closes the picker and the list
            // is gone. This is the order the rows must have, whatever sorting the view uses.
            for (int item = 0; item < count; ++item) {
                if (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) == LVIS_SELECTED) {
                    viewOrder.push_back(utf8(listText(list, item, 0)));
                }
            }
            press(IDOK);
            return true;
        });
    ASSERT_TRUE(done);
    platform::writeShowExtensions(true);
    // Reading back the value just written tells whether the system stores the setting at all.
    // Where it does not, extensionsShown says nothing about the picker and is left unchecked.
    if (platform::readShowExtensions()) {
        EXPECT_TRUE(extensionsShown);
    } else {
        std::printf("Not checked: this system does not keep the show-extensions setting (Wine)\n");
    }
    // Guards the comparisons below: an empty selection would otherwise match an empty list of
    // rows.
    ASSERT_EQ(viewOrder.size(), 3u);
    EXPECT_EQ(column(Column::OriginalName), viewOrder);
    EXPECT_EQ(column(Column::NewName), viewOrder);
    // The folder "sub" is listed like a file, under its parent, so all three rows show the same
    // folder with a closing backslash.
    EXPECT_EQ(column(Column::Folder), Names(3, folder.path() + "\\"));
    EXPECT_EQ(column(Column::Status), Names(3, "未处理"));
    EXPECT_EQ(CSelectDialog::openWindow(), nullptr);

    // The same paths again add nothing.
    const bool again = InsideModal::run([&] { command(kCommandAddFiles); },
                                        [&] {
                                            HWND list = shellList(4);
                                            if (!list) return false;
                                            const int count =
                                                static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                                            for (int item = 0; item < count; ++item) {
                                                const std::string name = utf8(listText(list, item, 0));
                                                // Sets every item on or off, so no selection the
                                                // view started with can slip in. Only a.txt is new;
                                                // c.txt is already listed, which gives 3 + 1 = 4
                                                // rows with a.txt last.
                                                setListSelected(list, item, name == "c.txt" || name == "a.txt");
                                            }
                                            press(IDOK);
                                            return true;
                                        });
    ASSERT_TRUE(again);
    ASSERT_EQ(rowCount(), 4);
    EXPECT_EQ(column(Column::OriginalName)[3], "a.txt");
}

TEST_F(PickerWin32Test, FocusStartsInTheViewAndEnterTakesTheSelectionAsOkDoes) {
    bool focusInView = false;
    bool pressed = false;
    // The step presses Enter once and then waits: only the picker taking the key ends the run (a picker
    // that ignored it would be cancelled at the time limit, failing the test).
    InsideModal::run([&] { command(kCommandAddFiles); },
                     [&] {
                         HWND list = shellList(4);
                         // Waiting for the focus, and never setting it, is what proves that the
                         // picker puts it in the view by itself.
                         if (pressed || !list || GetFocus() != list) return false;
                         focusInView = true;
                         const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                         for (int item = 0; item < count; ++item)
                             setListSelected(list, item, utf8(listText(list, item, 0)) == "c.txt");
                         // Through the picker's own loop, as a key the user presses.
                         PostMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
                         PostMessageW(list, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
                         // Without this flag a later call would press Enter again while the first
                         // key is still on its way.
                         pressed = true;
                         return false;
                     });
    EXPECT_TRUE(focusInView);
    // A picker closed by cancelling would leave no row, so this one row shows that Enter accepted
    // the selection.
    EXPECT_EQ(column(Column::OriginalName), (Names{"c.txt"}));
}

TEST_F(PickerWin32Test, CancelAddsNothingAndTheNextPickerOpensInTheFolderShownLast) {
    // Puts an x before the original name, so that the new name checked at the end differs from the
    // original one.
    setText(kNameTemplate, "x原文件名");
    const bool cancelled = InsideModal::run([&] { command(kCommandAddFiles); },
                                            [&] {
                                                // One entry is enough to wait for, because "sub"
                                                // holds a single file.
                                                HWND list = shellList(1);
                                                if (!list) return false;
                                                // Comes before the search for "sub": the early calls
                                                // see the parent and open the subfolder, and a later
                                                // one finds the subfolder shown and cancels.
                                                if (folderShown() == folder.path("sub")) {
                                                    press(IDCANCEL);
                                                    return true;
                                                }
                                                if (itemIndex(list, "sub") >= 0) openItem(list, "sub");
                                                return false;
                                            });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(rowCount(), 0);
    // Cancelling adds no rows but still records the folder the view was in.
    EXPECT_EQ(utf8(dlg->pickerState().lastFolder), folder.path("sub"));

    std::string opened;
    const bool second = InsideModal::run([&] { command(kCommandAddFiles); },
                                         [&] {
                                             HWND list = shellList(1);
                                             if (!list) return false;
                                             // Asked before OK, since afterwards there is no
                                             // dialog left to answer.
                                             opened = folderShown();
                                             setListSelected(list, 0, true);
                                             press(IDOK);
                                             return true;
                                         });
    ASSERT_TRUE(second);
    EXPECT_EQ(opened, folder.path("sub"));
    EXPECT_EQ(column(Column::OriginalName), (Names{"inner.txt"}));
    EXPECT_EQ(column(Column::NewName), (Names{"xinner.txt"}));  // the page shown recomputes at the end
    EXPECT_EQ(column(Column::Folder), (Names{folder.path("sub") + "\\"}));
}

// Every way of leaving a subfolder for its parent, some of which Wine's dialog announces with no
// folder-change notification: OK must take the names in the folder the view shows, never the one
// announced last. Both folders hold a dup.txt, so a wrong folder names a file the user did not pick.
TEST_F(PickerWin32Test, OkJoinsTheNamesToTheFolderShownHoweverTheUserGotThere) {
    folder.write("dup.txt", "parent");
    folder.write("sub/dup.txt", "child");
    struct Route {
        const char* name;
        // Takes both windows because the routes act on different ones: the key goes to the list,
        // the other two to the picker.
        std::function<void(HWND picker, HWND list)> goUp;
    };
    const auto backspace = [](HWND list) {
        // Posted so that the key passes through the picker's message loop, where dialog keys are
        // handled; a sent message would go straight to the list.
        PostMessageW(list, WM_KEYDOWN, VK_BACK, 1);
        PostMessageW(list, WM_KEYUP, VK_BACK, static_cast<LPARAM>(0xC0000001u));
    };
    const Route routes[] = {
        {"Backspace in the view", [&](HWND, HWND list) { backspace(list); }},
        {"the up button", [](HWND picker, HWND) { PostMessageW(picker, WM_COMMAND, kUpFolderButton, 0); }},
        {"the look-in box",
         [](HWND picker, HWND) {
             // The parent stands just above the folder shown in the box's chain of folders.
             HWND lookIn = GetDlgItem(picker, kLookInBox);
             const LRESULT shown = SendMessageW(lookIn, CB_GETCURSEL, 0, 0);
             // CB_SETCURSEL changes the box without notifying its parent, so the message a user's
             // choice would cause is posted by hand on the next line.
             SendMessageW(lookIn, CB_SETCURSEL, static_cast<WPARAM>(shown - 1), 0);
             PostMessageW(picker, WM_COMMAND, MAKEWPARAM(kLookInBox, CBN_SELENDOK), reinterpret_cast<LPARAM>(lookIn));
         }},
    };
    const std::string parent = folder.path(), child = folder.path("sub");
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        dlg->pickerState().lastFolder = u16(parent);
        // The parent's listing appears twice, before the subfolder is opened and after the way
        // back, and only the stage tells the two apart. Each call takes one stage at most, which
        // leaves the view time to change.
        enum { Opening, InChild, GoneUp } stage = Opening;
        const bool done = InsideModal::run([&] { command(kCommandAddFiles); },
                                           [&] {
                                               // Two is the smaller count of the two folders: the
                                               // subfolder now holds inner.txt and dup.txt.
                                               HWND list = shellList(2);
                                               if (!list) return false;
                                               // The folder is recognised by what the list holds,
                                               // so a step acts only once the view has really been
                                               // refilled.
                                               const bool listsSub = itemIndex(list, "sub") >= 0,
                                                          listsInner = itemIndex(list, "inner.txt") >= 0;
                                               if (stage == Opening && listsSub) {
                                                   openItem(list, "sub");
                                                   stage = InChild;
                                               } else if (stage == InChild && listsInner && folderShown() == child) {
                                                   route.goUp(CSelectDialog::openWindow(), list);
                                                   stage = GoneUp;
                                               } else if (stage == GoneUp && listsSub) {
                                                   // Clears whatever the moves between folders left
                                                   // selected, so that OK gets dup.txt and nothing
                                                   // else.
                                                   setListSelected(list, -1, false);
                                                   setListSelected(list, itemIndex(list, "dup.txt"), true);
                                                   press(IDOK);
                                                   return true;
                                               }
                                               return false;
                                           },
                                           std::chrono::seconds(20));
        ASSERT_TRUE(done);
        // The child's dup.txt would show here as a path through "sub", so the full path is
        // compared and not just the name.
        EXPECT_EQ(dlg->pickerState().pickedPaths, (std::vector<std::u16string>{u16(parent + "\\dup.txt")}));
        EXPECT_EQ(utf8(dlg->pickerState().lastFolder), parent);
    }
    // All three routes picked the same path, and a path already listed is not added again, so one
    // row remains.
    EXPECT_EQ(column(Column::Folder), (Names{parent + "\\"}));
    EXPECT_EQ(column(Column::OriginalName), (Names{"dup.txt"}));

    // Gone up by Backspace and cancelled: the next picker opens in the folder shown, not the one announced.
    dlg->pickerState().lastFolder = u16(child);
    const bool cancelled = InsideModal::run([&] { command(kCommandAddFiles); },
                                            [&] {
                                                HWND list = shellList(2);
                                                if (!list) return false;
                                                // This picker starts in the subfolder, so seeing
                                                // "sub" in the list means that Backspace has taken
                                                // effect; no stage is needed here.
                                                if (itemIndex(list, "sub") >= 0) {
                                                    press(IDCANCEL);
                                                    return true;
                                                }
                                                if (itemIndex(list, "inner.txt") >= 0 && folderShown() == child)
                                                    backspace(list);
                                                return false;
                                            });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(utf8(dlg->pickerState().lastFolder), parent);
}

}  // namespace
}  // namespace quill::testing
