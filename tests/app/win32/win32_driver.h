#pragma once

// Drives the real Win32 main window by messages, as the controls themselves would send them, and
// reads back what it shows: cells through the list view, texts and states through the controls.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/control_ids.h"
#include "app/win32/about_dlg.h"
#include "app/win32/message_box.h"
#include "app/win32/quillmark_app.h"
#include "app/win32/quillmark_dlg.h"
#include "picker/win32/select_dialog_win32.h"
#include "tests/support/temp_folder.h"

namespace quill::testing {

inline std::u16string u16(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

inline std::string utf8(std::u16string_view text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

inline std::u16string windowTextOf(HWND window) {
    wchar_t buffer[1024] = {};
    const int length = GetWindowTextW(window, buffer, 1024);
    return {reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length)};
}

inline std::u16string listText(HWND list, int row, int column) {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    const auto length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return {reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length)};
}

inline void setListSelected(HWND list, int row, bool selected) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = selected ? LVIS_SELECTED : 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// Runs `step` from inside the modal loop that `start` opens (a picker, an about box), every few
// milliseconds until it returns true. A step that never gets there within the limit fails the test
// and cancels the dialog it waits in, so a hang fails instead of hanging.
class InsideModal {
public:
    static bool run(const std::function<void()>& start, std::function<bool()> step,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
        s_step = std::move(step);
        s_done = false;
        s_deadline = std::chrono::steady_clock::now() + limit;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &tick);
        start();
        KillTimer(nullptr, timer);
        s_step = nullptr;
        return s_done;
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!s_step || s_done) return;
        if (s_step()) {
            s_done = true;
            return;
        }
        if (std::chrono::steady_clock::now() > s_deadline) {
            ADD_FAILURE() << "the dialog never reached the awaited state";
            s_step = nullptr;
            for (HWND open : {CSelectDialog::openWindow(), CAboutDlg::openWindow()}) {
                if (open) PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
            }
        }
    }

    static inline std::function<bool()> s_step;
    static inline bool s_done = false;
    static inline std::chrono::steady_clock::time_point s_deadline;
};

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCommonControls();
        setMessageInterceptor([this](HWND owner, std::u16string_view caption, std::u16string_view text) {
            EXPECT_EQ(owner, window());
            EXPECT_EQ(caption, programName());
            messages.emplace_back(text);
        });
        // Run records go to a folder of the test's own: no two tests share one.
        const std::wstring records(recordHome.path().begin(), recordHome.path().end());
        SetEnvironmentVariableW(L"LOCALAPPDATA", records.c_str());
        dlg = std::make_unique<CQuillmarkDlg>();
        ASSERT_NE(dlg->Create(), nullptr);
    }

    void TearDown() override {
        dlg.reset();
        setMessageInterceptor({});
    }

    HWND window() const { return dlg->window(); }
    HWND item(ControlId id) const { return GetDlgItem(window(), id); }
    HWND list() const { return item(kList); }

    void setText(ControlId id, const std::string& text) {
        SetDlgItemTextW(window(), id, reinterpret_cast<const wchar_t*>(u16(text).c_str()));
    }
    std::string text(ControlId id) const { return utf8(windowTextOf(item(id))); }
    void click(ControlId id) { SendMessageW(item(id), BM_CLICK, 0, 0); }
    bool checked(ControlId id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void command(int id) {
        SendMessageW(window(), WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(dlg->toolBar()));
    }

    // A click on a tab: the tab control selects it and tells its parent.
    void showPage(int page) {
        SendMessageW(item(kTab), TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
        NMHDR header{item(kTab), static_cast<UINT_PTR>(kTab), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(window(), WM_NOTIFY, kTab, reinterpret_cast<LPARAM>(&header));
    }

    // A key pressed in a control, through the message filter and the dialog manager as the modal loop
    // hands it on. `extended` marks the keypad's Enter; `control` and `shift` are held down meanwhile.
    bool dialogKey(HWND target, UINT key, bool control = false, bool shift = false, bool extended = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE saved[2] = {keys[VK_CONTROL], keys[VK_SHIFT]};
        keys[VK_CONTROL] = control ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG message{target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (extended ? 1u << 24 : 0u)), 0, {}};
        const bool handled = CallMsgFilterW(&message, MSGF_DIALOGBOX) || IsDialogMessageW(window(), &message);
        keys[VK_CONTROL] = saved[0];
        keys[VK_SHIFT] = saved[1];
        SetKeyboardState(keys);
        if (!handled) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        message.message = WM_KEYUP;
        message.lParam = static_cast<LPARAM>(0xC0000001u | (extended ? 1u << 24 : 0u));
        if (IsWindow(window()) && !IsDialogMessageW(window(), &message)) DispatchMessageW(&message);
        return handled;
    }

    int rowCount() const { return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::vector<std::string> column(Column which) const {
        std::vector<std::string> cells;
        for (int row = 0; row < rowCount(); ++row)
            cells.push_back(utf8(listText(list(), row, static_cast<int>(which))));
        return cells;
    }
    void select(const std::vector<int>& rows) {
        setListSelected(list(), -1, false);
        for (int row : rows) setListSelected(list(), row, true);
    }

    RECT rectOf(ControlId id) const {
        RECT rect{};
        GetWindowRect(id == kToolbar ? dlg->toolBar() : item(id), &rect);
        MapWindowPoints(HWND_DESKTOP, window(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    TempFolder recordHome;
    std::unique_ptr<CQuillmarkDlg> dlg;
    std::vector<std::u16string> messages;
};

}  // namespace quill::testing
