// The window's peak resident size with 1,000,000 files of 15-byte names listed (new names and marks
// computed, the folder read for the marks), less that of the same window with one file: bytes per
// row, and beyond the name's own 15 bytes. The window runs as a process of its own
// (quill_window_memory), which reports the peak the system counted for it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/bench_folder.h"

extern char** environ;

namespace quill {
namespace {

std::string makeFolder(size_t count) {
    std::string path = benchRoot() + "/quill-window-memory-XXXXXX";
    if (!::mkdtemp(path.data())) std::abort();
    char name[32];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/IMG_%07zu.jpg", i);
        const int fd = ::open((path + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        ::close(fd);
    }
    return path;
}

// The window's peak resident size in bytes; 0 when it failed.
size_t windowPeak(const std::string& folder, size_t count) {
    const std::string rows = std::to_string(count);
    const std::string report = folder + ".peak";
    char* argv[] = {const_cast<char*>(QUILL_WINDOW_MEMORY_PATH), const_cast<char*>(folder.c_str()),
                    const_cast<char*>(rows.c_str()), const_cast<char*>(report.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    size_t kilobytes = 0;
    std::ifstream(report) >> kilobytes;
    std::filesystem::remove(report);
    return kilobytes * 1024;
}

void BM_WindowMemoryPerRow(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::string many = makeFolder(n), one = makeFolder(1);
    size_t peak = 0, base = 0;
    for (auto _ : state) {
        base = windowPeak(one, 1);
        peak = windowPeak(many, n);
        if (peak == 0 || base == 0) state.SkipWithError("the window did not run");
    }
    std::filesystem::remove_all(many);
    std::filesystem::remove_all(one);
    const double perRow = static_cast<double>(peak - std::min(peak, base)) / static_cast<double>(n);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["bytes_per_row"] = perRow;
    state.counters["beyond_names"] = perRow - 15;
}
BENCHMARK(BM_WindowMemoryPerRow)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
