/*
 * Joins several starts of the program into one window through a named mutex and a message-only
 * window. A start constructs the object, which takes the mutex, then calls handOver; if that
 * returns false it can call collect, which creates the window that later starts find. Paths cross
 * between processes as one WM_COPYDATA block, which collectorProc unpacks and passes to the
 * callback. The mutex stays held from construction until collect or the destructor, so two starts
 * don't both find no collector.
 */
#include "app/win32/shell_handover.h"

namespace quill {
namespace {

constexpr wchar_t kMutexName[] = L"Local\\Quillmark.ExplorerStart";
constexpr wchar_t kCollectorClass[] = L"Quillmark.ExplorerCollector";
constexpr ULONG_PTR kPathsTag = 0x51554C4C;  // marks the copied data as a list of paths
constexpr UINT_PTR kEndTimer = 1;

// The paths one after another, each ended by a NUL.
std::wstring packed(const std::vector<std::u16string>& paths) {
    std::wstring data;
    for (const std::u16string& path : paths) {
        data.append(path.begin(), path.end());
        data.push_back(L'\0');
    }
    return data;
}

// Empty entries are skipped, and units after the last NUL are dropped: "a", NUL, NUL, "bc", NUL
// gives "a" and "bc".
std::vector<std::u16string> unpacked(const wchar_t* data, size_t units) {
    std::vector<std::u16string> paths;
    size_t start = 0;
    for (size_t i = 0; i < units; ++i) {
        if (data[i] != L'\0') continue;
        if (i > start) paths.emplace_back(reinterpret_cast<const char16_t*>(data + start), i - start);
        start = i + 1;
    }
    return paths;
}

}  // namespace

ShellHandover::ShellHandover() {
    m_mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    // A start that hangs while deciding must not keep every later one waiting for ever.
    if (m_mutex) {
        const DWORD waited = WaitForSingleObject(m_mutex, 10000);
        // An abandoned mutex also belongs to this thread now. After a timeout it does not, so
        // m_holding stays false and nothing releases it.
        m_holding = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
}

ShellHandover::~ShellHandover() {
    if (m_collector) DestroyWindow(m_collector);
    if (m_holding) ReleaseMutex(m_mutex);
    if (m_mutex) CloseHandle(m_mutex);
}

bool ShellHandover::handOver(const std::vector<std::u16string>& paths) {
    // Message-only windows are found only when HWND_MESSAGE is given as the parent.
    HWND collector = FindWindowExW(HWND_MESSAGE, nullptr, kCollectorClass, nullptr);
    if (!collector) return false;
    const std::wstring data = packed(paths);
    COPYDATASTRUCT copy{kPathsTag, static_cast<DWORD>(data.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(data.data())};
    DWORD_PTR taken = 0;
    // Success needs both a reply in time and TRUE as that reply, since a collector that refuses
    // answers FALSE.
    return SendMessageTimeoutW(collector, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 10000,
                               &taken) &&
           taken == TRUE;
}

void ShellHandover::collect(std::function<bool(std::vector<std::u16string>)> take, unsigned seconds) {
    m_take = std::move(take);
    m_seconds = seconds;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &collectorProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kCollectorClass;
    RegisterClassExW(&windowClass);
    m_collector = CreateWindowExW(0, kCollectorClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (m_collector) {
        // Messages sent during creation come before this pointer is set, so collectorProc leaves
        // them to DefWindowProcW.
        SetWindowLongPtrW(m_collector, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetTimer(m_collector, kEndTimer, m_seconds * 1000, nullptr);
    }
    // The next start may look now: it finds this collector.
    if (m_holding) ReleaseMutex(m_mutex);
    m_holding = false;
}

LRESULT CALLBACK ShellHandover::collectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ShellHandover*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!copy || copy->dwData != kPathsTag || !copy->lpData) return FALSE;
        const bool taken =
            self->m_take(unpacked(static_cast<const wchar_t*>(copy->lpData), copy->cbData / sizeof(wchar_t)));
        // Setting the same timer id again restarts the countdown; refused paths don't extend it.
        if (taken) SetTimer(window, kEndTimer, self->m_seconds * 1000, nullptr);
        return taken ? TRUE : FALSE;
    }
    if (self && message == WM_TIMER && wParam == kEndTimer) {
        // Later starts open windows of their own, as a new selection should.
        KillTimer(window, kEndTimer);
        // Cleared so that the destructor doesn't destroy the window a second time.
        self->m_collector = nullptr;
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace quill
