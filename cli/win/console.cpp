#include "cli/win/console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/file_name_encoding.h"

namespace quill::cli {
namespace {

UINT g_savedOutputCodePage = 0;
HANDLE g_vtConsole = nullptr;
DWORD g_savedConsoleMode = 0;

void restoreConsole() {
    if (g_savedOutputCodePage != 0) ::SetConsoleOutputCP(g_savedOutputCodePage);
    if (g_vtConsole) ::SetConsoleMode(g_vtConsole, g_savedConsoleMode);
}

bool isConsole(DWORD stdHandle, DWORD* mode) {
    const HANDLE h = ::GetStdHandle(stdHandle);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, mode);
}

}  // namespace

void prepareWindowsStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    DWORD mode = 0;
    const bool consoleOut = isConsole(STD_OUTPUT_HANDLE, &mode);
    if (consoleOut || isConsole(STD_ERROR_HANDLE, &mode)) {
        const UINT codePage = ::GetConsoleOutputCP();
        if (codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) g_savedOutputCodePage = codePage;
    }
    if (isConsole(STD_ERROR_HANDLE, &mode) && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        if (::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            g_vtConsole = err;
            g_savedConsoleMode = mode;
        }
    }
    if (g_savedOutputCodePage != 0 || g_vtConsole) std::atexit(restoreConsole);
}

ArgumentBytes argumentBytes(int argc, wchar_t** argv) {
    ArgumentBytes result;
    for (int i = 1; i < argc; ++i) {
        const std::u16string_view wide(reinterpret_cast<const char16_t*>(argv[i]));
        std::optional<std::string> bytes = platform::encodeFileName(wide);
        // The escapes U+DC80..U+DCFF encode as single bytes that decode back to themselves; any
        // other lone surrogate has no such form.
        if (!bytes || platform::decodeFileName(*bytes) != wide) {
            result.badArgument = static_cast<size_t>(i);
            return result;
        }
        result.arguments.push_back(std::move(*bytes));
    }
    return result;
}

}  // namespace quill::cli
