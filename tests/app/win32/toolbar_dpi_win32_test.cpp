#include <algorithm>
#include <array>

#include <windows.h>

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "win32_driver.h"

namespace quill::testing {
namespace {

using ToolbarDpiWin32Test = Win32WindowTest;

SIZE textExtent(HWND control, std::u16string_view text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return extent;
}

// Pixels of a button's picture that are not the face's light grey ground: the caption's ink.
int inkPixels(HWND bar, int index) {
    RECT button{};
    SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
    RECT all{};
    GetClientRect(bar, &all);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), all.right, -all.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, picture);
    SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    int ink = 0;
    const auto* pixels = static_cast<const DWORD*>(bits);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const DWORD ground[] = {0xC0C0C0u,
                            static_cast<DWORD>(GetRValue(face)) << 16 | GetGValue(face) << 8 | GetBValue(face)};
    for (int y = button.top + 2; y < button.bottom - 2; ++y) {
        for (int x = button.left + 2; x < button.right - 2; ++x) {
            const DWORD pixel = pixels[y * all.right + x] & 0xFFFFFFu;
            // Far from both grounds: a stroke of a caption, not an edge or an emboss of the box.
            const int shade = static_cast<int>((pixel >> 16) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
            if (pixel != ground[0] && pixel != ground[1] && shade < 160) ++ink;
        }
    }
    SelectObject(dc, old);
    DeleteObject(picture);
    DeleteDC(dc);
    return ink;
}

TEST_F(ToolbarDpiWin32Test, ButtonsSayTheirKeysTakeTheFocusAndPressByKey) {
    HWND bar = dlg->toolBar();
    for (size_t i = 0; i < kToolbarButtons.size(); ++i) {
        const ToolbarButton& button = kToolbarButtons[i];
        // The button's text is what a screen reader speaks for it; no caption is drawn from it.
        wchar_t text[64] = {};
        SendMessageW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.command), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), button.tip);
        NMTTDISPINFOW tip{};
        tip.hdr = {reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0)),
                   static_cast<UINT_PTR>(button.command), static_cast<UINT>(TTN_GETDISPINFOW)};
        SendMessageW(window(), WM_NOTIFY, kToolbar, reinterpret_cast<LPARAM>(&tip));
        ASSERT_NE(tip.lpszText, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tip.lpszText)), button.tip);
    }
    const std::u16string_view tips[] = {kToolbarButtons[0].tip, kToolbarButtons[1].tip, kToolbarButtons[2].tip};
    EXPECT_EQ(utf8(tips[0]), "添加文件(夹) (Ctrl+O)");
    EXPECT_EQ(utf8(tips[1]), "删除文件 (Delete)");
    EXPECT_EQ(utf8(tips[2]), "开始处理 (F5)");

    // Tab from the last control of the page reaches the bar; its first button shows the focus.
    EXPECT_TRUE(GetWindowLongPtrW(bar, GWL_STYLE) & WS_TABSTOP);
    SendMessageW(window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list()), TRUE);
    dialogKey(list(), VK_TAB);
    ASSERT_EQ(GetFocus(), bar);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 0);
    dialogKey(bar, VK_RIGHT);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 1);
    // Space and Enter press the delete button: with no row selected it asks for a selection.
    dialogKey(bar, VK_SPACE);
    dialogKey(bar, VK_RETURN);
    EXPECT_EQ(messages, (std::vector<std::u16string>(2, std::u16string(kNoDeleteSelection))));
    dialogKey(bar, VK_RIGHT);
    dialogKey(bar, VK_RIGHT);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 0);  // round to the first
    dialogKey(bar, VK_LEFT);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 2);
    dialogKey(bar, VK_TAB);
    EXPECT_NE(GetFocus(), bar);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), -1);
}

// While a command works the buttons are disabled: their captions stay, drawn grey, not blank boxes.
TEST_F(ToolbarDpiWin32Test, DisabledButtonsShowTheirCaptionsGreyed) {
    HWND bar = dlg->toolBar();
    const int enabledInk = inkPixels(bar, 0);
    ASSERT_GT(enabledInk, 20);
    dlg->setControlEnabled(kToolbar, false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, kToolbarButtons[i].command, 0));
    EXPECT_NE(SendMessageW(bar, TB_GETDISABLEDIMAGELIST, 0, 0), 0);
    // Grey strokes of the caption come to about half the black ones; the system's emboss of a face
    // without a mask (the blank box) to a quarter.
    EXPECT_GT(inkPixels(bar, 0), enabledInk * 2 / 5) << enabledInk;
    dlg->setControlEnabled(kToolbar, true);
}

