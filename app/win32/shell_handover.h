#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace quill {

// Explorer starts the program once for every item of a selection (the context-menu entry's command
// holds one "%1"). The starts of one selection come within moments of each other: the first opens
// the window and collects for a few seconds after the last item it took, the others hand their paths
// to it and end.

// The option the context-menu entry puts before "%1": this start may join another one's window.
inline constexpr std::u16string_view kExplorerOption = u"--explorer";

class ShellHandover {
public:
    // Waits for any other start of the program that is deciding the same. A window that collects is
    // given `paths`; true when it took them, and this start then ends.
    ShellHandover();
    ~ShellHandover();
    ShellHandover(const ShellHandover&) = delete;
    ShellHandover& operator=(const ShellHandover&) = delete;
    bool handOver(const std::vector<std::u16string>& paths);

    // This start opens the window: it collects what the next starts hand over, through `take`, which
    // answers false where the window cannot take paths now (they then open a window of their own).
    // Collecting ends `seconds` after the last paths came, and when this object goes.
    void collect(std::function<bool(std::vector<std::u16string>)> take, unsigned seconds = 3);

private:
    static LRESULT CALLBACK collectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE m_mutex = nullptr;
    bool m_holding = false;
    HWND m_collector = nullptr;
    unsigned m_seconds = 3;
    std::function<bool(std::vector<std::u16string>)> m_take;
};

}  // namespace quill
