#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

#include "app/win32/shell_handover.h"
#include "tests/support/temp_folder.h"
#include "win32_driver.h"

namespace quill::testing {
namespace {

using Names = std::vector<std::string>;
using ShellHandoverWin32Test = Win32WindowTest;

std::wstring programPath() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L'\\') + 1) + QUILL_WINDOW_RELATIVE_PATH;
}

// Handles this thread's messages until `done` holds or a minute has passed; false on the time limit.
template <typename Done>
bool pumpUntil(Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
}

// The program started as Explorer starts it for one item of a selection: the entry's command line.
PROCESS_INFORMATION startFromExplorer(const std::u16string& path) {
    std::wstring commandLine =
        L"\"" + programPath() + L"\" --explorer \"" + std::wstring(path.begin(), path.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start quillmark.exe, error " << GetLastError();
    }
    return process;
}

bool ended(const PROCESS_INFORMATION& process) { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }

void finish(PROCESS_INFORMATION& process) {
    if (!process.hProcess) return;
    if (!ended(process)) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

HWND windowOf(DWORD processId) {
    struct Search {
        DWORD id;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->id || !IsWindowVisible(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Each item of a selection starts the program once; those starts end at once and their paths join
// the first one's window. Once that window has stopped collecting, a new selection opens its own.
TEST_F(ShellHandoverWin32Test, StartsOfOneSelectionJoinOneWindow) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    folder.write("a.txt", "a");
    folder.write("b 图.txt", "b");
    folder.makeFolder("c");
    ShellHandover handover;
    handover.collect([this](std::vector<std::u16string> paths) { return dlg->takePaths(paths); }, 2);
    for (const char* name : {"a.txt", "b 图.txt", "c"}) {
        PROCESS_INFORMATION process = startFromExplorer(folder.folder() + u16(name));
        EXPECT_TRUE(pumpUntil([&] { return ended(process); })) << name;
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u) << name;
        finish(process);
    }
    EXPECT_EQ(column(Column::OriginalName), (Names{"a.txt", "b 图.txt", "c"}));
    EXPECT_EQ(column(Column::Folder), Names(3, folder.path() + "\\"));
    // While a box of the window is open (it disables the window) the paths are refused, and that
    // start opens a window of its own.
    EnableWindow(window(), FALSE);
    EXPECT_FALSE(dlg->takePaths({folder.folder() + u"a.txt"}));
    EnableWindow(window(), TRUE);

    // Collecting ends a while after the last item came.
    ASSERT_TRUE(
        pumpUntil([] { return !FindWindowExW(HWND_MESSAGE, nullptr, L"Quillmark.ExplorerCollector", nullptr); }));
    folder.write("d.txt", "d");
    PROCESS_INFORMATION process = startFromExplorer(folder.folder() + u"d.txt");
    HWND own = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (own = windowOf(process.dwProcessId)) != nullptr || ended(process); }));
    EXPECT_NE(own, nullptr) << "a later selection opens a window of its own";
    if (own) PostMessageW(own, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return ended(process); }));
    finish(process);
    EXPECT_EQ(rowCount(), 3);
}

}  // namespace
}  // namespace quill::testing
