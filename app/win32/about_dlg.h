#pragma once

#include <windows.h>

namespace quill {

// The about box, on template 100: icon, version and contact lines, and OK. OK, Enter, Esc and the
// close box end it.
class CAboutDlg {
public:
    // Runs modally over `owner`, which takes no input until the box closes.
    INT_PTR DoModal(HWND owner);

    // The open box, for tests; null while none is open.
    static HWND openWindow();

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace quill
