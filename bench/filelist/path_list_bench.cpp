#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_folder.h"
#include "cli/path_list.h"
#include "filelist/add_paths.h"

namespace quill {
namespace {

// A --from list of N absolute paths of 35 bytes in one folder read into rows, as the command line does
// before a dry run or a run: the file read, split, checked, decoded and added without repeats. The
// second argument 1 shuffles the list, as find lists a folder, so that every path asks the index.
void BM_PathListToRows(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    if (state.range(1) != 0) std::shuffle(order.begin(), order.end(), std::mt19937(17));
    std::string list = benchRoot() + "/quill-path-list-XXXXXX";
    const int fd = ::mkstemp(list.data());
    if (fd < 0) {
        state.SkipWithError("no list file");
        return;
    }
    {
        std::string text;
        char line[64];
        for (const size_t i : order) {
            const int size = std::snprintf(line, sizeof line, "/srv/photos/2026/IMG_%07zu.jpg\n", i);
            text.append(line, static_cast<size_t>(size));
        }
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
        ::close(fd);
    }
    for (auto _ : state) {
        FileList rows;
        std::optional<PathAdder> adder;
        std::string error;
        const bool read = cli::collectPaths(
            {}, list, '\n', error, [&](size_t expected) { adder.emplace(rows, expected); },
            [&](std::u16string_view folder, std::u16string_view name) { adder->add(folder, name); });
        adder.reset();
        if (!read || rows.rowCount() != n) state.SkipWithError("the list was not read whole");
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();  // freeing the rows is not reading them
        rows.clear();
        state.ResumeTiming();
    }
    ::unlink(list.c_str());
    state.counters["ns_per_path"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PathListToRows)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
