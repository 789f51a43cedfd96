// Another program's messages to the main window, from a process of its own: a new text for the name
// template 1003, then the delete, rename and about commands. Each send waits for its answer, so the
// process ends only once the window has handled all of them; a send left unanswered fails it.
#include <cstdint>
#include <cwchar>
#include <initializer_list>

#include <windows.h>

#include "app/core/control_ids.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[1], nullptr, 10)));
    constexpr UINT kLimitMs = 60'000;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(GetDlgItem(window, quill::kNameTemplate), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]),
                             SMTO_NORMAL, kLimitMs, &answer)) {
        return 3;
    }
    for (int command : {quill::kCommandDelete, quill::kCommandRename, quill::kCommandAbout}) {
        if (!SendMessageTimeoutW(window, WM_COMMAND, static_cast<WPARAM>(command), 0, SMTO_NORMAL, kLimitMs, &answer)) {
            return 4;
        }
    }
    return 0;
}
