// Sorting the list by name: the whole sort (a collation key per row, then a stable sort of the rows
// by their keys) against std::sort over the same keys made beforehand, side by side in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "actions/list_order.h"
#include "platform/name_collation.h"

namespace quill {
namespace {

// Names as cameras and downloads make them, in a shuffled order: numbered photos in mixed case,
// documents with Chinese names, and numbers of different widths.
FileList makeList(size_t rows) {
    static const char16_t* const kStems[] = {u"IMG_", u"img_", u"DSC", u"照片", u"报告_", u"Scan ", u"北京", u"notes-"};
    static const char16_t* const kExtensions[] = {u".jpg", u".JPG", u".png", u".pdf", u".txt"};
    std::mt19937 random(20);
    FileList list;
    for (size_t i = 0; i < rows; ++i) {
        std::u16string name = kStems[random() % std::size(kStems)];
        const std::string number = std::to_string(random() % 1'000'000);
        name.append(number.begin(), number.end());
        name += kExtensions[random() % std::size(kExtensions)];
        list.appendRow(name, u"/data/photos/");
    }
    return list;
}

void BM_SortByName(benchmark::State& state) {
    const FileList list = makeList(static_cast<size_t>(state.range(0)));
    const platform::NameCollator collator("zh-CN");
    for (auto _ : state) {
        benchmark::DoNotOptimize(sortedOrder(list, SortKey::OriginalName, SortDirection::Ascending, collator));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The yardstick: the keys exist already; only the rows' indices are sorted by them.
void BM_StdSortPrecomputedKeys(benchmark::State& state) {
    const FileList list = makeList(static_cast<size_t>(state.range(0)));
    const platform::NameCollator collator("zh-CN");
    std::vector<std::string> keys(list.rowCount());
    for (size_t row = 0; row < list.rowCount(); ++row) collator.appendSortKey(list.originalName(row), keys[row]);
    for (auto _ : state) {
        std::vector<size_t> order(list.rowCount());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SortByName)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdSortPrecomputedKeys)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
