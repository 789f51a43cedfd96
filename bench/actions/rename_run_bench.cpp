#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/rename_run.h"
#include "actions/run_record.h"
#include "bench/support/bench_folder.h"
#include "platform/file_name_encoding.h"

// The rename run against a bare renameat2 loop over the same kind of files, in one run. Files live on
// tmpfs (/dev/shm) unless QUILL_BENCH_DIR names another folder. Every round renames all files one way
// and the next round back, so the folder never grows.

namespace quill {
namespace {

class Folder {
public:
    explicit Folder(size_t count) {
        std::string pattern = benchRoot() + "/quill-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        char name[64];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "IMG_%06zu.jpg", i);
            m_from.emplace_back(name);
            std::snprintf(name, sizeof name, "holiday-%06zu.jpg", i);
            m_to.emplace_back(name);
            const int fd = ::open((m_path + "/" + m_from.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
    }
    ~Folder() { std::filesystem::remove_all(m_path); }

    const std::string& path() const { return m_path; }
    const std::vector<std::string>& from() const { return m_from; }
    const std::vector<std::string>& to() const { return m_to; }

private:
    std::string m_path;
    std::vector<std::string> m_from;
    std::vector<std::string> m_to;
};

// The floor: names prepared as bytes beforehand, the folder open, one system call per file.
class BareLoop {
public:
    explicit BareLoop(size_t count) : m_folder(count) {
        m_dirFd = ::open(m_folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~BareLoop() { ::close(m_dirFd); }

    bool round() {
        const auto& a = m_forward ? m_folder.from() : m_folder.to();
        const auto& b = m_forward ? m_folder.to() : m_folder.from();
        m_forward = !m_forward;
        for (size_t i = 0; i < a.size(); ++i) {
            if (::renameat2(m_dirFd, a[i].c_str(), m_dirFd, b[i].c_str(), RENAME_NOREPLACE) != 0) return false;
        }
        return true;
    }

private:
    Folder m_folder;
    int m_dirFd;
    bool m_forward = true;
};

// The rename run over a file list of the same files; `flip()` points the new names the other way
// between rounds (not part of a round).
class RunLoop {
public:
    // `recorded`: the run as the windows make it, each block on record first (the record in a folder of
    // the benchmark's own, dropped after each round so the folder never grows).
    explicit RunLoop(size_t count, bool recorded = false) : m_folder(count), m_recorded(recorded) {
        if (recorded) {
            std::string pattern = benchRoot() + "/quill-records-XXXXXX";
            if (!::mkdtemp(pattern.data())) std::abort();
            m_records = pattern;
        }
        const std::u16string cell = platform::decodeFileName(m_folder.path() + "/");
        for (size_t i = 0; i < count; ++i) {
            m_from.push_back(platform::decodeFileName(m_folder.from()[i]));
            m_to.push_back(platform::decodeFileName(m_folder.to()[i]));
            m_list.appendRow(m_from[i], cell);
            m_list.setNewName(i, m_to[i]);
        }
    }
    ~RunLoop() {
        if (!m_records.empty()) std::filesystem::remove_all(m_records);
    }
    bool round() {
        if (!m_recorded) {
            const auto summary = runRename(m_list);
            return summary && summary->processed == m_list.rowCount();
        }
        const RecordedRun run =
            runRecorded(m_list, RecordPlace{platform::decodeFileName(m_records + "/"), {}}, u"bench", u"rename");
        if (!run.recordPath.empty()) std::filesystem::remove(*platform::encodeFileName(run.recordPath));
        return run.summary && run.summary->processed == m_list.rowCount();
    }
    void flip() {
        m_forward = !m_forward;
        for (size_t i = 0; i < m_list.rowCount(); ++i) m_list.setNewName(i, m_forward ? m_to[i] : m_from[i]);
    }

private:
    Folder m_folder;
    bool m_recorded;
    std::string m_records;
    std::vector<std::u16string> m_from, m_to;
    FileList m_list;
    bool m_forward = true;
};

void BM_BareRenameat2(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    BareLoop bare(n);
    for (auto _ : state) {
        if (!bare.round()) {
            state.SkipWithError("rename failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_RenameRun(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    RunLoop run(n);
    for (auto _ : state) {
        if (!run.round()) {
            state.SkipWithError("rename failed");
            break;
        }
        state.PauseTiming();
        run.flip();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Both loops round by round, taking turns at going first, so that they meet the same state of the
// machine; `ratio` is the run's time over the bare loop's. The time shown is the run's.
void BM_RunOverBare(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    BareLoop bare(n);
    RunLoop run(n);
    double bareSeconds = 0, runSeconds = 0;
    bool bareFirst = true;
    const auto timed = [](auto&& loop, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = loop.round();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    for (auto _ : state) {
        const double before = runSeconds;
        bool ok = bareFirst ? timed(bare, bareSeconds) && timed(run, runSeconds)
                            : timed(run, runSeconds) && timed(bare, bareSeconds);
        if (!ok) {
            state.SkipWithError("rename failed");
            break;
        }
        state.SetIterationTime(runSeconds - before);
        run.flip();
        bareFirst = !bareFirst;
    }
    state.counters["ratio"] = bareSeconds > 0 ? runSeconds / bareSeconds : 0;
    state.counters["bare_us_per_file"] = bareSeconds * 1e6 / static_cast<double>(state.iterations() * n);
    state.counters["run_us_per_file"] = runSeconds * 1e6 / static_cast<double>(state.iterations() * n);
}

// The run with its record against the same run without, taking turns as above: what the record costs
// the windows' run.
void BM_RecordedRunOverRun(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    RunLoop plain(n);
    RunLoop recorded(n, true);
    double plainSeconds = 0, recordedSeconds = 0;
    bool plainFirst = true;
    const auto timed = [](RunLoop& loop, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = loop.round();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        loop.flip();
        return ok;
    };
    for (auto _ : state) {
        const double before = recordedSeconds;
        const bool ok = plainFirst ? timed(plain, plainSeconds) && timed(recorded, recordedSeconds)
                                   : timed(recorded, recordedSeconds) && timed(plain, plainSeconds);
        if (!ok) {
            state.SkipWithError("rename failed");
            break;
        }
        state.SetIterationTime(recordedSeconds - before);
        plainFirst = !plainFirst;
    }
    state.counters["ratio"] = plainSeconds > 0 ? recordedSeconds / plainSeconds : 0;
}

// Rows whose targets are taken against rows whose targets are free, 2,000 of each, in one folder of
// `range(0)` entries, taking turns as above; `ratio` is the conflicting rows' time over the free
// rows'. A taken target must cost a look-up or two, never a listing of the folder.
void BM_ConflictsOverFreeRows(benchmark::State& state) {
    const auto entries = static_cast<size_t>(state.range(0));
    constexpr size_t kRows = 2'000;
    const Folder folder(entries);
    const std::u16string cell = platform::decodeFileName(folder.path() + "/");
    FileList conflicting, free;
    std::vector<std::u16string> freeFrom, freeTo;
    for (size_t i = 0; i < kRows; ++i) {
        conflicting.appendRow(platform::decodeFileName(folder.from()[i]), cell);
        conflicting.setNewName(i, platform::decodeFileName(folder.from()[i + kRows]));
        freeFrom.push_back(platform::decodeFileName(folder.from()[i + 2 * kRows]));
        freeTo.push_back(platform::decodeFileName(folder.to()[i + 2 * kRows]));
        free.appendRow(freeFrom[i], cell);
        free.setNewName(i, freeTo[i]);
    }
    double conflictSeconds = 0, freeSeconds = 0;
    bool forward = true;
    const auto timed = [](FileList& list, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const auto summary = runRename(list);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return summary;
    };
    for (auto _ : state) {
        const double before = conflictSeconds;
        const auto taken = timed(conflicting, conflictSeconds);
        const auto moved = timed(free, freeSeconds);
        if (!taken || taken->errors != kRows || !moved || moved->processed != kRows) {
            state.SkipWithError("unexpected outcome");
            break;
        }
        state.SetIterationTime(conflictSeconds - before);
        forward = !forward;
        for (size_t i = 0; i < kRows; ++i) free.setNewName(i, forward ? freeTo[i] : freeFrom[i]);
    }
    const auto rows = static_cast<double>(state.iterations() * kRows);
    state.counters["ratio"] = freeSeconds > 0 ? conflictSeconds / freeSeconds : 0;
    state.counters["conflict_us_per_row"] = conflictSeconds * 1e6 / rows;
    state.counters["free_us_per_row"] = freeSeconds * 1e6 / rows;
}

BENCHMARK(BM_BareRenameat2)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameRun)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRenameat2)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameRun)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOverBare)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_RunOverBare)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_RecordedRunOverRun)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_ConflictsOverFreeRows)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
