// Writes the main window's Windows resources (dialog templates 102 and 100, menu 129, the string
// table) as .rc text from the template table and the captions in app/core, so the resource file
// cannot drift from what the Qt window builds. Built for and run on the build machine.
//   gen_resources WEB_ADDRESS > main_window.rc
#include <cstdio>
#include <string>
#include <string_view>

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/web_address.h"

namespace {

using namespace quill;

// An .rc wide string: ASCII as is (a quote doubled), every other unit as a four-digit escape, which
// windres reads as exactly four digits.
std::string rcString(std::u16string_view text) {
    std::string out = "L\"";
    for (char16_t unit : text) {
        if (unit == u'"') {
            out += "\"\"";
        } else if (unit == u'\\') {
            out += "\\\\";
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%04X", static_cast<unsigned>(unit));
            out += escape;
        }
    }
    return out + "\"";
}

std::u16string fromAscii(std::string_view text) { return {text.begin(), text.end()}; }

// A menu shows "&" as the mark of the next letter; the address shows every character as it is.
std::u16string menuText(std::u16string_view text) {
    std::u16string out;
    for (char16_t unit : text) {
        out += unit;
        if (unit == u'&') out += u'&';
    }
    return out;
}

const char* classOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label: return "\"Static\"";
        case ControlKind::Edit: return "\"Edit\"";
        case ControlKind::UpDown: return "\"msctls_updown32\"";
        case ControlKind::RadioButton:
        case ControlKind::PushButton:
        case ControlKind::CheckBox: return "\"Button\"";
        case ControlKind::Tab: return "\"SysTabControl32\"";
        case ControlKind::List: return "\"SysListView32\"";
    }
    return "\"Static\"";
}

std::string styleOf(const TemplateControl& control) {
    std::string style = "WS_CHILD | WS_VISIBLE";
    switch (control.kind) {
        case ControlKind::Label: style += " | SS_LEFT | WS_GROUP"; break;
        case ControlKind::Edit:
            style += " | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP";
            // The increments start the groups that hold the radio pairs, so each pair is exclusive alone.
            if (control.id == kNameIncrement || control.id == kExtIncrement) style += " | WS_GROUP";
            break;
        // The up-down narrows its field and sits inside its right end. It writes nothing itself: the
        // window turns each step into the controller's, which writes the field without grouping.
        case ControlKind::UpDown: style += " | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS"; break;
        case ControlKind::RadioButton: style += " | BS_AUTORADIOBUTTON"; break;
        case ControlKind::PushButton: style += " | BS_PUSHBUTTON | WS_TABSTOP"; break;
        case ControlKind::CheckBox: style += " | BS_AUTOCHECKBOX | WS_TABSTOP"; break;
        // The page controls lie above the tab control; it must not paint over them.
        case ControlKind::Tab: style += " | TCS_TABS | TCS_SINGLELINE | WS_CLIPSIBLINGS"; break;
        // Owner data: the list asks the window for each cell it shows, read from the file list.
        case ControlKind::List:
            style += " | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP";
            break;
    }
    return style;
}

constexpr const char* kFont = "FONT 9, L\"\\x5B8B\\x4F53\", 0, 0, 0x1";  // 宋体, default character set

void mainDialog() {
    std::printf("102 DIALOGEX %d, %d, %d, %d\n", kMainTemplateSize.x, kMainTemplateSize.y, kMainTemplateSize.width,
                kMainTemplateSize.height);
    std::printf(
        "STYLE WS_OVERLAPPED | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | "
        "WS_MAXIMIZEBOX | DS_SETFONT\n");
    std::printf("EXSTYLE WS_EX_APPWINDOW\n");
    std::printf("CAPTION %s\n", rcString(kWindowTitle).c_str());
    std::printf("MENU 129\n%s\nBEGIN\n", kFont);
    for (const TemplateControl& control : kMainTemplate) {
        std::printf("    CONTROL %s, %d, %s, %s, %d, %d, %d, %d\n", rcString(captionOf(control.id)).c_str(), control.id,
                    classOf(control.kind), styleOf(control).c_str(), control.rect.x, control.rect.y, control.rect.width,
                    control.rect.height);
    }
    std::printf("END\n\n");
}

void label(std::u16string_view text, const DialogUnitRect& rect) {
    std::printf("    LTEXT %s, -1, %d, %d, %d, %d, SS_NOPREFIX\n", rcString(text).c_str(), rect.x, rect.y, rect.width,
                rect.height);
}

void aboutDialog(std::u16string_view host) {
    std::printf("100 DIALOGEX %d, %d, %d, %d\n", kAboutTemplateSize.x, kAboutTemplateSize.y, kAboutTemplateSize.width,
                kAboutTemplateSize.height);
    std::printf("STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT\n");
    std::printf("CAPTION %s\n%s\nBEGIN\n", rcString(kAboutTitle).c_str(), kFont);
    std::printf("    ICON 128, -1, %d, %d, %d, %d\n", kAboutIcon.x, kAboutIcon.y, kAboutIcon.width, kAboutIcon.height);
    label(kAboutVersionLine, kAboutVersion);
    label(kAboutAuthorLine, kAboutAuthor);
    std::printf("    DEFPUSHBUTTON %s, IDOK, %d, %d, %d, %d, WS_GROUP\n", rcString(kAboutOkCaption).c_str(), kAboutOk.x,
                kAboutOk.y, kAboutOk.width, kAboutOk.height);
    label(kAboutDateLine, kAboutDate);
    label(kAboutAddressLine, kAboutAddress);
    label(std::u16string(kAboutWebPrefix) + std::u16string(host), kAboutWeb);
    label(kAboutMailLine, kAboutMail);
    label(kAboutCodeLine, kAboutCode);
    std::printf("END\n\n");
}

void menu(std::u16string_view host) {
    std::printf("129 MENU\nBEGIN\n    POPUP %s\n    BEGIN\n", rcString(kEditMenuTitle).c_str());
    std::printf("        MENUITEM %s, %d, GRAYED\n", rcString(kEditMenuUndo).c_str(), kCommandUndo);
    std::printf("        MENUITEM SEPARATOR\n        MENUITEM %s, %d\n    END\n",
                rcString(kEditMenuResolveOrder).c_str(), kCommandResolveOrder);
    std::printf("    POPUP %s\n    BEGIN\n", rcString(kHelpMenuTitle).c_str());
    std::printf("        MENUITEM %s, %d\n        MENUITEM SEPARATOR\n", rcString(kHelpMenuHelp).c_str(), kCommandHelp);
    std::printf("        MENUITEM %s, %d\n        MENUITEM SEPARATOR\n", rcString(menuText(host)).c_str(),
                kCommandWebAddress);
    std::printf("        MENUITEM %s, %d\n    END\nEND\n\n", rcString(kHelpMenuAbout).c_str(), kCommandAbout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_resources WEB_ADDRESS\n");
        return 2;
    }
    const std::u16string address = fromAscii(argv[1]);
    const std::u16string_view host = withoutScheme(address);
    std::printf("// Generated by gen_resources from app/core's template table and captions; do not edit.\n\n");
    mainDialog();
    aboutDialog(host);
    menu(host);
    std::printf("STRINGTABLE\nBEGIN\n    101 %s\nEND\n", rcString(kSystemMenuAbout).c_str());
    return 0;
}
