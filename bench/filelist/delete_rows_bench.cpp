// Deleting many rows of a long list: every tenth row of 1,000,000 (100,000 separate runs), and one
// block of 100,000, with the new names of a running number still pending (as after a keystroke) or
// all computed.
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

#include "filelist/add_paths.h"
#include "filelist/new_names.h"
#include "rules/number.h"

namespace quill {
namespace {

FileList makeList(size_t count) {
    std::vector<std::u16string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::u16string p(u"/data/photos/IMG_");
        appendNumberText(p, static_cast<int32_t>(i), 7);
        p += u".jpg";
        paths.push_back(std::move(p));
    }
    FileList list;
    addPaths(list, paths, PathStyle::Posix);
    return list;
}

// Arg 1: every tenth row (else the block from row 450,000 on); arg 2: names computed before.
void BM_DeleteRows(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const bool scattered = state.range(1) != 0;
    const bool computed = state.range(2) != 0;
    std::vector<size_t> doomed;
    for (size_t i = 0; i < n / 10; ++i) doomed.push_back(scattered ? i * 10 : n * 9 / 20 + i);
    const PageInputs inputs{.templateText = u"photo_原文件名", .startText = u"1"};
    for (auto _ : state) {
        state.PauseTiming();
        FileList list = makeList(n);
        setNewNameRule(list, NamePart::BaseName, inputs, PathStyle::Posix);
        if (computed) list.computeAllNewNames();
        std::vector<size_t> rows = doomed;
        state.ResumeTiming();
        list.deleteRows(std::move(rows));
        benchmark::DoNotOptimize(list.rowCount());
        state.PauseTiming();
        if (list.rowCount() != n - doomed.size()) state.SkipWithError("the wrong number of rows went");
        list = FileList();  // not timed: freeing the rows
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 100;
}

BENCHMARK(BM_DeleteRows)
    ->Args({1'000'000, 1, 0})
    ->Args({1'000'000, 1, 1})
    ->Args({1'000'000, 0, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