// Every control of every page lies inside the client area below the bar, the pages' controls inside
// the tab's page area, and each caption fits its control in the control's own font.
void expectEveryControlWhole(HWND window, int dpi) {
    RECT client{};
    GetClientRect(window, &client);
    RECT bar{};
    GetWindowRect(GetDlgItem(window, kToolbar), &bar);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&bar), 2);
    RECT pageArea{};
    GetWindowRect(GetDlgItem(window, kTab), &pageArea);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&pageArea), 2);
    SendMessageW(GetDlgItem(window, kTab), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pageArea));
    for (const TemplateControl& control : kMainTemplate) {
        SCOPED_TRACE(control.id);
        HWND item = GetDlgItem(window, control.id);
        RECT rect{};
        GetWindowRect(item, &rect);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, bar.bottom);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
        if (control.page != kNoPage) {
            EXPECT_GE(rect.left, pageArea.left);
            EXPECT_GE(rect.top, pageArea.top);
            EXPECT_LE(rect.right, pageArea.right);
            EXPECT_LE(rect.bottom, pageArea.bottom);
        }
        const std::u16string_view caption = captionOf(control.id);
        if (caption.empty() || control.kind == ControlKind::Edit) continue;
        const SIZE text = textExtent(item, caption);
        // A radio button or check box draws its box and a gap before the caption.
        const bool boxed = control.kind == ControlKind::RadioButton || control.kind == ControlKind::CheckBox;
        const int room = rect.right - rect.left - (boxed ? scaledPixels(16, dpi) : 0);
        EXPECT_LE(text.cx, room) << utf8(caption);
        EXPECT_LE(text.cy, rect.bottom - rect.top) << utf8(caption);
    }
}

TEST_F(ToolbarDpiWin32Test, ADpiChangeScalesEveryControlAndTheFacesAndKeepsThemWhole) {
    {
        SCOPED_TRACE("96 dpi");
        expectEveryControlWhole(window(), 96);
    }
    RECT first{};
    GetWindowRect(window(), &first);
    const RECT firstTemplate = rectOf(kNameTemplate), firstSet = rectOf(kSetReadOnly),
               firstClear = rectOf(kClearReadOnly);
    for (const int dpi : {144, 192}) {
        SCOPED_TRACE(dpi);
        // What the system sends as the window moves to a screen of `dpi`: the rectangle it suggests.
        RECT suggested{first.left, first.top, first.left + scaledPixels(first.right - first.left, dpi),
                       first.top + scaledPixels(first.bottom - first.top, dpi)};
        SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT outer{};
        GetWindowRect(window(), &outer);
        EXPECT_TRUE(EqualRect(&outer, &suggested));

        // Edges scale from the first layout, within a pixel of rounding.
        const RECT field = rectOf(kNameTemplate);
        EXPECT_NEAR(field.left, scaledPixels(firstTemplate.left, dpi), 1);
        EXPECT_NEAR(field.right - field.left, scaledPixels(firstTemplate.right - firstTemplate.left, dpi), 2);
        // The attribute page keeps its pairs: the gap after a set button is 6 pixels at 96 dpi.
        EXPECT_NEAR(rectOf(kClearReadOnly).top - rectOf(kSetReadOnly).bottom,
                    scaledPixels(firstClear.top - firstSet.bottom, dpi), 2);

        HWND bar = dlg->toolBar();
        int faceWidth = 0, faceHeight = 0;
        ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0)), &faceWidth,
                              &faceHeight);
        EXPECT_GE(faceWidth, scaledPixels(75, dpi));
        EXPECT_GE(faceHeight, scaledPixels(25, dpi));
        for (const ToolbarButton& button : kToolbarButtons) {
            EXPECT_LE(textExtent(window(), button.caption).cx, faceWidth) << utf8(button.caption);
        }
        RECT barRect = rectOf(kToolbar);
        EXPECT_GE(barRect.bottom - barRect.top, faceHeight);
        EXPECT_LE(barRect.bottom, rectOf(kTab).top);

        MINMAXINFO limits{};
        SendMessageW(window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, scaledPixels(763, dpi));
        EXPECT_EQ(limits.ptMinTrackSize.y, scaledPixels(503, dpi));
        expectEveryControlWhole(window(), dpi);
        first = outer;
        // The next step starts from this one's layout: scale back to 96 first.
        RECT back{outer.left, outer.top, outer.left + scaledPixels(outer.right - outer.left, 96 * 96 / dpi),
                  outer.top + scaledPixels(outer.bottom - outer.top, 96 * 96 / dpi)};
        SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
        GetWindowRect(window(), &first);
    }
}

}  // namespace
}  // namespace quill::testing
