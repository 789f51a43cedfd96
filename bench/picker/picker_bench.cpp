// The picker over large folders: opening a folder until every entry is listed, beside the limit that
// the file system sets (readdir, an lstat per entry and a sort of the names, measured in the same
// run); Ctrl+A over every entry; and OK taking a selection of every entry.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "picker/select_dialog.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// One folder of `files` empty files per size, made once.
QString folderOf(int files) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[files];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < files; ++i) {
            const QByteArray path =
                QFile::encodeName(dir->path() + QStringLiteral("/file_%1.dat").arg(i, 6, 10, QLatin1Char('0')));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return QDir(dir->path()).canonicalPath();
}

// The floor: every name read, each entry's lstat, the names sorted.
size_t readdirLstatSort(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = ::fdopendir(fd);
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        struct stat st;
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names.size();
}

bool listed(CSelectDialog& dialog) {
    if (!dialog.model().isLoading()) return true;
    QSignalSpy loaded(&dialog.model(), &FolderModel::folderLoaded);
    return loaded.wait(600'000);
}

// From the folder's opening in a shown picker to its listing in the view: the model's notification
// and the view's first layout and paint. The limit is measured in the same iterations.
void BM_OpenFolderBesideReaddirLstatSort(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const QString folder = folderOf(files);
    const QByteArray bytes = QFile::encodeName(folder);
    PickerState pickerState{QDir::tempPath().toStdU16String(), {}};
    CSelectDialog dialog(nullptr, pickerState);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog) || !listed(dialog)) {
        state.SkipWithError("the picker did not open");
        return;
    }
    double openSeconds = 0, limitSeconds = 0;
    for (auto _ : state) {
        const auto limitStart = Clock::now();
        benchmark::DoNotOptimize(readdirLstatSort(bytes));
        limitSeconds += std::chrono::duration<double>(Clock::now() - limitStart).count();

        const auto start = Clock::now();
        dialog.openFolder(folder.toStdU16String());
        if (!listed(dialog) || dialog.model().rowCount() != files) {
            state.SkipWithError("the folder was not listed");
            return;
        }
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        openSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["limit_ms"] = limitSeconds * 1e3 / n;
    state.counters["ratio"] = limitSeconds > 0 ? openSeconds / limitSeconds : 0;
    state.counters["target_ratio"] = 3;
}
BENCHMARK(BM_OpenFolderBesideReaddirLstatSort)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

struct LoadedPicker {
    PickerState state;
    CSelectDialog dialog;
    QListView* view;

    explicit LoadedPicker(int files)
        : state{folderOf(files).toStdU16String(), {}},
          dialog(nullptr, state),
          view(dialog.findChild<QListView*>(QStringLiteral("listView"))) {
        dialog.show();
        ok = QTest::qWaitForWindowExposed(&dialog) && listed(dialog) && dialog.model().rowCount() == files;
        QApplication::processEvents();
    }
    bool ok = false;
};

// Ctrl+A in the folder view, to the selection and the repaint that shows it.
void BM_SelectAll(benchmark::State& state) {
    LoadedPicker picker(static_cast<int>(state.range(0)));
    if (!picker.ok) {
        state.SkipWithError("the folder was not listed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        picker.view->selectionModel()->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(picker.view, Qt::Key_A, Qt::ControlModifier);
        QApplication::processEvents();
    }
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_SelectAll)->Arg(100'000)->Unit(benchmark::kMillisecond);

// OK with every entry selected: the paths of all entries, in the view's order. Arg 1: each entry
// selected on its own, as Ctrl+clicks leave it, one selection range per entry.
void BM_OkTakesTheSelection(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    LoadedPicker picker(files);
    if (!picker.ok) {
        state.SkipWithError("the folder was not listed");
        return;
    }
    QItemSelection separate;
    if (state.range(1) == 1) {
        for (int i = 0; i < files; ++i) {
            const QModelIndex index = picker.dialog.model().index(i, 0);
            separate.select(index, index);
        }
    }
    auto* ok = picker.dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
    for (auto _ : state) {
        state.PauseTiming();
        if (!picker.dialog.isVisible()) picker.dialog.show();
        if (state.range(1) == 1) {
            picker.view->selectionModel()->select(separate, QItemSelectionModel::ClearAndSelect);
        } else {
            picker.view->selectAll();
        }
        state.ResumeTiming();
        ok->click();
    }
    if (picker.state.pickedPaths.size() != static_cast<size_t>(files)) state.SkipWithError("not every entry was taken");
}
BENCHMARK(BM_OkTakesTheSelection)->Args({100'000, 0})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
