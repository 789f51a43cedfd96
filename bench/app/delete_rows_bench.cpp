// The Delete key in the window's list with 1,000,000 rows listed and 100,000 of them selected, every
// tenth (100,000 separate runs) or one block: from the key to the list shown without them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelection>
#include <QTableView>
#include <QTest>

#include "app/core/control_ids.h"
#include "app/qt/quillmark_dlg.h"
#include "rules/number.h"

namespace quill {
namespace {

// A deletion uses up its rows, so each iteration builds a fresh window from the same paths;
// building, selecting, checking and tearing down all happen with the timer paused.
void BM_DeleteKeyInTheWindow(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const bool scattered = state.range(1) != 0;
    std::vector<std::u16string> paths;
    paths.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::u16string path = u"/home/user/photos/IMG_";
        appendNumberText(path, static_cast<int32_t>(i), 7);
        paths.push_back(path + u".jpg");
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CQuillmarkDlg>();
        dlg->controller().appendPaths(paths);
        dlg->show();
        auto* list = qobject_cast<QTableView*>(dlg->control(kList));
        QItemSelection selection;
        const QAbstractItemModel* model = list->model();
        for (size_t i = 0; i < n / 10; ++i) {
            // With n = 1,000,000 the scattered case picks rows 0, 10, 20 up to 999,990, and the
            // block starts at 9/20 of the list, row 450,000.
            const int row = static_cast<int>(scattered ? i * 10 : n * 9 / 20 + i);
            // The block is a single range added on the first pass, rows 450,000 to 549,999; the
            // scattered case adds a one-row range on every pass.
            if (scattered || i == 0) {
                const int last = scattered ? row : row + static_cast<int>(n / 10) - 1;
                selection.select(model->index(row, 0), model->index(last, model->columnCount() - 1));
            }
        }
        list->selectionModel()->select(selection, QItemSelectionModel::Select);
        list->setFocus();
        // Idle work left by filling the list is drained here, or it could be charged to the key
        // press.
        while (dlg->controller().onIdle()) {
        }
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(list, Qt::Key_Delete);
        // Events the deletion posted, repaints among them, count towards the measured time.
        QApplication::processEvents();
        state.PauseTiming();
        if (dlg->controller().fileList().rowCount() != n - n / 10) state.SkipWithError("the rows did not go");
        dlg.reset();
        state.ResumeTiming();
    }
    // A fixed goal shown beside the result, not a measurement.
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_DeleteKeyInTheWindow)
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
