// The outcome prediction over a list of files that exist, next to the preview pass that computes the
// list's new names, in one run: `ratio` is the prediction's time over the preview's, with the folder
// kept from an earlier prediction (as every keystroke but the first finds it) and read again. Files
// live on tmpfs (/dev/shm) unless QUILL_BENCH_DIR names another folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/outcome_prediction.h"
#include "bench/support/bench_folder.h"
#include "platform/file_name_encoding.h"
#include "rules/name_rules.h"
#include "rules/number.h"

namespace quill {
namespace {

// A folder of `count` files and a list of them, new names as the file-name page computes them for
// template "photo_原文件名", start "0001" after, "IMG" replaced by "pic".
class Listed {
public:
    explicit Listed(size_t count) {
        std::string pattern = benchRoot() + "/quill-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        const std::u16string cell = platform::decodeFileName(m_path + "/");
        std::u16string name;
        for (size_t i = 0; i < count; ++i) {
            name = u"IMG_";
            appendNumberText(name, static_cast<int32_t>(i), 7);
            name += (i % 3 == 0) ? u".jpeg" : u".jpg";
            const int fd =
                ::open((m_path + "/" + *platform::encodeFileName(name)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
            m_list.appendRow(name, cell);
        }
        preview();
    }
    ~Listed() { std::filesystem::remove_all(m_path); }

    void preview() {
        NamePreview preview(NamePart::BaseName, m_inputs);
        std::u16string name;
        for (size_t row = 0; row < m_list.rowCount(); ++row) {
            preview.compute(m_list.originalName(row), row, name);
            m_list.setNewName(row, name);
        }
        benchmark::DoNotOptimize(m_list.newName(0).data());
    }
    // With `readAgain` the folder is read as on a first prediction; otherwise as on every later one.
    size_t predictSuccesses(bool readAgain) {
        if (readAgain) m_predictor.forgetFolders();
        size_t processed = 0;
        for (const Status s : m_predictor.predict(m_list)) processed += s == Status::Processed;
        return processed;
    }
    size_t rows() const { return m_list.rowCount(); }

private:
    std::string m_path;
    FileList m_list;
    OutcomePredictor m_predictor;
    PageInputs m_inputs{.templateText = u"photo_" + std::u16string(kOriginalNameToken),
                        .startText = u"0001",
                        .position = NumberPosition::After,
                        .searchText = u"IMG",
                        .replacementText = u"pic"};
};

void BM_PreviewPass(benchmark::State& state) {
    Listed listed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) listed.preview();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Arg 1: the folder is read every time.
void BM_PredictOutcomes(benchmark::State& state) {
    Listed listed(static_cast<size_t>(state.range(0)));
    const bool readAgain = state.range(1) != 0;
    for (auto _ : state) {
        if (listed.predictSuccesses(readAgain) != listed.rows()) {
            state.SkipWithError("a row was predicted to fail");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both in turns, each going first every other round; the time shown is the prediction's. Arg 1: the
// folder is read for every prediction.
void BM_PredictionOverPreview(benchmark::State& state) {
    Listed listed(static_cast<size_t>(state.range(0)));
    const bool readAgain = state.range(1) != 0;
    listed.predictSuccesses(true);
    double previewSeconds = 0, predictionSeconds = 0;
    const auto timed = [](auto&& work, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    bool previewFirst = true;
    for (auto _ : state) {
        const double before = predictionSeconds;
        const auto preview = [&] { listed.preview(); };
        const auto predict = [&] { benchmark::DoNotOptimize(listed.predictSuccesses(readAgain)); };
        if (previewFirst) {
            timed(preview, previewSeconds);
            timed(predict, predictionSeconds);
        } else {
            timed(predict, predictionSeconds);
            timed(preview, previewSeconds);
        }
        previewFirst = !previewFirst;
        state.SetIterationTime(predictionSeconds - before);
    }
    state.counters["ratio"] = previewSeconds > 0 ? predictionSeconds / previewSeconds : 0;
}

BENCHMARK(BM_PreviewPass)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictOutcomes)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictionOverPreview)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
