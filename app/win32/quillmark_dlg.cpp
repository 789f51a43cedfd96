#include "app/win32/quillmark_dlg.h"

#include <algorithm>
#include <utility>

#include <commctrl.h>
#include <shellapi.h>

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "app/core/shortcuts.h"
#include "app/win32/about_dlg.h"
#include "app/win32/message_box.h"
#include "app/win32/wide_text.h"
#include "app/win32/window_placement.h"
#include "picker/win32/dpi.h"
#include "picker/win32/select_dialog_win32.h"
#include "platform/case_mapping.h"

namespace quill {
namespace {

constexpr int kMainTemplateId = 102;
constexpr int kIconId = 128;
constexpr int kSystemMenuAboutString = 101;
constexpr int kFaceWidth = 75;
constexpr int kFaceHeight = 25;
constexpr wchar_t kWebAddress[] = L"" QUILLMARK_WEB_ADDRESS;
constexpr UINT_PTR kIdleTimer = 1;
// Posted once the dialog is made, so the window is up before a message box speaks of the last run.
constexpr UINT kReportInterruptedMessage = WM_APP + 0x51;
constexpr UINT kFoldersChangedMessage = WM_APP + 1;  // posted from the folder watch's thread

// The one main window of the thread, whose keys the message filter looks at.
CQuillmarkDlg* g_keyWindow = nullptr;

UINT virtualKey(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::O: return 'O';
        case ShortcutKey::Delete: return VK_DELETE;
        case ShortcutKey::F5: return VK_F5;
        case ShortcutKey::Return:
        case ShortcutKey::KeypadEnter: return VK_RETURN;
        case ShortcutKey::Z: return 'Z';
        case ShortcutKey::Up: return VK_UP;
        case ShortcutKey::Down: return VK_DOWN;
    }
    return 0;
}

// The keypad's Enter is the Return key with the extended-key bit set.
bool matchesKey(ShortcutKey key, const MSG& message) {
    if (message.wParam != virtualKey(key)) return false;
    const bool extended = (message.lParam & (1 << 24)) != 0;
    if (key == ShortcutKey::Return) return !extended;
    if (key == ShortcutKey::KeypadEnter) return extended;
    return true;
}

bool isEdit(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && lstrcmpiW(name, L"Edit") == 0;
}

CQuillmarkDlg* dialogOf(HWND window) {
    return reinterpret_cast<CQuillmarkDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

ControlId radioPartner(ControlId id) {
    switch (id) {
        case kNameBefore: return kNameAfter;
        case kNameAfter: return kNameBefore;
        case kExtBefore: return kExtAfter;
        case kExtAfter: return kExtBefore;
        default: return 0;
    }
}

bool isToolbarOrMenuCommand(int id) {
    if (std::any_of(kListMenu.begin(), kListMenu.end(), [id](const MenuItem& item) { return item.command == id; })) {
        return id != 0;
    }
    return id == kCommandAddFiles || id == kCommandDelete || id == kCommandRename || id == kCommandHelp ||
           id == kCommandWebAddress || id == kCommandAbout || id == kCommandUndo || id == kCommandResolveOrder;
}

// A red that reads on the list's background: dark on a light one, light on a dark one.
COLORREF failureColour() {
    const COLORREF base = GetSysColor(COLOR_WINDOW);
    const int lightness = (GetRValue(base) * 299 + GetGValue(base) * 587 + GetBValue(base) * 114) / 1000;
    return lightness < 128 ? RGB(0xFF, 0x8A, 0x80) : RGB(0xB7, 0x1C, 0x1C);
}

// The faces' size at `dpi`: 75 x 25 pixels on a screen of 96 dpi, widened where a caption in the
// window's font needs more, so that no caption is ever cut.
SIZE faceSize(HWND window, HFONT font, int dpi) {
    SIZE face{scaledPixels(kFaceWidth, dpi), scaledPixels(kFaceHeight, dpi)};
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    for (const ToolbarButton& button : kToolbarButtons) {
        const std::u16string caption(button.caption);
        SIZE text{};
        GetTextExtentPoint32W(dc, wide(caption), static_cast<int>(caption.size()), &text);
        face.cx = std::max(face.cx, text.cx + scaledPixels(4, dpi));
        face.cy = std::max(face.cy, text.cy + scaledPixels(4, dpi));
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return face;
}

// The three faces side by side, each its caption in `ink` on light grey in the window's font, drawn
// at the window's own size in pixels so that they stay sharp at any DPI.
HIMAGELIST drawFaces(HWND window, HFONT font, SIZE face, COLORREF ink) {
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    const int width = face.cx * static_cast<int>(kToolbarButtons.size());
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, face.cy);
    ReleaseDC(window, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    HBRUSH ground = CreateSolidBrush(RGB(192, 192, 192));
    RECT all{0, 0, width, face.cy};
    FillRect(dc, &all, ground);
    DeleteObject(ground);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    for (size_t i = 0; i < kToolbarButtons.size(); ++i) {
        const std::u16string caption(kToolbarButtons[i].caption);
        RECT place{static_cast<int>(i) * face.cx, 0, static_cast<int>(i + 1) * face.cx, face.cy};
        DrawTextW(dc, wide(caption), static_cast<int>(caption.size()), &place,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HIMAGELIST faces = ImageList_Create(face.cx, face.cy, ILC_COLOR24, 3, 0);
    ImageList_Add(faces, bitmap, nullptr);
    DeleteObject(bitmap);
    return faces;
}

// The next enabled button of the bar from `from` in steps of `step`, going round; -1 when none is.
int nextEnabledButton(HWND bar, int from, int step) {
    const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 1; i <= count; ++i) {
        const int index = ((from + step * i) % count + count) % count;
        TBBUTTON button{};
        SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
        if (button.fsState & TBSTATE_ENABLED) return index;
    }
    return -1;
}

}  // namespace

CQuillmarkDlg::CQuillmarkDlg() : m_controller(*this, m_files, *this) {
    // A shared icon: the system owns it and the program never destroys it.
    m_icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId));
}

CQuillmarkDlg::~CQuillmarkDlg() {
    if (m_keyFilter) UnhookWindowsHookEx(m_keyFilter);
    if (g_keyWindow == this) g_keyWindow = nullptr;
    if (m_window && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_faces) ImageList_Destroy(m_faces);
    if (m_greyFaces) ImageList_Destroy(m_greyFaces);
    if (m_font) DeleteObject(m_font);
    if (m_paneBrush) DeleteObject(m_paneBrush);
}

void CQuillmarkDlg::watchKeys() {
    g_keyWindow = this;
    if (!m_keyFilter) m_keyFilter = SetWindowsHookExW(WH_MSGFILTER, &keyFilter, nullptr, GetCurrentThreadId());
}

INT_PTR CQuillmarkDlg::DoModal() {
    m_modal = true;
    watchKeys();
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainTemplateId), nullptr, &dialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CQuillmarkDlg::Create() {
    m_modal = false;
    watchKeys();
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainTemplateId), nullptr, &dialogProc,
                              reinterpret_cast<LPARAM>(this));
}

