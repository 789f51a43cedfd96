// The resolved order over a folder of 100,000 files f0000001 ... shifted up by one, so that every row
// waits for the next: the plan alone, the marks in resolved order next to those in list order, and in
// list order with the rows a later row frees named (what the window computes with the option off);
// and that last over rows renamed to free names but one, whose name a file outside the list holds.
// Files live on tmpfs (/dev/shm) unless QUILL_BENCH_DIR names another folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "actions/outcome_prediction.h"
#include "actions/rename_order.h"
#include "bench/support/bench_folder.h"
#include "platform/file_name_encoding.h"
#include "rules/number.h"

namespace quill {
namespace {

class Shifted {
public:
    // `shifted`: f<i> becomes f<i+1>; otherwise g<i>, and a file g0000001 is there already.
    explicit Shifted(size_t count, bool shifted = true) {
        std::string pattern = benchRoot() + "/quill-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        const std::u16string cell = platform::decodeFileName(m_path + "/");
        for (size_t i = 1; i <= count; ++i) {
            const std::u16string name = nameOf(i);
            const int fd =
                ::open((m_path + "/" + *platform::encodeFileName(name)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
            m_list.appendRow(name, cell);
            m_list.setNewName(m_list.rowCount() - 1, shifted ? nameOf(i + 1) : u"g" + nameOf(i).substr(1));
        }
        if (!shifted && ::close(::open((m_path + "/g0000001").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) != 0)
            std::abort();
    }
    ~Shifted() { std::filesystem::remove_all(m_path); }

    FileList& list() { return m_list; }
    OutcomePredictor& predictor() { return m_predictor; }

private:
    static std::u16string nameOf(size_t i) {
        std::u16string name = u"f";
        appendNumberText(name, static_cast<int32_t>(i), 7);
        return name;
    }
    std::string m_path;
    FileList m_list;
    OutcomePredictor m_predictor;
};

void BM_Plan(benchmark::State& state) {
    Shifted shifted(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(planRenameOrder(shifted.list()).data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 0: list order; 1: resolved order; 2: list order and the rows a later row frees; 3: the same over
// rows that wait for none.
void BM_Marks(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(1));
    Shifted shifted(static_cast<size_t>(state.range(0)), mode != 3);
    const RenameOrder order = mode == 1 ? RenameOrder::Resolved : RenameOrder::List;
    shifted.predictor().predict(shifted.list(), order);  // the folder read once, as after a keystroke
    for (auto _ : state) {
        const std::vector<Status> predicted = shifted.predictor().predict(shifted.list(), order);
        if (mode >= 2) benchmark::DoNotOptimize(shifted.predictor().freedByLaterRows(shifted.list(), predicted).data());
        benchmark::DoNotOptimize(predicted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Plan)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Marks)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Args({100'000, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
