/*
 * Runs the modal box and keeps its handle in g_open from WM_INITDIALOG until WM_DESTROY, which is
 * what openWindow returns.
 */
#include "app/win32/about_dlg.h"

#include "app/win32/window_placement.h"

namespace quill {
namespace {

constexpr int kAboutTemplate = 100;
HWND g_open = nullptr;

}  // namespace

INT_PTR CAboutDlg::DoModal(HWND owner) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAboutTemplate), owner, &dialogProc, 0);
}

HWND CAboutDlg::openWindow() { return g_open; }

INT_PTR CALLBACK CAboutDlg::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            g_open = window;
            centreWindow(window);
            return TRUE;
        case WM_COMMAND:
            // The dialog manager sends Esc and the close box as IDCANCEL; the ID passed here
            // becomes DoModal's result.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(window, LOWORD(wParam));
            return TRUE;
        case WM_DESTROY: g_open = nullptr; return FALSE;
        default: return FALSE;
    }
}

}  // namespace quill