HWND CQuillmarkDlg::control(ControlId id) const {
    if (id == kToolbar) return m_toolBar;
    return m_window ? GetDlgItem(m_window, id) : nullptr;
}

INT_PTR CALLBACK CQuillmarkDlg::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CQuillmarkDlg*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        self->m_window = window;
        self->onInitDialog();
        return TRUE;  // the focus goes to the first Tab stop: the name template 1003
    }
    CQuillmarkDlg* self = dialogOf(window);
    if (!self) return FALSE;  // messages that come before the controls exist change nothing
    if (message == WM_NCDESTROY) {
        self->m_window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return FALSE;
    }
    return self->handle(message, wParam, lParam);
}

// Answers a message the dialog handles, with `result` as the message's own result.
static INT_PTR answered(HWND window, LRESULT result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CQuillmarkDlg::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: onCommand(wParam, lParam); return TRUE;
        case WM_SIZE:
            m_controller.onResize(LOWORD(lParam), HIWORD(lParam));
            if (m_paneBrush) DeleteObject(m_paneBrush);
            m_paneBrush = nullptr;
            return FALSE;
        case WM_THEMECHANGED:
        case WM_SYSCOLORCHANGE:
            if (m_paneBrush) DeleteObject(m_paneBrush);
            m_paneBrush = nullptr;
            return FALSE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: return paneBackground(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {scaledPixels(kMainWindowOuterSize.width, m_controller.dpi()),
                                      scaledPixels(kMainWindowOuterSize.height, m_controller.dpi())};
            return answered(m_window, 0);
        }
        case WM_SYSCOMMAND:
            if (m_controller.onSystemCommand(static_cast<unsigned>(wParam))) return answered(m_window, 0);
            return FALSE;
        case WM_PAINT:
            if (!IsIconic(m_window)) return FALSE;
            onPaintIconic();
            return TRUE;
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(m_icon);
        case WM_CLOSE:
            if (m_controller.onCloseRequest()) end(IDCANCEL);  // else once the command at work has ended
            return TRUE;
        case WM_TIMER:
            if (wParam != kIdleTimer) return FALSE;
            if (!m_controller.onIdle()) KillTimer(m_window, kIdleTimer);
            return TRUE;
        case WM_DROPFILES: onDropFiles(reinterpret_cast<HDROP>(wParam)); return TRUE;
        case kReportInterruptedMessage: m_controller.reportInterruptedRun(); return TRUE;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) != m_list) return FALSE;
            showListMenu(lParam);
            return TRUE;
        case kFoldersChangedMessage: m_controller.onFoldersChanged(); return TRUE;
        case WM_DPICHANGED:
            onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return answered(m_window, 0);
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) m_controller.onActivated();
            return FALSE;
        default: return FALSE;
    }
}

void CQuillmarkDlg::onInitDialog() {
    // Once the window shows: a run cut off last time is reported over it.
    PostMessageW(m_window, kReportInterruptedMessage, 0, 0);
    m_list = GetDlgItem(m_window, kList);
    m_tab = GetDlgItem(m_window, kTab);
    m_dialogClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&notifyProc)));
    addSystemMenuItem();
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    keepDialogLayoutOnDpiChange(m_window);
    const int dpi = windowDpi(m_window);
    m_controller.onDpiChanged(dpi);
    SetWindowPos(m_window, nullptr, 0, 0, scaledPixels(kMainWindowOuterSize.width, dpi),
                 scaledPixels(kMainWindowOuterSize.height, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    centreWindow(m_window);
    RECT client{};
    GetClientRect(m_window, &client);
    createToolBar(client.right);

    for (int page = 0; page < kPageCount; ++page) {
        std::u16string caption(kPageCaptions[static_cast<size_t>(page)]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(wide(caption));
        SendMessageW(m_tab, TCM_INSERTITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(m_tab, TCM_SETCURSEL, 0, 0);

    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    for (int column = 0; column < kColumnCount; ++column) {
        std::u16string caption(kColumnCaptions[static_cast<size_t>(column)]);
        LVCOLUMNW entry{};
        entry.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        entry.fmt = LVCFMT_LEFT;
        entry.pszText = const_cast<wchar_t*>(wide(caption));
        entry.iSubItem = column;
        SendMessageW(m_list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&entry));
    }

    // Neither control draws its window text: it is the name a screen reader speaks for it, since no
    // label stands before it.
    const std::u16string upDownName(kUpDownAccessibleName), listName(kListAccessibleName);
    for (ControlId id : {kNameUpDown, kExtUpDown}) {
        // Up raises the value; the controller keeps the position and writes the field.
        SendMessageW(control(id), UDM_SETRANGE32, static_cast<WPARAM>(UpDown::kLower), UpDown::kUpper);
        SendMessageW(control(id), UDM_SETPOS32, 0, 1);
        SetWindowTextW(control(id), wide(upDownName));
    }
    SetWindowTextW(m_list, wide(listName));

    m_controller.initialize(client.right, client.bottom, dpi);
    m_controller.enableFolderWatch();

    // Files and folders dropped onto the list are listed as picked ones are.
    // Not a comctl32 subclass, which reads a window property (a call to Wine's server) for every
    // message the list gets, its painting included.
    SetWindowLongPtrW(m_list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_listClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&listProc)));
    DragAcceptFiles(m_list, TRUE);
    m_controller.onListClientResized();  // its first size came before the subclass
    if (!m_startPaths.empty()) m_controller.openPaths(std::exchange(m_startPaths, {}));
}

// Notifications are answered here, before the dialog manager: the list sends several for every row it
// draws. Under Wine a dialog procedure's answer (DWLP_MSGRESULT) and a comctl32 subclass (a window
// property) each cost a call to its server per message; this procedure and GWLP_USERDATA cost none.
LRESULT CALLBACK CQuillmarkDlg::notifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CQuillmarkDlg* self = dialogOf(window);
    if (self && message == WM_NOTIFY) {
        if (const std::optional<LRESULT> result = self->onNotify(*reinterpret_cast<const NMHDR*>(lParam))) {
            return *result;
        }
    }
    return CallWindowProcW(self && self->m_dialogClassProc ? self->m_dialogClassProc : DefDlgProcW, window, message,
                           wParam, lParam);
}

