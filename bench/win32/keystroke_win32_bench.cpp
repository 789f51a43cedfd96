// One keystroke in the name template of the Win32 window, with 1,000 and 100,000 rows listed: the
// edit's change notification, the preview of every row and the list repainted, as the user waits for
// it; then the delete command over a tenth of 100,000 and of 1,000,000 rows. Google Benchmark is not at hand for the
// cross build, so this program times the keystrokes itself (QueryPerformanceCounter) and prints the median, the 90th
// percentile and the fastest.
//   quill_win32_keystroke_bench [--keys | --delete] [ROWS...]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/control_ids.h"
#include "app/win32/message_box.h"
#include "app/win32/quillmark_app.h"
#include "app/win32/quillmark_dlg.h"

namespace {

using namespace quill;

double seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void drain() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::vector<std::u16string> benchPaths(size_t rows) {
    std::vector<std::u16string> paths;
    paths.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        const std::string number = std::to_string(i);
        paths.push_back(u"C:\\bench\\photo " + std::u16string(number.begin(), number.end()) + u".jpg");
    }
    return paths;
}

// The cells of the new-name column of `list`, below its header.
RECT newNameCells(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT column{}, client{};
    SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&column));
    MapWindowPoints(header, list, reinterpret_cast<POINT*>(&column), 2);
    GetClientRect(list, &client);
    return RECT{column.left, column.bottom, column.right, client.bottom};
}

// The new-name column of `list` invalidated and repainted, with no keystroke before it: what the repaint
// costs in the window without the edit field drawn just before.
void repaintAlone(HWND list, size_t rows) {
    const RECT cells = newNameCells(list);
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        InvalidateRect(list, &cells, FALSE);
        UpdateWindow(list);
        QueryPerformanceCounter(&end);
        times.push_back(seconds(start, end) * 1000.0);
        drain();
    }
    std::sort(times.begin(), times.end());
    std::printf("repaint alone of the window's list %7zu rows: median %8.3f ms  p90 %8.3f ms  fastest %8.3f ms\n", rows,
                times[times.size() / 2], times[times.size() * 9 / 10], times.front());
}

void run(size_t rows, bool repaint) {
    CQuillmarkDlg dialog;
    HWND window = dialog.Create();
    ShowWindow(window, SW_SHOW);
    dialog.controller().openPaths(benchPaths(rows));
    SetDlgItemTextW(window, kNameStart, L"1");
    HWND edit = GetDlgItem(window, kNameTemplate);
    HWND list = GetDlgItem(window, kList);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, L'x', 1);
    UpdateWindow(list);
    drain();

    const int keys = rows >= 50000 ? 100 : 400;
    std::vector<double> times;
    times.reserve(static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i) {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        // A letter typed, then taken back: each changes the field once and recomputes every row.
        SendMessageW(edit, WM_CHAR, i % 2 == 0 ? L'y' : VK_BACK, 1);
        if (repaint) UpdateWindow(list);
        QueryPerformanceCounter(&end);
        times.push_back(seconds(start, end) * 1000.0);
        drain();
    }
    if (repaint) repaintAlone(list, rows);
    std::sort(times.begin(), times.end());
    std::printf("keystroke %-22s %7zu rows: median %8.3f ms  p90 %8.3f ms  fastest %8.3f ms  (%d keys)\n",
                repaint ? "to the repainted list," : "without the repaint,", rows, times[times.size() / 2],
                times[times.size() * 9 / 10], times.front(), keys);
    std::fflush(stdout);
}

// The same keystroke's repaint in a bare owner-data list view, with no code of the program in it: a plain
// window holding a list of the window's list's size, styles, font and columns, whose cells are made on
// request, the new-name column invalidated as the window does and repainted. What this costs is Wine's
// own drawing of the list.
wchar_t g_bareKey = L'y';
bool g_bareColours = false;  // each cell's colour asked for, as the window marks rows predicted to fail

