// From OK in a real picker to rows in the file list with their new names computed: the picker's OK
// step over the view, the add-paths step and the file-name page's preview that the page switch runs.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "filelist/add_paths.h"
#include "filelist/new_names.h"
#include "picker/select_dialog.h"

namespace quill {
namespace {

constexpr int kFiles = 10'000;

QTemporaryDir* g_folder = nullptr;

QAbstractButton* okButton(CSelectDialog& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b;
    }
    return nullptr;
}

// Opens a picker on the folder and waits until its view lists every file, sorted.
bool openLoaded(CSelectDialog& dialog, QListView*& view) {
    dialog.open();
    view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    const QString last = QStringLiteral("file_%1.dat").arg(kFiles - 1, 5, 10, QLatin1Char('0'));
    return QTest::qWaitFor(
        [&] {
            const int rows = view->model()->rowCount(view->rootIndex());
            return rows == kFiles && view->model()->index(rows - 1, 0, view->rootIndex()).data() == last;
        },
        120'000);
}

// Arg 0: the whole folder selected as one range (Ctrl+A). Arg 1: every file selected on its own, as
// Ctrl+clicks leave it, one selection range per item.
void BM_PickTenThousandAndAdd(benchmark::State& state) {
    PickerState pickerState{QDir(g_folder->path()).canonicalPath().toStdU16String(), {}};
    CSelectDialog dialog(nullptr, pickerState);
    QListView* view = nullptr;
    if (!openLoaded(dialog, view)) {
        state.SkipWithError("the folder did not load");
        return;
    }
    const bool separate = state.range(0) == 1;
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!dialog.isVisible()) dialog.open();
        QItemSelectionModel* selection = view->selectionModel();
        selection->clear();
        const QModelIndex root = view->rootIndex();
        if (separate) {
            QItemSelection ranges;
            for (int i = 0; i < kFiles; ++i) {
                const QModelIndex index = view->model()->index(i, 0, root);
                ranges.select(index, index);
            }
            // Qt's own dialog reacts to a selection change in time quadratic in the ranges; keep that out.
            const QSignalBlocker quiet(selection);
            selection->select(ranges, QItemSelectionModel::Select);
        } else {
            view->selectAll();
        }
        FileList list;
        state.ResumeTiming();

        okButton(dialog)->click();
        addPaths(list, pickerState.pickedPaths);
        recomputeNewNames(list, NamePart::BaseName, PageInputs::initial(NamePart::BaseName));
        rows = list.rowCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_PickTenThousandAndAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    for (int i = 0; i < quill::kFiles; ++i) {
        QFile file(folder.path() + QStringLiteral("/file_%1.dat").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create the files\n");
            return 1;
        }
    }
    quill::g_folder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
