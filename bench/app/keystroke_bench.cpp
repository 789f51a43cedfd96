// One keystroke in the new-file-name template with many rows listed: from the key event to the
// model's notification (the whole handler runs synchronously; rows off screen are left to idle time),
// the same with the list's repaint that follows, and with every row brought up to date as a command
// that reads all rows does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/qt/quillmark_dlg.h"
#include "filelist/status.h"
#include "rules/number.h"

namespace quill {
namespace {

// Files that exist, so that the marks are foreseen from a real folder: on tmpfs (/dev/shm) unless
// QUILL_BENCH_DIR names another folder.
class Folder {
public:
    explicit Folder(size_t count) {
        const char* root = std::getenv("QUILL_BENCH_DIR");
        std::string pattern = std::string(root && *root ? root : "/dev/shm") + "/quill-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        char name[64];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "/IMG_%07zu.%s", i, i % 3 == 0 ? "jpeg" : "jpg");
            const int fd = ::open((m_path + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::u16string cell() const { return std::u16string(m_path.begin(), m_path.end()) + u"/"; }

private:
    std::string m_path;
};

struct Window {
    CQuillmarkDlg dlg;
    QLineEdit* field = nullptr;
    size_t notifications = 0;

    explicit Window(size_t rows, const std::u16string& folder = u"/home/user/photos/holiday/") {
        std::vector<std::u16string> paths;
        paths.reserve(rows);
        for (size_t i = 0; i < rows; ++i) {
            std::u16string path = folder + u"IMG_";
            appendNumberText(path, static_cast<int32_t>(i), 7);
            path += i % 3 == 0 ? u".jpeg" : u".jpg";
            paths.push_back(std::move(path));
        }
        dlg.controller().appendPaths(paths);
        dlg.show();
        QApplication::processEvents();
        field = qobject_cast<QLineEdit*>(dlg.control(kNameTemplate));
        qobject_cast<QLineEdit*>(dlg.control(kNameStart))->setText(QStringLiteral("0001"));
        field->setText(QStringLiteral("photo_原文件名"));
        field->setFocus();
        field->end(false);
        // The names' notifications; the marks' come after, from the idle call.
        QObject::connect(&dlg.model(), &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                             if (roles.contains(Qt::DisplayRole)) ++notifications;
                         });
        QApplication::processEvents();
    }

    // Types a letter, or takes it away again, so the field never grows.
    void keystroke(size_t i) { QTest::keyClick(field, i % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace); }
};

void BM_KeystrokeToNotification(benchmark::State& state) {
    Window window(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) window.keystroke(i++);
    if (window.notifications != i) state.SkipWithError("a keystroke did not notify the model exactly once");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["target_ms"] = 16;
}
BENCHMARK(BM_KeystrokeToNotification)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeWithRepaint(benchmark::State& state) {
    Window window(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        window.keystroke(i++);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeystrokeWithRepaint)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What a command that reads every row pays after a keystroke: the whole list brought up to date.
void BM_KeystrokeThenEveryRow(benchmark::State& state) {
    Window window(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        window.keystroke(i++);
        window.dlg.controller().fileList().computeAllNewNames();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeystrokeThenEveryRow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The keystroke, then the idle work it leaves: every row's new name, then every row's outcome foreseen
// from the real folder (read once, by the first prediction) and the new-name column marked, then the
// repaint: what the user waits for until the marks show. keystroke_ms is the keystroke alone, and
// longest_idle_ms the longest single idle call, which is how long typed input may wait.
void BM_KeystrokeThenMarks(benchmark::State& state) {
    const Folder folder(static_cast<size_t>(state.range(0)));
    Window window(static_cast<size_t>(state.range(0)), folder.cell());
    while (window.dlg.controller().onIdle()) {
    }  // the first prediction reads the folder
    size_t i = 0;
    double keystrokeSeconds = 0, longestIdle = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        window.keystroke(i++);
        keystrokeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (bool more = true; more;) {
            const auto idleStart = Clock::now();
            more = window.dlg.controller().onIdle();
            longestIdle = std::max(longestIdle, std::chrono::duration<double>(Clock::now() - idleStart).count());
        }
        QApplication::processEvents();
    }
    state.counters["keystroke_ms"] = keystrokeSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["longest_idle_ms"] = longestIdle * 1e3;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeystrokeThenMarks)->Arg(100000)->Unit(benchmark::kMillisecond);

// A file that takes row 0's new name appears on disk, or goes again, made by another program while
// the window stays active. From the change to the row's mark, through the folder watch, its settling
// time, the posted event and the prediction the idle call runs. The goal is 200 ms.
void BM_DiskChangeToMark(benchmark::State& state) {
    const Folder folder(static_cast<size_t>(state.range(0)));
    Window window(static_cast<size_t>(state.range(0)), folder.cell());
    FileList& rows = window.dlg.controller().fileList();
    while (window.dlg.controller().onIdle()) {
    }
    std::string target;
    for (const char16_t c : folder.cell() + std::u16string(rows.newName(0)))
        target += static_cast<char>(c);  // ASCII names
    size_t i = 0;
    for (auto _ : state) {
        const bool create = i++ % 2 == 0;
        if (create) {
            const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        } else {
            ::unlink(target.c_str());
        }
        const Status expected = create ? Status::TargetExists : Status::Unprocessed;
        const auto start = std::chrono::steady_clock::now();
        while (rows.predicted(0) != expected) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                state.SkipWithError("the mark never followed the disk");
                return;
            }
        }
    }
    ::unlink(target.c_str());
    state.counters["target_ms"] = 200;
}
BENCHMARK(BM_DiskChangeToMark)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