LRESULT CALLBACK CQuillmarkDlg::listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CQuillmarkDlg*>(GetWindowLongPtrW(list, GWLP_USERDATA));
    if (message == WM_DROPFILES) {
        self->onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    const LRESULT result = CallWindowProcW(self->m_listClassProc, list, message, wParam, lParam);
    // Also when the list shows or hides its vertical scroll bar, which narrows the client area.
    if (message == WM_SIZE) self->m_controller.onListClientResized();
    return result;
}

bool CQuillmarkDlg::takePaths(const std::vector<std::u16string>& paths) {
    if (!m_window) {
        m_startPaths.insert(m_startPaths.end(), paths.begin(), paths.end());
        return true;
    }
    // Not while a command works, nor while a box of the window (the picker, a message) is open.
    if (m_controller.isBusy() || !IsWindowEnabled(m_window) || !IsWindowEnabled(m_list)) return false;
    m_controller.openPaths(paths);
    return true;
}

void CQuillmarkDlg::onDropFiles(HDROP drop) {
    std::vector<std::u16string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        if (copied > 0) paths.push_back(fromWide(path.data(), copied));
    }
    DragFinish(drop);
    // A drop is a command like the add button: not while a rename run has the buttons disabled.
    if (!paths.empty() && IsWindowEnabled(m_list)) m_controller.openPaths(paths);
}

LRESULT CALLBACK CQuillmarkDlg::keyFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && g_keyWindow && g_keyWindow->translateKey(*reinterpret_cast<const MSG*>(lParam))) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CQuillmarkDlg::translateKey(const MSG& message) {
    // The menu key and Shift+F10 in the list open its menu when pressed; their release is kept from
    // the list too, or the system would turn it into a second context menu.
    const bool pressed = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool released = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    const bool menuKey = message.wParam == VK_APPS || (message.wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0);
    if (m_window && message.hwnd == m_list && menuKey && (pressed || released)) {
        if (pressed) showListMenu(-1);
        return true;
    }
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    // Only keys meant for this window: the boxes it opens have keys of their own.
    if (!m_window || (message.hwnd != m_window && !IsChild(m_window, message.hwnd))) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (alt) {
        // Alt+Up and Alt+Down in the list move its selected rows; every other Alt key is the menu's.
        if (control || shift || message.hwnd != m_list) return false;
        for (const Shortcut& shortcut : kShortcuts) {
            if (!shortcut.alt || !matchesKey(shortcut.key, message)) continue;
            if (IsWindowEnabled(m_list)) m_controller.onCommand(shortcut.command);
            return true;
        }
        return false;
    }
    if (control && (message.wParam == VK_TAB || message.wParam == VK_NEXT || message.wParam == VK_PRIOR)) {
        const bool back = message.wParam == VK_PRIOR || (message.wParam == VK_TAB && shift);
        stepPage(back ? -1 : +1);
        return true;
    }
    if (shift) return false;
    // Ctrl+A in the list selects every row, as in the file manager's lists.
    if (control && message.wParam == 'A' && message.hwnd == m_list) {
        LVITEMW all{};
        all.stateMask = all.state = LVIS_SELECTED;
        SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
        return true;
    }
    for (const Shortcut& shortcut : kShortcuts) {
        if (shortcut.alt || shortcut.control != control || !matchesKey(shortcut.key, message)) continue;
        if (shortcut.listOnly && message.hwnd != m_list) continue;
        // The field's own undo, except right after a run.
        if (shortcut.notInEdits && isEdit(message.hwnd) && !m_controller.undoKeyUndoesRun()) continue;
        // Each key presses its toolbar button or menu item, so a disabled one ignores its key as it
        // ignores a click.
        const HMENU menu = GetMenu(m_window);
        const UINT state = menu ? GetMenuState(menu, static_cast<UINT>(shortcut.command), MF_BYCOMMAND) : UINT(-1);
        const bool enabled =
            state != UINT(-1) ? (state & (MF_GRAYED | MF_DISABLED)) == 0
                              : SendMessageW(m_toolBar, TB_ISBUTTONENABLED, static_cast<WPARAM>(shortcut.command), 0);
        if (!enabled) return true;
        m_controller.onCommand(shortcut.command);
        return true;
    }
    return false;
}

// The tab control takes no Tab stop, so the pages are reached by Ctrl+Tab and Ctrl+PgDn, as in a
// property sheet. Selecting a tab this way tells nobody, so the page switch is run here.
void CQuillmarkDlg::stepPage(int delta) {
    if (!IsWindowEnabled(m_tab)) return;
    const int page = currentPage() < 0 ? 0 : currentPage();
    SendMessageW(m_tab, TCM_SETCURSEL, static_cast<WPARAM>((page + delta + kPageCount) % kPageCount), 0);
    m_controller.onTabChanged();
}

void CQuillmarkDlg::addSystemMenuItem() {
    HMENU menu = GetSystemMenu(m_window, FALSE);
    wchar_t text[128] = {};
    if (!menu || LoadStringW(GetModuleHandleW(nullptr), kSystemMenuAboutString, text, 128) <= 0) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSystemCommandAbout, text);
}

