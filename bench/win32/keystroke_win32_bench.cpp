// One keystroke in the name template of the Win32 window, with 1,000 and 100,000 rows listed: the
// edit's change notification, the preview of every row and the list repainted, as the user waits for
// it; then the delete command over a tenth of 100,000 and of 1,000,000 rows. Google Benchmark is not at hand for the
// cross build, so this program times the keystrokes itself (QueryPerformanceCounter) and prints the median, the 90th
// percentile and the fastest.
//   quill_win32_keystroke_bench [ROWS...]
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
    std::sort(times.begin(), times.end());
    std::printf("keystroke %-22s %7zu rows: median %8.3f ms  p90 %8.3f ms  fastest %8.3f ms  (%d keys)\n",
                repaint ? "to the repainted list," : "without the repaint,", rows, times[times.size() / 2],
                times[times.size() * 9 / 10], times.front(), keys);
    std::fflush(stdout);
}

// The delete command with `rows` listed and a tenth of them selected, every tenth row or one block:
// from the command to the repainted list.
void runDelete(size_t rows, bool scattered) {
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
    LARGE_INTEGER start{}, end{};
    QueryPerformanceCounter(&start);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kCommandDelete, 0), 0);
    std::printf("  probe before update\n");
    UpdateWindow(list);
    QueryPerformanceCounter(&end);
    const size_t left = dialog.controller().fileList().rowCount();
    std::printf("delete of %zu %s rows of %zu: %8.3f ms%s\n", rows / 10, scattered ? "scattered" : "adjacent", rows,
                seconds(start, end) * 1000.0, left == rows - rows / 10 ? "" : "  (WRONG ROW COUNT)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    registerCommonControls();
    setMessageInterceptor([](HWND, std::u16string_view, std::u16string_view) {});
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<size_t>(std::strtoull(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {1000, 100000};
    if (getenv("QUILL_DELETE_ONLY")) sizes.clear();
    for (size_t rows : sizes) {
        run(rows, true);
        run(rows, false);  // the share of the preview and the notification alone
    }
    runDelete(100000, false);
    runDelete(1000000, true);
    runDelete(1000000, false);
    return 0;
}
