/*
 * Shows the window's messages under a caption cut from the running executable's path, or passes
 * them to one replaceable function that the whole process shares.
 */
#include "app/win32/message_box.h"

#include <vector>

#include "app/win32/wide_text.h"

namespace quill {
namespace {

MessageInterceptor& interceptor() {
    static MessageInterceptor instance;
    return instance;
}

}  // namespace

std::u16string programName() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that did not fit returns the buffer's full size, so only a smaller length is a
        // whole path; otherwise the buffer doubles, 260 to 520, and the call repeats.
        if (length < path.size()) {
            std::u16string name = fromWide(path.data(), length);
            const size_t slash = name.find_last_of(u"\\/");
            if (slash != std::u16string::npos) name.erase(0, slash + 1);
            const size_t dot = name.rfind(u'.');
            // Only the last extension goes, and a leading dot stays: "a.b.exe" gives "a.b",
            // ".tool" stays whole.
            if (dot != std::u16string::npos && dot > 0) name.erase(dot);
            return name;
        }
        path.resize(path.size() * 2);
    }
}

void showMessage(HWND owner, std::u16string_view text) {
    const std::u16string caption = programName();
    if (interceptor()) {
        interceptor()(owner, caption, text);
        return;
    }
    const std::u16string body(text);
    MessageBoxW(owner, wide(body), wide(caption), MB_OK);
}

void setMessageInterceptor(MessageInterceptor replacement) { interceptor() = std::move(replacement); }

}  // namespace quill