void CQuillmarkDlg::createToolBar(int clientWidth) {
    // A Tab stop of its own, after the pages' controls: the arrow keys go from button to button and
    // Space or Enter presses the one shown as focused.
    m_toolBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                                    CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
                                0, 0, clientWidth, 0, m_window, reinterpret_cast<HMENU>(kToolbar),
                                GetModuleHandleW(nullptr), nullptr);
    if (!m_toolBar) return;  // the window works without it
    SendMessageW(m_toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The buttons' texts are their tips, not drawn on the faces: a screen reader speaks them as the
    // buttons' names.
    SendMessageW(m_toolBar, TB_SETMAXTEXTROWS, 0, 0);
    TBBUTTON buttons[kToolbarButtons.size()] = {};
    for (size_t i = 0; i < kToolbarButtons.size(); ++i) {
        buttons[i].iBitmap = static_cast<int>(i);
        buttons[i].idCommand = kToolbarButtons[i].command;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
        buttons[i].iString = reinterpret_cast<INT_PTR>(kToolbarButtons[i].tip.data());
    }
    drawToolBarFaces();
    SendMessageW(m_toolBar, TB_ADDBUTTONSW, kToolbarButtons.size(), reinterpret_cast<LPARAM>(buttons));
    SetWindowSubclass(m_toolBar, &toolBarProc, 0, reinterpret_cast<DWORD_PTR>(this));
    fitToolBar(clientWidth);
}

// The faces at the window's DPI in its font, and a second set with grey captions that the bar shows
// for disabled buttons (without it they show as blank boxes).
void CQuillmarkDlg::drawToolBarFaces() {
    const int dpi = m_controller.dpi();
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
    const SIZE face = faceSize(m_window, font, dpi);
    HIMAGELIST faces = drawFaces(m_window, font, face, GetSysColor(COLOR_BTNTEXT));
    HIMAGELIST grey = drawFaces(m_window, font, face, GetSysColor(COLOR_GRAYTEXT));
    SendMessageW(m_toolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(faces));
    SendMessageW(m_toolBar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(grey));
    SendMessageW(m_toolBar, TB_SETBITMAPSIZE, 0, MAKELPARAM(face.cx, face.cy));
    SendMessageW(m_toolBar, TB_SETBUTTONSIZE, 0,
                 MAKELPARAM(face.cx + scaledPixels(7, dpi), face.cy + scaledPixels(6, dpi)));
    if (m_faces) ImageList_Destroy(m_faces);
    if (m_greyFaces) ImageList_Destroy(m_greyFaces);
    m_faces = faces;
    m_greyFaces = grey;
    // Room for the gripper the bar draws at its left end.
    m_gripperWidth = scaledPixels(8, dpi);
    SendMessageW(m_toolBar, TB_SETINDENT, static_cast<WPARAM>(m_gripperWidth), 0);
}

void CQuillmarkDlg::fitToolBar(int clientWidth) {
    const DWORD buttonSize = static_cast<DWORD>(SendMessageW(m_toolBar, TB_GETBUTTONSIZE, 0, 0));
    // A pixel above and below the buttons, two for the border, at 96 dpi.
    const int height = HIWORD(buttonSize) + scaledPixels(4, m_controller.dpi());
    SetWindowPos(m_toolBar, nullptr, 0, 0, clientWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK CQuillmarkDlg::toolBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<CQuillmarkDlg*>(data);
    switch (message) {
        case WM_GETDLGCODE: {
            const auto* pending = reinterpret_cast<const MSG*>(lParam);
            const bool enter = pending && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN;
            return DLGC_WANTARROWS | (enter ? DLGC_WANTMESSAGE : 0);
        }
        case WM_SETFOCUS:
            if (SendMessageW(bar, TB_GETHOTITEM, 0, 0) < 0) {
                SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(nextEnabledButton(bar, -1, +1)), 0);
            }
            InvalidateRect(bar, nullptr, FALSE);
            break;
        case WM_KILLFOCUS:
            SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
            InvalidateRect(bar, nullptr, FALSE);
            break;
        case WM_KEYDOWN: {
            const int hot = static_cast<int>(SendMessageW(bar, TB_GETHOTITEM, 0, 0));
            if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
                const int step = wParam == VK_LEFT || wParam == VK_UP ? -1 : +1;
                SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(nextEnabledButton(bar, hot, step)), 0);
                return 0;
            }
            if (wParam == VK_SPACE || wParam == VK_RETURN) {
                TBBUTTON button{};
                if (hot >= 0 &&
                    SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(hot), reinterpret_cast<LPARAM>(&button)) &&
                    (button.fsState & TBSTATE_ENABLED)) {
                    SendMessageW(self->m_window, WM_COMMAND, MAKEWPARAM(button.idCommand, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(bar));
                }
                return 0;
            }
            break;
        }
        case WM_NCDESTROY: RemoveWindowSubclass(bar, &toolBarProc, 0); break;
        default: break;
    }
    return DefSubclassProc(bar, message, wParam, lParam);
}

void CQuillmarkDlg::drawToolBarFrame(HDC dc, const RECT& bar) {
    const int dpi = m_controller.dpi();
    RECT gripper{scaledPixels(2, dpi), bar.top + scaledPixels(2, dpi), scaledPixels(5, dpi),
                 bar.bottom - scaledPixels(4, dpi)};
    DrawEdge(dc, &gripper, BDR_RAISEDINNER, BF_RECT);
    RECT border{bar.left, bar.bottom - 2, bar.right, bar.bottom};
    DrawEdge(dc, &border, EDGE_ETCHED, BF_BOTTOM);
}

