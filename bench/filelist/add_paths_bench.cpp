#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "filelist/add_paths.h"
#include "rules/number.h"

namespace quill {
namespace {

std::vector<std::u16string> makePaths(size_t count, size_t first, std::u16string_view folder) {
    std::vector<std::u16string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::u16string p(folder);
        p += u"file_";
        appendNumberText(p, static_cast<int32_t>(first + i), 7);
        p += u".dat";
        paths.push_back(std::move(p));
    }
    return paths;
}

// N new paths onto N listed rows; half of the new ones repeat listed rows and are skipped.
void BM_AddPathsOntoListed(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const auto listed = makePaths(n, 0, u"/data/set/");
    const auto picked = makePaths(n, n / 2, u"/data/set/");
    std::vector<FileList> lists(static_cast<size_t>(state.max_iterations));
    size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FileList& list = lists[round++];
        addPaths(list, listed);
        state.ResumeTiming();
        benchmark::DoNotOptimize(addPaths(list, picked));
    }
}

// Fixed iterations: each round keeps its list alive so freeing rows is not timed.
BENCHMARK(BM_AddPathsOntoListed)->Arg(10'000)->Arg(100'000)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
