/*
 * Turns the command line into either a printed answer with an exit code or the modal main window.
 * Options and paths are settled first, so a bad path ends the run before a window or a handover
 * exists. An Explorer start then offers its paths to an earlier start, and opens a window of its
 * own only if that fails.
 */
#include "app/win32/quillmark_app.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <optional>

#include "app/core/command_line.h"
#include "app/win32/message_box.h"
#include "app/win32/quillmark_dlg.h"
#include "app/win32/shell_handover.h"
#include "app/win32/wide_text.h"
#include "platform/path_arguments.h"

namespace quill {
namespace {

std::u16string fromUtf8(std::string_view text) {
    // The first call only measures; empty or failed input gives length 0 and so an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return fromWide(wide.data(), wide.size());
}

// A text for the user who started the program: on the console or into the file or pipe that took its
// output, else (started from the desktop) in a message box.
void tell(const std::u16string& text, DWORD stream) {
    HANDLE out = GetStdHandle(stream);
    if (!out || out == INVALID_HANDLE_VALUE) {
        // Without a console to attach to, the handle stays unusable and the text ends in the
        // message box.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) out = GetStdHandle(stream);
    }
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only for a console, which takes UTF-16; a file or pipe gets UTF-8
    // bytes below.
    if (out && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, wide(text), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (out && out != INVALID_HANDLE_VALUE) {
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide(text), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide(text), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
        if (WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return;
    }
    showMessage(nullptr, text);
}

}  // namespace

void registerCommonControls() {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                 ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
}

std::vector<std::u16string> commandLineArguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> out;
    for (int i = 1; arguments && i < count; ++i) out.push_back(fromWide(arguments[i], wcslen(arguments[i])));
    // The array and its strings are one block, so a single LocalFree releases both, after the
    // copies are made.
    if (arguments) LocalFree(arguments);
    return out;
}

int CQuillmarkApp::run(std::vector<std::u16string> arguments) {
    const bool fromExplorer = !arguments.empty() && arguments.front() == kExplorerOption;
    if (fromExplorer) arguments.erase(arguments.begin());
    WindowCommandLine commandLine = parseWindowCommandLine(arguments);
    std::vector<std::u16string> paths;
    if (commandLine.kind == WindowCommandLine::Kind::Open) {
        for (const std::u16string& argument : commandLine.paths) {
            std::optional<std::u16string> path = platform::fullPath(argument);
            // The first path that cannot be resolved turns the whole start into a usage error with
            // exit code 2; paths already gathered are not opened.
            if (!path) {
                commandLine.kind = WindowCommandLine::Kind::UsageError;
                commandLine.error = u"the path " + argument + u" names no file";
                break;
            }
            paths.push_back(std::move(*path));
        }
    }
    switch (commandLine.kind) {
        case WindowCommandLine::Kind::Help: tell(fromUtf8(windowHelpText()), STD_OUTPUT_HANDLE); return 0;
        case WindowCommandLine::Kind::Version: tell(fromUtf8(versionText()) + u"\n", STD_OUTPUT_HANDLE); return 0;
        case WindowCommandLine::Kind::UsageError:
            tell(programName() + u": " + commandLine.error + u"\n", STD_ERROR_HANDLE);
            return 2;
        case WindowCommandLine::Kind::Open: break;
    }

    // Declared outside the branch because a handover that found no taker must live on to collect
    // paths while the dialog runs.
    std::optional<ShellHandover> handover;
    if (fromExplorer) {
        handover.emplace();
        if (handover->handOver(paths)) return 0;
    }
    // Must precede the dialog: its creation fails if a control's window class is not registered.
    registerCommonControls();
    CQuillmarkDlg dialog;
    dialog.setStartPaths(std::move(paths));
    // Set up before DoModal, which blocks until the window closes. Paths that come before the
    // window exists join the start paths; takePaths answers false while the window is busy.
    if (handover) handover->collect([&dialog](std::vector<std::u16string> more) { return dialog.takePaths(more); });
    dialog.DoModal();
    // The callback refers to the dialog, which as the later local would be destroyed first, so the
    // handover must end here.
    handover.reset();  // no more paths for a window that is gone
    return 0;
}

}  // namespace quill