// Every control keeps its place relative to the others: its edges scale by new / old DPI, its font
// becomes the window's font at the new size, and the window takes the rectangle the system suggests.
void CQuillmarkDlg::onDpiChanged(int dpi, const RECT& suggested) {
    const int old = m_controller.dpi();
    if (dpi <= 0 || dpi == old) return;
    LOGFONTW face{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0)), sizeof(face), &face);
    face.lfHeight = MulDiv(face.lfHeight, dpi, old);
    HFONT font = CreateFontIndirectW(&face);
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == m_toolBar) continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, m_window, reinterpret_cast<POINT*>(&rect), 2);
        const int left = MulDiv(rect.left, dpi, old), top = MulDiv(rect.top, dpi, old);
        SetWindowPos(child, nullptr, left, top, MulDiv(rect.right, dpi, old) - left,
                     MulDiv(rect.bottom, dpi, old) - top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (font) {
        // The dialog keeps the font it is told, for what it draws and for the boxes made later.
        SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (m_font) DeleteObject(m_font);
        m_font = font;
    }
    m_controller.onDpiChanged(dpi);
    if (m_toolBar) {
        drawToolBarFaces();
        RECT client{};
        GetClientRect(m_window, &client);
        fitToolBar(client.right);
    }
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_paneBrush) DeleteObject(m_paneBrush);
    m_paneBrush = nullptr;
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CQuillmarkDlg::onPaintIconic() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    SendMessageW(m_window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(m_window, &client);
    const int width = GetSystemMetrics(SM_CXICON), height = GetSystemMetrics(SM_CYICON);
    DrawIcon(dc, (client.right - width + 1) / 2, (client.bottom - height + 1) / 2, m_icon);
    EndPaint(m_window, &paint);
}

// Labels, radio buttons and check boxes of the pages stand on the tab control's page area, which the
// visual style may draw in another colour than the dialog: they take their ground from a picture of it.
INT_PTR CQuillmarkDlg::paneBackground(HDC dc, HWND window) {
    const TemplateControl* control = findTemplateControl(GetDlgCtrlID(window));
    if (!m_tab || !control || control->page == kNoPage) return FALSE;
    if (!m_paneBrush) {
        RECT tab{};
        GetClientRect(m_tab, &tab);
        if (tab.right <= 0 || tab.bottom <= 0) return FALSE;
        HDC screen = GetDC(m_tab);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP picture = CreateCompatibleBitmap(screen, tab.right, tab.bottom);
        ReleaseDC(m_tab, screen);
        HGDIOBJ old = SelectObject(memory, picture);
        SendMessageW(m_tab, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
        SelectObject(memory, old);
        DeleteDC(memory);
        m_paneBrush = CreatePatternBrush(picture);
        DeleteObject(picture);
    }
    POINT origin{0, 0};
    MapWindowPoints(window, m_tab, &origin, 1);
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(m_paneBrush);
}

void CQuillmarkDlg::end(INT_PTR result) {
    if (m_modal) {
        EndDialog(m_window, result);
    } else {
        DestroyWindow(m_window);
    }
}

void CQuillmarkDlg::onCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDCANCEL) {
        // Esc, the close box, the system menu's close item; during a command, once it has ended.
        if (m_controller.onCloseRequest()) end(IDCANCEL);
        return;
    }
    if (id == IDOK) return;  // Enter outside a push button: no button is ever the default
    if (isToolbarOrMenuCommand(id)) {
        m_controller.onCommand(id);
        return;
    }
    if (lParam == 0) return;
    if (code == EN_CHANGE) {
        m_controller.onTextChanged(id);
    } else if (code == BN_CLICKED) {
        if (radioPartner(id) && isChecked(id)) followCheckedRadio(id);
        m_controller.onClicked(id);
    }
}

std::optional<LRESULT> CQuillmarkDlg::onNotify(const NMHDR& header) {
    const auto id = static_cast<ControlId>(header.idFrom);
    if (id == kTab && header.code == TCN_SELCHANGE) {
        m_controller.onTabChanged();
        return 0;
    }
    if ((id == kNameUpDown || id == kExtUpDown) && header.code == UDN_DELTAPOS) {
        const auto& step = reinterpret_cast<const NMUPDOWN&>(header);
        if (step.iDelta != 0) m_controller.onUpDownStep(id, step.iDelta > 0 ? +1 : -1);
        return TRUE;  // the up-down keeps its own position out of it
    }
    if (id == kList && header.code == LVN_GETDISPINFOW) {
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
        if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
            const FileList& list = m_files;
            std::u16string_view cell;
            if (info.item.iItem >= 0 && static_cast<size_t>(info.item.iItem) < list.rowCount() &&
                info.item.iSubItem >= 0 && info.item.iSubItem < kColumnCount) {
                cell = list.cell(static_cast<size_t>(info.item.iItem), static_cast<Column>(info.item.iSubItem));
            }
            const size_t length = std::min(cell.size(), static_cast<size_t>(info.item.cchTextMax - 1));
            std::copy_n(reinterpret_cast<const wchar_t*>(cell.data()), length, info.item.pszText);
            info.item.pszText[length] = L'\0';
        }
        return 0;
    }
    if (id == kList && header.code == LVN_COLUMNCLICK) {
        m_controller.onHeaderClicked(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return 0;
    }
    if (id == kList && header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED)) {
            // Item -1 stands for every row.
            selectionChanged(change.iItem, change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
        }
        return 0;
    }
    if (id == kList && header.code == LVN_ODSTATECHANGED) {
        const auto& change = reinterpret_cast<const NMLVODSTATECHANGE&>(header);
        if ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) {
            selectionChanged(change.iFrom, change.iTo, (change.uNewState & LVIS_SELECTED) != 0);
        }
        return 0;
    }
    if (id == kList && header.code == LVN_ODFINDITEMW) {
        return findRow(reinterpret_cast<const NMLVFINDITEMW&>(header));
    }
    // A row predicted to fail shows its new name in the failure colour and the predicted status as its tip.
    if (id == kList && header.code == NM_CUSTOMDRAW) {
        auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
        if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            const size_t row = draw.nmcd.dwItemSpec;
            const bool marked = draw.iSubItem == static_cast<int>(Column::NewName) && row < m_files.rowCount() &&
                                m_files.predicted(row) != Status::Unprocessed;
            draw.clrText = marked ? failureColour() : GetSysColor(COLOR_WINDOWTEXT);
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    }
    if (id == kList && header.code == LVN_GETINFOTIPW) {
        auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
        const size_t row = static_cast<size_t>(tip.iItem);
        const std::u16string_view text = row < m_files.rowCount() ? predictedMarkText(m_files, row) : u"";
        if (!text.empty() && tip.pszText && tip.cchTextMax > 0) {
            const size_t length = std::min(text.size(), static_cast<size_t>(tip.cchTextMax - 1));
            std::copy_n(reinterpret_cast<const wchar_t*>(text.data()), length, tip.pszText);
            tip.pszText[length] = L'\0';
        }
        return 0;
    }
    if (header.code == TTN_GETDISPINFOW && m_toolBar &&
        header.hwndFrom == reinterpret_cast<HWND>(SendMessageW(m_toolBar, TB_GETTOOLTIPS, 0, 0))) {
        auto& tip = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
        for (const ToolbarButton& button : kToolbarButtons) {
            if (static_cast<int>(header.idFrom) != button.command) continue;
            tip.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(button.tip.data()));
            tip.hinst = nullptr;
        }
        return 0;
    }
    if (id == kToolbar && header.code == NM_CUSTOMDRAW) {
        auto& draw = reinterpret_cast<const NMTBCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYPOSTPAINT;
        // The button the keys act on shows the focus, as a push button does.
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
            const int hot = static_cast<int>(SendMessageW(m_toolBar, TB_GETHOTITEM, 0, 0));
            const int index = static_cast<int>(SendMessageW(m_toolBar, TB_COMMANDTOINDEX, draw.nmcd.dwItemSpec, 0));
            if (GetFocus() == m_toolBar && hot >= 0 && hot == index) {
                RECT focus = draw.nmcd.rc;
                InflateRect(&focus, -scaledPixels(3, m_controller.dpi()), -scaledPixels(3, m_controller.dpi()));
                DrawFocusRect(draw.nmcd.hdc, &focus);
            }
            return CDRF_DODEFAULT;
        }
        if (draw.nmcd.dwDrawStage == CDDS_POSTPAINT) {
            RECT bar{};
            GetClientRect(m_toolBar, &bar);
            drawToolBarFrame(draw.nmcd.hdc, bar);
        }
        return CDRF_DODEFAULT;
    }
    return std::nullopt;
}

