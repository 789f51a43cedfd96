#include "picker/win32/select_dialog_win32.h"

#include <cstdlib>

#include <commctrl.h>

#include "picker/win32/dpi.h"

namespace quill {
namespace {

// Controls of the standard explorer-style open dialog.
constexpr int kFileNameEdit = 1152;
constexpr int kFileTypeCombo = 1136;
constexpr int kFileTypeLabel = 1089;
constexpr int kFileNameCombo = 1148;
constexpr int kFileNameLabel = 1090;
constexpr int kFolderViewArea = 1120;
constexpr int kFolderView = 1121;
constexpr int kFolderViewList = 1;  // the shell view's list view, a child of kFolderView
constexpr int kGap = 5;
constexpr UINT kFocusView = WM_APP + 1;  // posted to the hook: the folder view takes the focus

// One picker runs at a time: the window procedure it replaced and the picker it belongs to.
WNDPROC g_previousProc = nullptr;
CSelectDialog* g_running = nullptr;
HWND g_dialog = nullptr;

RECT clientRectOf(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void centreOverOwner(HWND window) {
    HWND owner = GetWindow(window, GW_OWNER);
    RECT area{};
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::u16string listItemText(HWND list, int item) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        LVITEMW request{};
        request.iSubItem = 0;
        request.pszText = buffer.data();
        request.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT length =
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&request));
        // A text that fills the buffer may have been cut: ask again with room to spare.
        if (length < static_cast<LRESULT>(buffer.size()) - 1 || buffer.size() >= 32768) {
            return {reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(length > 0 ? length : 0)};
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

CSelectDialog::CSelectDialog(HWND owner, PickerState& state) : m_state(state), m_fileBuffer(4096, L'\0') {
    // The record of this build's own size: a size from another build makes the dialog refuse to open.
    m_ofn.lStructSize = sizeof(OPENFILENAMEW);
    m_ofn.hwndOwner = owner;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
    // The folders browsed do not become the program's current folder: that would keep the last one in
    // use, so that the user could not delete or rename it while the program runs.
    m_ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK |
                  OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    m_ofn.lpfnHook = &hookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

INT_PTR CSelectDialog::DoModal() {
    m_initialFolder = m_state.lastFolder;
    m_ofn.lpstrInitialDir =
        m_initialFolder.empty() ? nullptr : reinterpret_cast<const wchar_t*>(m_initialFolder.c_str());
    m_accepted = false;
    m_fileBuffer.assign(m_fileBuffer.size(), L'\0');
    CSelectDialog* outer = g_running;
    g_running = this;
    const BOOL ended = GetOpenFileNameW(&m_ofn);
    g_running = outer;
    g_dialog = nullptr;
    return ended && m_accepted ? IDOK : IDCANCEL;
}

HWND CSelectDialog::openWindow() { return g_dialog; }

std::u16string CSelectDialog::GetFolderPath() const {
    HWND dialog = m_hook ? GetParent(m_hook) : nullptr;
    if (!dialog) return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const LRESULT length = SendMessageW(dialog, CDM_GETFOLDERPATH, static_cast<WPARAM>(buffer.size()),
                                            reinterpret_cast<LPARAM>(buffer.data()));
        if (length <= 0) return {};
        if (static_cast<size_t>(length) <= buffer.size()) {
            std::u16string path(reinterpret_cast<const char16_t*>(buffer.data()));
            return path;
        }
        buffer.resize(static_cast<size_t>(length));
    }
}

void CSelectDialog::OnFolderChange() {
    onFolderShown(m_state, GetFolderPath());
    // Once the dialog has settled on the folder, the keys go to its items, not to the hidden name box.
    PostMessageW(m_hook, kFocusView, 0, 0);
}

void CSelectDialog::OnInitDone() {
    HWND dialog = GetParent(m_hook);
    g_dialog = dialog;
    for (int id : {kFileNameEdit, kFileTypeCombo, kFileTypeLabel, kFileNameCombo, kFileNameLabel}) {
        if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, SW_HIDE);
    }
    HWND ok = GetDlgItem(dialog, IDOK);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (ok && cancel) {
        // The gaps are 5 pixels on a screen of 96 dpi.
        const int gap = MulDiv(kGap, windowDpi(dialog), 96);
        const RECT cancelRect = clientRectOf(dialog, cancel);
        const RECT okRect = clientRectOf(dialog, ok);
        SetWindowPos(ok, nullptr, cancelRect.left - (okRect.right - okRect.left) - gap, cancelRect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (HWND area = GetDlgItem(dialog, kFolderViewArea)) {
            const RECT areaRect = clientRectOf(dialog, area);
            SetWindowPos(area, nullptr, 0, 0, areaRect.right - areaRect.left,
                         std::abs(areaRect.top + gap - cancelRect.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    g_previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&okInterceptor)));
    centreOverOwner(dialog);
}

void CSelectDialog::noteFolderShown() {
    std::u16string folder = GetFolderPath();
    if (!folder.empty()) m_state.lastFolder = std::move(folder);
}

bool CSelectDialog::takeSelection(HWND dialog) {
    m_state.pickedPaths.clear();
    HWND view = GetDlgItem(dialog, kFolderView);
    HWND list = view ? GetDlgItem(view, kFolderViewList) : nullptr;
    // The names are joined to the folder the view shows now, not to the last one the dialog announced:
    // some ways of changing folder (Backspace in Wine's view) send no folder-change notification.
    const std::u16string shown = GetFolderPath();
    // A folder with no path of its own (the computer, the network) has no file to name.
    if (!list || shown.empty()) return false;
    m_state.lastFolder = shown;
    const PickerItems items{
        .count = [list] { return static_cast<size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); },
        .text = [list](size_t item) { return listItemText(list, static_cast<int>(item)); },
        .isSelected =
            [list](size_t item) { return SendMessageW(list, LVM_GETITEMSTATE, item, LVIS_SELECTED) == LVIS_SELECTED; },
    };
    return acceptPicked(m_state, items, u'\\');
}

UINT_PTR CALLBACK CSelectDialog::hookProc(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        auto* self = reinterpret_cast<CSelectDialog*>(ofn->lCustData);
        self->m_hook = hook;
        SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return TRUE;
    }
    if (message == kFocusView) {
        HWND view = GetDlgItem(GetParent(hook), kFolderView);
        if (HWND list = view ? GetDlgItem(view, kFolderViewList) : nullptr) SetFocus(list);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    auto* self = reinterpret_cast<CSelectDialog*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
    if (!self) return 0;
    switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case CDN_INITDONE: self->OnInitDone(); return 0;
        case CDN_FOLDERCHANGE: self->OnFolderChange(); return 0;
        case CDN_FILEOK: {
            const LONG_PTR refuse = self->OnFileNameOK() ? 1 : 0;
            SetWindowLongPtrW(hook, DWLP_MSGRESULT, refuse);
            return static_cast<UINT_PTR>(refuse);
        }
        default: return 0;
    }
}

LRESULT CALLBACK CSelectDialog::okInterceptor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Exactly the OK command (notification code 0): a click on OK, or Enter turned into it.
    if (message != WM_COMMAND || wParam != IDOK || !g_running) {
        // Cancel, Esc and the close box all come as this command: the next picker opens in the folder
        // shown, which may not be the one announced last.
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && g_running) g_running->noteFolderShown();
        return CallWindowProcW(g_previousProc, dialog, message, wParam, lParam);
    }
    if (g_running->takeSelection(dialog)) {
        g_running->m_accepted = true;
        EndDialog(dialog, IDOK);
    }
    return 0;
}

std::optional<std::vector<std::u16string>> runSelectDialog(HWND owner, PickerState& state) {
    CSelectDialog picker(owner, state);
    if (picker.DoModal() != IDOK) return std::nullopt;
    return state.pickedPaths;
}

}  // namespace quill
