// Shows the Win32 main window with sample rows on one page, sorted by a click on the original-name
// header, with the list's context menu open, or with the picker open over it, for
// `./quill screenshot --windows`. Once everything is drawn it writes the window's outer rectangle
// ("left top width height") to READY_FILE and stays open until it is ended from outside.
//   quill_win32_screenshot PAGE|sorted|menu|picker READY_FILE
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/win32/quillmark_app.h"
#include "app/win32/quillmark_dlg.h"
#include "picker/win32/select_dialog_win32.h"

namespace {

using namespace quill;

// Shared state between wWinMain and the timer callback tick, which takes no argument of its own.
// wWinMain picks the mode, writes sample files, starts the timer and enters the dialog's modal
// loop, which then delivers the ticks. The first tick that finds a window fills the list and sets
// up the requested view; later ticks wait until that view is up, redraw it, write the ready file
// and stop the timer.
CQuillmarkDlg* g_dialog = nullptr;
int g_page = 0;
bool g_picker = false;
bool g_sorted = false;
bool g_menu = false;
bool g_editMenu = false;  // the edit menu dropped down, its order item checked
std::wstring g_ready;
std::filesystem::path g_samples;
bool g_started = false;

// Relies on wchar_t being 16 bits wide, as on Windows; the explicit size makes the copy
// independent of the terminator.
std::u16string u16(const std::wstring& text) { return {reinterpret_cast<const char16_t*>(text.c_str()), text.size()}; }

void makeSamples() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    g_samples = std::filesystem::path(temp) / L"quillmark-samples";
    std::error_code ec;
    // Leftovers of an earlier run go first, so the folder holds exactly five files and one
    // subfolder, the six entries tick waits for in the picker.
    std::filesystem::remove_all(g_samples, ec);
    std::filesystem::create_directories(g_samples / L"项目资料", ec);
    for (const wchar_t* name : {L"报告 2024.docx", L"holiday photo.JPG", L"notes.md", L"archive.tar.gz", L"数据.csv"}) {
        std::ofstream(g_samples / name) << "sample";
    }
}

void writeReady(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The temporary stream is closed at the end of this statement, so the line is complete on disk
    // when the function returns. Edges 100, 50, 900, 650 give "100 50 800 600".
    std::ofstream(std::filesystem::path(g_ready))
        << rect.left << ' ' << rect.top << ' ' << rect.right - rect.left << ' ' << rect.bottom - rect.top << '\n';
}

void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!g_dialog || !g_dialog->window()) return;
    HWND window = g_dialog->window();
    if (!g_started) {
        // Set before the setup, so a tick that arrives while one of the sends below runs a message
        // loop doesn't add the samples twice.
        g_started = true;
        std::vector<std::u16string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(g_samples))
            paths.push_back(u16(entry.path().wstring()));
        g_dialog->controller().appendPaths(paths);
        SetDlgItemTextW(window, kNameStart, L"1");
        SetDlgItemTextW(window, kExtStart, L"1");
        HWND tab = GetDlgItem(window, kTab);
        SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(g_page), 0);
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so the dialog is told by hand to switch its page.
        NMHDR header{tab, static_cast<UINT_PTR>(kTab), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(window, WM_NOTIFY, kTab, reinterpret_cast<LPARAM>(&header));
        LVITEMW selected{};
        selected.stateMask = selected.state = LVIS_SELECTED;
        SendMessageW(GetDlgItem(window, kList), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
        if (g_picker) {
            g_dialog->pickerState().lastFolder = u16(g_samples.wstring());
            // Posted so that this tick returns before the picker opens; later ticks then look for
            // its window.
            PostMessageW(window, WM_COMMAND, kCommandAddFiles, reinterpret_cast<LPARAM>(g_dialog->toolBar()));
        }
        HWND list = GetDlgItem(window, kList);
        if (g_sorted || g_menu) {
            // Two clicks on the header's first button: sorted, then the other way round.
            HWND columns = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
            RECT button{};
            SendMessageW(columns, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
            const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
            for (int click = 0; click < (g_sorted ? 2 : 1); ++click) {
                SendMessageW(columns, WM_LBUTTONDOWN, MK_LBUTTON, at);
                SendMessageW(columns, WM_LBUTTONUP, 0, at);
            }
        }
        if (g_menu) {
            RECT row{};
            // LVM_GETITEMRECT reads the wanted part of the row from left before it overwrites the
            // rectangle.
            row.left = LVIR_BOUNDS;
            SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
            POINT at{row.left + 60, (row.top + row.bottom) / 2};
            // WM_CONTEXTMENU carries screen coordinates, while the row's rectangle is in the
            // list's client coordinates.
            ClientToScreen(list, &at);
            PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(at.x, at.y));
        }
        if (g_editMenu) {
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(kCommandResolveOrder, 0), 0);
            PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 'e');  // as Alt+E drops it down
        }
        return;
    }
    if (g_menu || g_editMenu) {
        // Inside the menu's own loop: taken once the menu is drawn.
        HWND menu = FindWindowW(L"#32768", nullptr);
        // Returning leaves the timer running, so the check repeats about 200 ms later.
        if ((g_menu && !g_dialog->listMenu()) || !menu || !IsWindowVisible(menu)) return;
        // RDW_UPDATENOW paints before the call returns, so the ready file can't appear ahead of
        // the picture.
        RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        writeReady(window);
        KillTimer(nullptr, timer);
        return;
    }
    if (!g_picker) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        writeReady(window);
        KillTimer(nullptr, timer);
        return;
    }
    HWND picker = CSelectDialog::openWindow();
    HWND view = picker ? GetDlgItem(picker, 1121) : nullptr;
    HWND list = view ? GetDlgItem(view, 1) : nullptr;
    // The child windows may not exist yet, and the list may still be filling: five files and one
    // folder make 6.
    if (!list || SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 6) return;
    LVITEMW selected{};
    selected.stateMask = selected.state = LVIS_SELECTED;
    for (WPARAM item : {0, 2}) SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&selected));
    RedrawWindow(picker, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Here the reported rectangle is the picker's, not the main window's.
    writeReady(picker);
    KillTimer(nullptr, timer);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    // The count includes the program's own name, so 3 means two arguments.
    if (count != 3) {
        std::fprintf(stderr, "usage: quill_win32_screenshot PAGE|sorted|menu|edit-menu|picker READY_FILE\n");
        return 2;
    }
    g_picker = std::wstring(args[1]) == L"picker";
    g_sorted = std::wstring(args[1]) == L"sorted";
    g_menu = std::wstring(args[1]) == L"menu";
    g_editMenu = std::wstring(args[1]) == L"edit-menu";
    // _wtoi gives 0 for text that isn't a number, so an unknown word shows page 0.
    g_page = g_picker || g_sorted || g_menu || g_editMenu ? 0 : _wtoi(args[1]);
    g_ready = args[2];
    // Both arguments have been compared or copied by now; args points into the block freed here.
    LocalFree(args);
    registerCommonControls();
    makeSamples();
    CQuillmarkDlg dialog;
    g_dialog = &dialog;
    // Started before DoModal, which blocks until the dialog closes. Without a window, the timer's
    // messages go to this thread's queue and the modal loop dispatches them to tick.
    SetTimer(nullptr, 0, 200, &tick);
    dialog.DoModal();
    return 0;
}