// Letters typed in the list go to the next row whose original name begins with them, ignoring case,
// as in any list; the search goes round to the first row once.
int CQuillmarkDlg::findRow(const NMLVFINDITEMW& find) const {
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
    const int wanted = static_cast<int>(wcslen(find.lvfi.psz));
    const size_t rows = m_files.rowCount();
    if (wanted == 0 || rows == 0) return -1;
    const size_t start =
        find.iStart >= 0 && static_cast<size_t>(find.iStart) < rows ? static_cast<size_t>(find.iStart) : 0;
    const bool partial = (find.lvfi.flags & LVFI_PARTIAL) != 0;
    for (size_t step = 0; step < rows; ++step) {
        const size_t row = (start + step) % rows;
        const std::u16string_view name = m_files.cell(row, Column::OriginalName);
        if (name.size() < static_cast<size_t>(wanted) || (!partial && name.size() != static_cast<size_t>(wanted)))
            continue;
        bool same = true;
        for (int i = 0; i < wanted && same; ++i) {
            same = platform::toLower(name[static_cast<size_t>(i)]) ==
                   platform::toLower(static_cast<char16_t>(find.lvfi.psz[i]));
        }
        if (same) return static_cast<int>(row);
    }
    return -1;
}

void CQuillmarkDlg::followCheckedRadio(ControlId checked) {
    // Only the checked button of a pair is a Tab stop; the arrow keys reach the other one.
    auto setTabStop = [this](ControlId id, bool on) {
        HWND button = control(id);
        const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        SetWindowLongPtrW(button, GWL_STYLE, on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
    };
    setTabStop(checked, true);
    setTabStop(radioPartner(checked), false);
}

std::u16string CQuillmarkDlg::text(ControlId id) const {
    HWND edit = control(id);
    return edit ? windowText(edit) : std::u16string();
}

void CQuillmarkDlg::setText(ControlId id, std::u16string_view text) {
    // The edit sends its change notification from inside, as typing does.
    if (HWND edit = control(id)) SetWindowTextW(edit, wide(std::u16string(text)));
}

bool CQuillmarkDlg::isChecked(ControlId id) const {
    HWND button = control(id);
    return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CQuillmarkDlg::setChecked(ControlId id, bool checked) {
    HWND button = control(id);
    if (!button) return;
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (const ControlId partner = radioPartner(id)) followCheckedRadio(checked ? id : partner);
}

Rect CQuillmarkDlg::controlRect(ControlId id) const {
    HWND window = control(id);
    if (!window) return {};
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, m_window, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void CQuillmarkDlg::setControlRect(ControlId id, const Rect& rect) {
    if (HWND window = control(id)) {
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CQuillmarkDlg::setControlVisible(ControlId id, bool visible) {
    if (HWND window = control(id)) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void CQuillmarkDlg::setControlEnabled(ControlId id, bool enabled) {
    // A rename run disables kRunDisableOrder front to back and enables it again the same way; the
    // focus a disabled control held is given back once everything is enabled again.
    if (!enabled && id == kRunDisableOrder.front()) {
        HWND focus = GetFocus();
        m_focusBeforeRun = focus && IsChild(m_window, focus) ? focus : nullptr;
    }
    if (id == kToolbar) {
        for (const ToolbarButton& button : kToolbarButtons) {
            SendMessageW(m_toolBar, TB_ENABLEBUTTON, static_cast<WPARAM>(button.command), MAKELPARAM(enabled, 0));
        }
    } else if (HWND window = control(id)) {
        EnableWindow(window, enabled);
    }
    if (enabled && id == kRunDisableOrder.back() && m_focusBeforeRun) {
        HWND focus = m_focusBeforeRun;
        m_focusBeforeRun = nullptr;
        if (IsWindow(focus) && IsWindowVisible(focus) && IsWindowEnabled(focus)) {
            SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
        }
    }
}

int CQuillmarkDlg::currentPage() const {
    const auto page = static_cast<int>(SendMessageW(m_tab, TCM_GETCURSEL, 0, 0));
    return page < 0 ? kNoPage : page;
}

void CQuillmarkDlg::setColumnWidths(const std::array<int, 4>& widths) {
    for (int column = 0; column < kColumnCount; ++column) {
        SendMessageW(m_list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), widths[static_cast<size_t>(column)]);
    }
}

int CQuillmarkDlg::listClientWidth() const {
    RECT client{};
    GetClientRect(m_list, &client);
    return client.right;
}

Selection CQuillmarkDlg::selectedRows() const {
    Selection rows;
    // The rows the notifications told of, while they are as many as the list itself counts.
    if (static_cast<size_t>(SendMessageW(m_list, LVM_GETSELECTEDCOUNT, 0, 0)) == m_selectedCount) {
        rows.reserve(m_selectedCount);
        for (size_t row = 0; row < m_selected.size() && rows.size() < m_selectedCount; ++row) {
            if (m_selected[row]) rows.push_back(row);
        }
        return rows;
    }
    int item = -1;
    while ((item = static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) >=
           0) {
        rows.push_back(static_cast<size_t>(item));
    }
    return rows;
}

void CQuillmarkDlg::showMessage(std::u16string_view text) { quill::showMessage(m_window, text); }

std::optional<std::vector<std::u16string>> CQuillmarkDlg::pickPaths() {
    return runSelectDialog(m_window, m_pickerState);
}

void CQuillmarkDlg::showAbout() { CAboutDlg().DoModal(m_window); }

void CQuillmarkDlg::openWebAddress() { ShellExecuteW(m_window, L"open", kWebAddress, nullptr, nullptr, SW_SHOW); }

// A zero timer: its message comes only when no input or paint waits, so the pending new names are
// computed between keystrokes, a slice at a time.
void CQuillmarkDlg::requestIdle() {
    if (m_window) SetTimer(m_window, kIdleTimer, 0, nullptr);
}

void CQuillmarkDlg::setFocus(ControlId id) {
    // Through the dialog manager, which selects an edit field's text as the Tab key does.
    HWND target = control(id);
    if (target && (GetWindowLongW(target, GWL_STYLE) & WS_VISIBLE))
        SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

void CQuillmarkDlg::postFoldersChanged() {
    if (m_window) PostMessageW(m_window, kFoldersChangedMessage, 0, 0);
}

void CQuillmarkDlg::syncItemCount() {
    SendMessageW(m_list, LVM_SETITEMCOUNT, m_files.rowCount(), LVSICF_NOSCROLL);
    if (m_selected.size() > m_files.rowCount()) selectionChanged(static_cast<int>(m_files.rowCount()), -1, false);
    m_selected.resize(m_files.rowCount(), false);
}

// Rows first to last (-1: the last row) became selected or not.
void CQuillmarkDlg::selectionChanged(int first, int last, bool selected) {
    const size_t end = last < 0 ? m_selected.size() : std::min(m_selected.size(), static_cast<size_t>(last) + 1);
    for (size_t row = static_cast<size_t>(std::max(first, 0)); row < end; ++row) {
        if (m_selected[row] == selected) continue;
        m_selected[row] = selected;
        if (selected) {
            ++m_selectedCount;
        } else {
            --m_selectedCount;
        }
    }
}

void CQuillmarkDlg::rowsAppended(size_t, size_t) { syncItemCount(); }

void CQuillmarkDlg::beforeRowsRemoved(size_t, size_t) { beforeListChange(); }

void CQuillmarkDlg::afterRowsRemoved() { afterListChange(); }

// Only selected rows are ever removed, so none of the rows that stay is selected. Before the first
// of the changes of one command (the list is still selected then) the list drops its selection in
// one step; redrawing waits until the rows are counted again, so neither the list nor its scroll
// bar is drawn, nor the columns fitted to a client area without the bar, in between.
void CQuillmarkDlg::beforeListChange() {
    if (m_selectedCount == 0 || m_firstRemoved >= 0) return;
    m_shownTop = static_cast<int>(SendMessageW(m_list, LVM_GETTOPINDEX, 0, 0));
    m_rowsBeforeChange = m_files.rowCount();
    m_firstRemoved = static_cast<int>(std::find(m_selected.begin(), m_selected.end(), true) - m_selected.begin());
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    dropSelection();
}

// The first row shown stays where it was, and the focus goes to the row that took the place of the
// first row removed, as in the file manager's lists; the list scrolls only if that row is out of
// view. Both happen before redrawing resumes, which Wine would otherwise do at each step. A change
// that keeps every row (a new order) sets its own selection and focus.
void CQuillmarkDlg::afterListChange() {
    syncItemCount();
    if (m_firstRemoved >= 0) {
        const int rows = static_cast<int>(m_files.rowCount());
        if (rows > 0) {
            const bool removed = m_files.rowCount() < m_rowsBeforeChange;
            const int focus = std::min(m_firstRemoved, rows - 1);
            if (removed) {
                LVITEMW focused{};
                focused.stateMask = focused.state = LVIS_FOCUSED;
                SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(focus), reinterpret_cast<LPARAM>(&focused));
                SendMessageW(m_list, LVM_SETSELECTIONMARK, 0, focus);
            }
            // Emptying the list scrolled it to its top, and Wine's list scrolls to a row it focuses:
            // the first row shown is put back after both.
            scrollToRow(m_shownTop);
            const auto top = static_cast<int>(SendMessageW(m_list, LVM_GETTOPINDEX, 0, 0));
            const auto page = static_cast<int>(SendMessageW(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
            if (removed && (focus < top || focus >= top + page)) {
                SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(focus), FALSE);
            }
        }
        m_firstRemoved = -1;
        SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    }
    InvalidateRect(m_list, nullptr, FALSE);
}

// Row `top` first in view, as far down as the rows allow.
void CQuillmarkDlg::scrollToRow(int top) {
    const auto now = static_cast<int>(SendMessageW(m_list, LVM_GETTOPINDEX, 0, 0));
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    if (top != now && SendMessageW(m_list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item))) {
        SendMessageW(m_list, LVM_SCROLL, 0, (top - now) * (item.bottom - item.top));
    }
}

// The list keeps its selection as runs of rows. Under Wine, clearing it row by row (LVM_SETITEMSTATE
// -1 visits every row, 12 microseconds each) or by shrinking the count costs seconds when the runs
// are many; emptying the list drops them at once. It leaves the list empty and at its top: the
// caller counts the rows again.
void CQuillmarkDlg::dropSelection() {
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_selected.assign(m_selected.size(), false);
    m_selectedCount = 0;
}

// The menu opens where the mouse was clicked, or under the focused row for Shift+F10 and the menu
// key (which come with the position -1, -1); its command returns here and goes to the controller.
void CQuillmarkDlg::showListMenu(LPARAM where) {
    if (!IsWindowEnabled(m_list)) return;
    POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    if (where == -1) {
        const int focused =
            static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        RECT row{};
        row.left = LVIR_BOUNDS;
        if (focused < 0 ||
            !SendMessageW(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(focused), reinterpret_cast<LPARAM>(&row))) {
            row = RECT{};
        }
        at = POINT{row.left, row.bottom};
        ClientToScreen(m_list, &at);
    }
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : kListMenu) {
        if (item.command == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::u16string caption(item.caption);
        const UINT state = m_controller.isListCommandEnabled(item.command) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(item.command), wide(caption));
    }
    m_listMenu = menu;
    const int command =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_window, nullptr);
    m_listMenu = nullptr;
    DestroyMenu(menu);
    if (command != 0) m_controller.onCommand(command);
}

// Focusing a row takes the focus from any other, so only a selection left over needs clearing.
void CQuillmarkDlg::setSelectedRows(const Selection& rows, size_t current) {
    if (m_selectedCount > 0) {
        const int top = static_cast<int>(SendMessageW(m_list, LVM_GETTOPINDEX, 0, 0));
        SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
        dropSelection();
        syncItemCount();
        scrollToRow(top);
        SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    }
    LVITEMW selected{};
    selected.stateMask = selected.state = LVIS_SELECTED;
    for (size_t row : rows) {
        SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&selected));
    }
    LVITEMW focused{};
    focused.stateMask = focused.state = LVIS_FOCUSED;
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&focused));
    SendMessageW(m_list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(current));
    SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(current), FALSE);
}

