#pragma once

#include <windows.h>

namespace quill {

// Shared by the picker and the main window, the picker's being the lower Win32 layer. Where the
// system has them (Windows 10 1607 and later), the DPI calls are looked up at run time, so the
// program still starts on a system without them and there counts in the system's DPI.
inline int windowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The dialog manager of a per-monitor aware window would scale the controls back to their template
// places on a DPI change, undoing the page layout: the window scales them itself.
inline void keepDialogLayoutOnDpiChange(HWND dialog) {
    using SetBehaviourFn = BOOL(WINAPI*)(HWND, int mask, int values);
    constexpr int kDisableAll = 1;  // DDC_DISABLE_ALL
    static const auto setBehaviour = reinterpret_cast<SetBehaviourFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetDialogDpiChangeBehavior")));
    if (setBehaviour) setBehaviour(dialog, kDisableAll, kDisableAll);
}

}  // namespace quill