LRESULT CALLBACK bareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
        auto& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
            switch (item.iSubItem) {
                case 0: _snwprintf(item.pszText, item.cchTextMax, L"photo %d.jpg", item.iItem); break;
                case 1: _snwprintf(item.pszText, item.cchTextMax, L"%lc%d.jpg", g_bareKey, item.iItem + 1); break;
                case 3: _snwprintf(item.pszText, item.cchTextMax, L"C:\\bench\\"); break;
                default: item.pszText[0] = L'\0';
            }
            item.pszText[item.cchTextMax - 1] = L'\0';
        }
        return 0;
    }
    if (message == WM_NOTIFY && g_bareColours && reinterpret_cast<const NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
        if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            draw.clrText = draw.iSubItem == 1 ? RGB(192, 0, 0) : GetSysColor(COLOR_WINDOWTEXT);
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void runBare(size_t rows, bool colours) {
    g_bareColours = colours;
    CQuillmarkDlg dialog;
    HWND model = dialog.Create();
    HWND modelList = GetDlgItem(model, kList);
    RECT outer{}, listRect{};
    GetWindowRect(model, &outer);
    GetWindowRect(modelList, &listRect);
    MapWindowPoints(HWND_DESKTOP, model, reinterpret_cast<POINT*>(&listRect), 2);

    WNDCLASSW type{};
    type.lpfnWndProc = bareWindowProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = L"QuillBareListBench";
    RegisterClassW(&type);
    HWND window =
        CreateWindowExW(0, type.lpszClassName, L"bare list", WS_OVERLAPPEDWINDOW, outer.left, outer.top,
                        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, type.hInstance, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongW(modelList, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(modelList, GWL_EXSTYLE));
    HWND list = CreateWindowExW(exStyle, WC_LISTVIEWW, L"", style, listRect.left, listRect.top,
                                listRect.right - listRect.left, listRect.bottom - listRect.top, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kList)), type.hInstance, nullptr);
    SendMessageW(list, WM_SETFONT, SendMessageW(modelList, WM_GETFONT, 0, 0), FALSE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, SendMessageW(modelList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    for (int column = 0; column < 4; ++column) {
        wchar_t caption[64] = {};
        LVCOLUMNW entry{};
        entry.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        entry.pszText = caption;
        entry.cchTextMax = 64;
        SendMessageW(modelList, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&entry));
        entry.cx = static_cast<int>(SendMessageW(modelList, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&entry));
    }
    DestroyWindow(model);
    SendMessageW(list, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    drain();

    const RECT cells = newNameCells(list);
    const int keys = 400;
    std::vector<double> times;
    times.reserve(keys);
    for (int i = 0; i < keys; ++i) {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        g_bareKey = i % 2 == 0 ? L'y' : L'x';
        InvalidateRect(list, &cells, FALSE);
        UpdateWindow(list);
        QueryPerformanceCounter(&end);
        times.push_back(seconds(start, end) * 1000.0);
        drain();
    }
    DestroyWindow(window);
    drain();
    std::sort(times.begin(), times.end());
    std::printf("repaint of a bare list%s %7zu rows: median %8.3f ms  p90 %8.3f ms  fastest %8.3f ms  (%d keys)\n",
                colours ? ", cells coloured," : ",", rows, times[times.size() / 2], times[times.size() * 9 / 10],
                times.front(), keys);
    std::fflush(stdout);
}

// The delete command with `rows` listed and a tenth of them selected, every tenth row or one block:
// from the command to the repainted list, and the command alone, in `times` windows of their own.
void runDelete(size_t rows, bool scattered, int times) {
    std::vector<double> total, command;
    bool rightCount = true;
    for (int time = 0; time < times; ++time) {
        CQuillmarkDlg dialog;
        HWND window = dialog.Create();
        ShowWindow(window, SW_SHOW);
        dialog.controller().openPaths(benchPaths(rows));
        HWND list = GetDlgItem(window, kList);
        LVITEMW selected{};
        selected.stateMask = LVIS_SELECTED;
        selected.state = LVIS_SELECTED;
        for (size_t i = 0; i < rows / 10; ++i) {
            const size_t row = scattered ? i * 10 : rows * 9 / 20 + i;
            SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&selected));
        }
        UpdateWindow(list);
        drain();
        LARGE_INTEGER start{}, commanded{}, end{};
        QueryPerformanceCounter(&start);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kCommandDelete, 0), 0);
        QueryPerformanceCounter(&commanded);
        UpdateWindow(list);
        QueryPerformanceCounter(&end);
        total.push_back(seconds(start, end) * 1000.0);
        command.push_back(seconds(start, commanded) * 1000.0);
        rightCount = rightCount && dialog.controller().fileList().rowCount() == rows - rows / 10;
        DestroyWindow(window);
        drain();
    }
    std::sort(total.begin(), total.end());
    std::sort(command.begin(), command.end());
    std::printf(
        "delete of %zu %s rows of %zu: median %8.3f ms (%.3f to %.3f), the command alone %8.3f ms (%d "
        "windows)%s\n",
        rows / 10, scattered ? "scattered" : "adjacent", rows, total[total.size() / 2], total.front(), total.back(),
        command[command.size() / 2], times, rightCount ? "" : "  (WRONG ROW COUNT)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    registerCommonControls();
    setMessageInterceptor([](HWND, std::u16string_view, std::u16string_view) {});
    std::vector<size_t> sizes;
    bool keys = true, deletes = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keys") {
            deletes = false;
        } else if (arg == "--delete") {
            keys = false;
        } else {
            sizes.push_back(static_cast<size_t>(std::strtoull(argv[i], nullptr, 10)));
        }
    }
    if (sizes.empty()) sizes = {1000, 100000};
    if (!keys) sizes.clear();
    for (size_t rows : sizes) {
        run(rows, true);
        run(rows, false);  // the share of the preview and the notification alone
        runBare(rows, false);
        runBare(rows, true);  // the share of colouring each cell
    }
    if (!deletes) return 0;
    runDelete(100000, false, 3);
    runDelete(1000000, true, 3);
    runDelete(1000000, false, 3);
    return 0;
}