void CQuillmarkDlg::setSortIndicator(int column, bool ascending) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(m_list, LVM_GETHEADER, 0, 0));
    if (!header) return;
    for (int i = 0; i < kColumnCount; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (!SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

void CQuillmarkDlg::beforeRowsReset() { beforeListChange(); }

void CQuillmarkDlg::afterRowsReset() { afterListChange(); }

// Only the changed columns are drawn again: a keystroke repaints the new names, not the whole list.
void CQuillmarkDlg::columnsChanged(Column first, Column last) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(m_list, LVM_GETHEADER, 0, 0));
    RECT left{}, right{}, client{};
    GetClientRect(m_list, &client);
    if (!header ||
        !SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&left)) ||
        !SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(last), reinterpret_cast<LPARAM>(&right))) {
        InvalidateRect(m_list, nullptr, FALSE);
        return;
    }
    MapWindowPoints(header, m_list, reinterpret_cast<POINT*>(&left), 2);
    MapWindowPoints(header, m_list, reinterpret_cast<POINT*>(&right), 2);
    const RECT cells{left.left, left.bottom, right.right, client.bottom};
    InvalidateRect(m_list, &cells, FALSE);
}

void CQuillmarkDlg::marksChanged() { InvalidateRect(m_list, nullptr, FALSE); }

