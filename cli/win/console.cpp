#include "cli/win/console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cli/output.h"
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

// The UTF-8 bytes of a character cut by the end of one write, kept for the next, per console stream.
std::string g_pendingOut, g_pendingErr;

// The length of `text` without a last UTF-8 sequence that the end of the write cut short.
size_t completePart(std::string_view text) {
    size_t lead = text.size();
    for (size_t back = 0; back < 4 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[lead - 1]);
        if ((byte & 0xC0) != 0x80) {
            const size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return text.size() - (lead - 1) < need ? lead - 1 : text.size();
        }
        --lead;
    }
    return text.size();
}

bool writeConsole(HANDLE console, std::string& pending, std::string_view text) {
    pending.append(text);
    const size_t complete = completePart(pending);
    if (complete == 0) return true;
    bool ok = true;
    // In slices the console takes whole; each ends before a lead byte, so no character is cut.
    size_t at = 0;
    while (at < complete && ok) {
        size_t end = std::min(complete, at + 16384);
        while (end < complete && (static_cast<unsigned char>(pending[end]) & 0xC0) == 0x80) ++end;
        const int bytes = static_cast<int>(end - at);
        const int units = ::MultiByteToWideChar(CP_UTF8, 0, pending.data() + at, bytes, nullptr, 0);
        std::wstring wide(static_cast<size_t>(units), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, pending.data() + at, bytes, wide.data(), units);
        for (size_t done = 0; done < wide.size() && ok;) {
            DWORD written = 0;
            ok = ::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                                 nullptr) &&
                 written > 0;
            done += written;
        }
        at = end;
    }
    pending.erase(0, complete);
    return ok;
}

}  // namespace

// A console window shows what WriteConsoleW hands it; the C run-time's byte writes reach it in a code
// page, which garbles Chinese even where that page is UTF-8. Pipes and files get the bytes as they are.
bool writeText(std::FILE* stream, std::string_view text) {
    DWORD mode = 0;
    const bool out = stream == stdout, err = stream == stderr;
    if ((out || err) && isConsole(out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, &mode)) {
        std::fflush(stream);
        return writeConsole(::GetStdHandle(out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                            out ? g_pendingOut : g_pendingErr, text);
    }
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::optional<std::string> listAsUtf8(std::string data) {
    if (data.empty() || data.size() > INT_MAX) return data;
    const int size = static_cast<int>(data.size());
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data.data(), size, nullptr, 0) > 0) return data;
    const int units = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, data.data(), size, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, data.data(), size, reinterpret_cast<wchar_t*>(wide.data()),
                          units);
    return platform::encodeFileName(wide);
}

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