void CQuillmarkDlg::setCommandEnabled(int command, bool enabled) {
    HMENU menu = GetMenu(m_window);
    if (!menu) return;
    EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(m_window);
}

void CQuillmarkDlg::setCommandChecked(int command, bool checked) {
    if (HMENU menu = GetMenu(m_window))
        CheckMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// A small owned box over the window: the progress line over a bar, and "取消", which Esc and the
// box's close button press too. A line above asks whether to stop once the window was asked to close.
void CQuillmarkDlg::showProgress(size_t done, size_t total, bool closing) {
    if (!m_progress) {
        RECT frame{};
        GetWindowRect(m_window, &frame);
        const int width = 340, height = 160;
        const std::u16string title(kProgressTitle), question(kProgressCloseQuestion), cancel(kProgressCancel);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        m_progress = CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", wide(title),
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                     (frame.left + frame.right - width) / 2, (frame.top + frame.bottom - height) / 2,
                                     width, height, m_window, nullptr, instance, nullptr);
        if (!m_progress) return;
        SetWindowSubclass(m_progress, &progressProc, 0, reinterpret_cast<DWORD_PTR>(this));
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
        m_progressText = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 44, width - 30, 20,
                                         m_progress, nullptr, instance, nullptr);
        m_progressQuestion = CreateWindowExW(0, L"STATIC", wide(question), WS_CHILD | SS_LEFT, 12, 8, width - 30, 34,
                                             m_progress, nullptr, instance, nullptr);
        m_progressBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 12, 68, width - 30, 18,
                                        m_progress, nullptr, instance, nullptr);
        HWND button =
            CreateWindowExW(0, L"BUTTON", wide(cancel), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, width - 108,
                            94, 84, 24, m_progress, reinterpret_cast<HMENU>(IDCANCEL), instance, nullptr);
        for (HWND child : {m_progressQuestion, m_progressText, button}) {
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        // The bar counts in thousandths, so any number of rows fits its range.
        SendMessageW(m_progressBar, PBM_SETRANGE32, 0, 1000);
        SetFocus(button);
    }
    ShowWindow(m_progressQuestion, closing ? SW_SHOWNA : SW_HIDE);
    const std::u16string text = progressText(done, total);
    SetWindowTextW(m_progressText, wide(text));
    SendMessageW(m_progressBar, PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000 / total) : 0, 0);
}

LRESULT CALLBACK CQuillmarkDlg::progressProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR data) {
    auto* self = reinterpret_cast<CQuillmarkDlg*>(data);
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        self->m_controller.onCancelCommand();  // the box stays until the command has stopped
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, &progressProc, 0);
    return DefSubclassProc(box, message, wParam, lParam);
}

void CQuillmarkDlg::hideProgress() {
    if (m_progress) DestroyWindow(m_progress);
    m_progress = m_progressBar = m_progressText = m_progressQuestion = nullptr;
}

// Every message is handled, those sent from other threads and processes included: the controller
// refuses all of them but 取消 and a close request while the command works.
void CQuillmarkDlg::handlePendingEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that owns it
            return;
        }
        if (m_progress && IsDialogMessageW(m_progress, &message)) continue;
        if (m_window && IsDialogMessageW(m_window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void CQuillmarkDlg::closeWindow() { end(IDCANCEL); }

}  // namespace quill
