#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/case_format.h"
#include "actions/list_order.h"
#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "actions/run_record.h"
#include "cli/output.h"
#include "cli/path_list.h"
#include "cli/progress_bar.h"
#include "filelist/add_paths.h"
#include "filelist/file_list.h"
#include "filelist/new_names.h"
#include "platform/file_name_encoding.h"
#include "platform/name_collation.h"
#include "platform/record_files.h"
#include "rules/name_rules.h"
#include "rules/name_split.h"

namespace quill::cli {
namespace {

// How much of a dry run's output is made ahead while its outcomes are foreseen: 8 MB, most of the
// lines of 100,000 rows. A longer list's share shrinks as it grows, since its prediction's own tables
// are held meanwhile: a row of a million takes a byte.
size_t linesAheadFor(size_t rows) {
    constexpr size_t kLinesAhead = 8 << 20;
    constexpr size_t kRows = 1 << 17;
    return rows <= kRows ? kLinesAhead : std::max(kLinesAhead / rows * kRows, size_t{1} << 20);
}

// A row's cells as the output gives them, with the status it has now.
RowCells cellsOf(const FileList& list, size_t row) {
    return {list.originalName(row), list.newName(row), statusText(list.status(row)), list.folder(row)};
}

// A dry run's lines, made on a second thread while the outcomes are foreseen, each with the status its
// row has before the prediction. A prediction leaves most rows as they are, so the lines of the rows
// before the first one it changes are kept, and only the rest are made again. The list must not
// change while they are made, that is, until take().
class LinesAhead {
public:
    LinesAhead(const FileList& list, bool json) : m_list(list), m_json(json) {
        // Names computed on first read would be written from both threads.
        list.computeAllNewNames();
        m_marks.reserve(list.rowCount() / kMarkEvery + 2);
        m_marks.push_back({0, 0});
        try {
            m_thread = std::thread([this] { make(); });
        } catch (const std::system_error&) {
            // No thread to be had: every line is made once the outcomes are known.
        }
    }
    ~LinesAhead() { stop(); }
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // The lines of rows before `firstChanged`, as far as they were made; returns how many rows they
    // are. The list may change once this is called.
    size_t take(size_t firstChanged, std::string& lines) {
        stop();
        Mark kept{0, 0};
        for (const Mark& mark : m_marks) {
            if (mark.rows > firstChanged) break;
            kept = mark;
        }
        m_text.resize(kept.bytes);
        lines = std::move(m_text);
        return kept.rows;
    }

private:
    static constexpr size_t kMarkEvery = 256;  // rows: where a line's end is noted
    struct Mark {
        size_t rows;
        size_t bytes;
    };

    void stop() {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_thread.joinable()) m_thread.join();
    }

    void make() {
        RowWriter writer(m_json);
        const size_t rows = m_list.rowCount();
        const size_t most = linesAheadFor(rows);
        m_text.reserve(most + (1 << 16));
        for (size_t row = 0; row < rows && m_text.size() < most && !m_stop.load(std::memory_order_relaxed);) {
            for (const size_t end = std::min(rows, row + kMarkEvery); row < end && m_text.size() < most; ++row) {
                writer.append(m_text, cellsOf(m_list, row));
            }
            m_marks.push_back({row, m_text.size()});
        }
    }

    const FileList& m_list;
    const bool m_json;
    std::string m_text;
    std::vector<Mark> m_marks;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void complain(const std::string& message) { writeText(stderr, "quillmark-cli: " + message + "\n"); }

// The page a name or extension command stands for.
NamePart partOf(Command command) { return command == Command::Extension ? NamePart::Extension : NamePart::BaseName; }
const PageInputs& inputsOf(const Arguments& a) {
    return a.command == Command::Extension ? a.extensionInputs : a.nameInputs;
}

// One name in, its new name out: the rule of the command line's page. `index` is the row's position,
// which only the running number looks at.
class NameRule {
public:
    explicit NameRule(const Arguments& a) : m_arguments(a), m_preview(partOf(a.command), inputsOf(a)) {}

    void compute(std::u16string_view original, size_t index, std::u16string& out) {
        switch (m_arguments.command) {
            case Command::Name:
            case Command::Extension: m_preview.compute(original, index, out); return;
            case Command::Case: out = formatCase(original, m_arguments.caseOperation, m_arguments.caseParts); return;
            case Command::Attribute:
            case Command::Undo: out.assign(original); return;
        }
    }

private:
    const Arguments& m_arguments;
    NamePreview m_preview;
};

void appendNameLine(std::string& out, std::u16string_view original, std::u16string_view newName, bool json) {
    if (json) {
        out.append("{\"original\":");
        appendJsonString(out, original);
        out.append(",\"new\":");
        appendJsonString(out, newName);
        out.append("}\n");
    } else {
        appendBytes(out, newName);
        out.push_back('\n');
    }
}

// Names from standard input, one per line; only '\n' ends a line, so any other byte is part of a name.
int runNames(const Arguments& a) {
    NameRule rule(a);
    OutputBuffer out(stdout);
    std::string pending;
    std::u16string original;
    std::u16string newName;
    size_t index = 0;

    const auto emit = [&](std::string_view line) {
#ifdef _WIN32
        if (line.ends_with('\r')) line.remove_suffix(1);  // what Windows programs and consoles write
#endif
        platform::decodeFileName(line, original);
        rule.compute(original, index++, newName);
        appendNameLine(out.text(), original, newName, a.json);
        out.maybeFlush();
    };

    std::vector<char> chunk(1 << 20);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), stdin);
        std::string_view data(chunk.data(), n);
        while (!data.empty()) {
            const size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                pending.append(data);
                break;
            }
            if (pending.empty()) {
                emit(data.substr(0, end));
            } else {
                pending.append(data.substr(0, end));
                emit(pending);
                pending.clear();
            }
            data.remove_prefix(end + 1);
        }
        if (n < chunk.size()) break;
    }
    if (std::ferror(stdin)) {
        complain("cannot read standard input");
        return kExitRowFailed;
    }
    if (!pending.empty()) emit(pending);

    out.flush();
    if (out.failed()) {
        complain("cannot write the output");
        return kExitRowFailed;
    }
    return kExitOk;
}

void appendNumberField(std::string& out, std::string_view key, size_t value) {
    out.append(",\"").append(key).append("\":").append(std::to_string(value));
}

void appendSummary(std::string& text, const RenameSummary& summary, bool json) {
    const std::u16string line = summaryText(summary);
    if (json) {
        text.append("{\"summary\":");
        appendJsonString(text, line);
        appendNumberField(text, "total", summary.total);
        appendNumberField(text, "processed", summary.processed);
        appendNumberField(text, "errors", summary.errors);
        text.append("}\n");
    } else {
        appendBytes(text, line);
    }
}

// Where the run's record goes: the file --journal names, or a new one in the record folder.
std::optional<RecordPlace> recordPlace(const Arguments& a, std::string& error) {
    RecordPlace place;
    if (!a.journal.empty()) {
        place.path = platform::decodeFileName(a.journal);
        return place;
    }
    const std::optional<std::u16string> folder = platform::recordFolder();
    if (!folder) {
        error = "no folder for the run record: neither XDG_STATE_HOME nor HOME is an absolute path";
        return std::nullopt;
    }
    place.folder = *folder;
    return place;
}

std::string bytesOf(std::u16string_view text) {
    std::string out;
    appendBytes(out, text);
    return out;
}

// Takes back the renames a record holds, the last first, each only when the file under the run's new
// name is still the one the run renamed, and never over another file.
int runUndo(const Arguments& a) {
    std::u16string path;
    if (!a.paths.empty()) {
        // The record itself, not a link to it, is marked as taken back.
        std::error_code failed;
        const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(a.paths.front()), failed);
        path = platform::decodeFileName(failed ? a.paths.front() : real.string());
    } else {
        const std::optional<std::u16string> folder = platform::recordFolder();
        const std::vector<std::u16string> records = folder ? recordsNotUndone(*folder) : std::vector<std::u16string>{};
        if (records.empty()) {
            complain("no run to undo" + (folder ? " in " + bytesOf(*folder) : std::string()));
            return kExitRowFailed;
        }
        path = records.front();
    }
    std::string error;
    const std::optional<UndoResult> undone = undoRecord(path, error);
    if (!undone) {
        complain(bytesOf(path) + ": " + error + "; nothing was renamed");
        return kExitRowFailed;
    }
    OutputBuffer out(stdout);
    for (const UndoneRename& r : undone->renames) {
        appendRow(out.text(), {r.renamedName, r.originalName, statusText(r.status), r.folder}, a.json);
        out.maybeFlush();
    }
    appendSummary(out.text(), undone->summary, a.json);
    out.flush();
    if (!undone->marked) complain("cannot mark " + bytesOf(path) + " as undone");
    if (out.failed()) {
        complain("cannot write the output");
        return kExitRowFailed;
    }
    return undone->summary.errors > 0 || !undone->marked ? kExitRowFailed : kExitOk;
}

int runRows(const Arguments& a) {
    std::string error;
    FileList list;
    const bool dryRun = !a.apply && a.command != Command::Attribute;
    // A dry run reads the first path's folder while the rest of the list is read and named.
    OutcomePredictor predictor(false);
    bool first = true;
    const auto readAhead = [&predictor](std::u16string_view folder) { predictor.readAhead(std::u16string(folder)); };
    // Each path becomes its row as it is read: a large run needs the memory for the rest.
    std::optional<PathAdder> adder;
    if (!collectPaths(
            a.paths, a.from, a.nullSeparated ? '\0' : '\n', error,
            [&](size_t expected) { adder.emplace(list, expected); },
            [&](std::u16string_view folder, std::u16string_view name) {
                if (first && dryRun) readAhead(folder);
                first = false;
                adder->add(folder, name);
            },
            dryRun ? std::function<void(std::u16string_view)>(readAhead) : nullptr)) {
        complain(error);
        return kExitRowFailed;
    }
    adder.reset();  // the last paths become rows
    if (a.sort) {
        const SortDirection direction = a.reverse ? SortDirection::Descending : SortDirection::Ascending;
        list.reorder(sortedOrder(list, *a.sort, direction, platform::NameCollator()));
    } else if (a.reverse) {
        list.reorder(reversedOrder(list.rowCount()));
    }

    // Only the case and attribute commands take a selection: a name's dry run needs no 8 bytes a row for it.
    const auto everyRow = [&list] {
        Selection rows(list.rowCount());
        std::iota(rows.begin(), rows.end(), size_t{0});
        return rows;
    };
    if (a.command == Command::Case) {
        applyCaseToSelection(list, everyRow(), a.caseOperation, a.caseParts);
    } else if (a.command != Command::Attribute) {
        recomputeNewNames(list, partOf(a.command), inputsOf(a));
    }

    OutputBuffer out(stdout);
    RowWriter rows(a.json);
    size_t written = 0;  // rows whose lines are in `out` already

    // The run leaves every original-name cell as it was, so that the output says what became of each file.
    std::optional<RenameSummary> renamed;
    bool recordFailed = false;
    std::optional<AttributeResult> attributes;
    size_t predictedErrors = 0;
    if (a.apply && a.command == Command::Attribute) {
        attributes = runAttributeCommand(list, everyRow(), a.attributeBit, a.attributeChange);
    } else if (a.apply) {
        const std::optional<RecordPlace> place = recordPlace(a, error);
        if (!place) {
            complain(error + "; nothing was renamed");
            return kExitRowFailed;
        }
        ProgressBar bar(list.rowCount(), ProgressBar::wanted(list.rowCount()));
        RenameProgress progress;
        if (ProgressBar::wanted(list.rowCount()))
            progress = [&bar](size_t done, size_t) {
                bar.update(done);
                return true;
            };
        RecordedRun run =
            runRecorded(list, *place, u"quillmark-cli", platform::decodeFileName(commandWord(a.command)), progress, {},
                        a.resolve ? RenameOrder::Resolved : RenameOrder::List, RenamedCells::KeepOldName);
        if (run.recordFailed && !run.summary) {
            complain(run.error + "; nothing was renamed");
            return kExitRowFailed;
        }
        if (!run.error.empty()) complain(run.error);
        renamed = run.summary;
        recordFailed = run.recordFailed;
    } else if (dryRun) {
        // A dry run shows what the run would give each row; a row it would rename stays unprocessed.
        const auto shown = [&list](size_t row, Status predicted) {
            return predicted == Status::Processed || predicted == Status::Unprocessed ? list.status(row) : predicted;
        };
        LinesAhead ahead(list, a.json);  // made while the outcomes are foreseen
        std::optional<std::vector<Status>> predicted;
        if (!a.resolve) predicted = predictor.predictBeforeListing(list);
        if (predicted && !predictor.listingConfirms(list)) predicted.reset();
        if (!predicted) predicted = predictor.predict(list, a.resolve ? RenameOrder::Resolved : RenameOrder::List);
        size_t firstChanged = 0;
        while (firstChanged < list.rowCount() &&
               shown(firstChanged, (*predicted)[firstChanged]) == list.status(firstChanged)) {
            ++firstChanged;
        }
        written = ahead.take(firstChanged, out.text());
        for (size_t row = 0; row < list.rowCount(); ++row) {
            const Status status = (*predicted)[row];
            if (status == Status::Processed || status == Status::Unprocessed) continue;
            list.setStatus(row, status);
            ++predictedErrors;
        }
    }

    for (size_t row = written; row < list.rowCount(); ++row) {
        rows.append(out.text(), cellsOf(list, row));
        out.maybeFlush();
    }

    int status = kExitOk;
    std::string& text = out.text();
    if (renamed) {
        appendSummary(text, *renamed, a.json);
        if (renamed->errors > 0 || recordFailed) status = kExitRowFailed;
    } else if (attributes) {
        const std::u16string message = attributeMessage(*attributes);
        if (a.json) {
            text.append("{\"summary\":");
            appendJsonString(text, message);
            appendNumberField(text, "total", list.rowCount());
            appendNumberField(text, "succeeded", attributes->succeeded);
            text.append(",\"failed\":[");
            for (size_t i = 0; i < attributes->failedPaths.size(); ++i) {
                if (i > 0) text.push_back(',');
                appendJsonString(text, attributes->failedPaths[i]);
            }
            text.append("]}\n");
        } else {
            appendBytes(text, message);
            if (!message.ends_with(u'\n')) text.push_back('\n');
        }
        if (!attributes->failedPaths.empty()) status = kExitRowFailed;
    } else {
        if (a.json) {
            text.append("{\"dryRun\":true");
            appendNumberField(text, "total", list.rowCount());
            appendNumberField(text, "errors", predictedErrors);
            text.append("}\n");
        }
        if (predictedErrors > 0) status = kExitRowFailed;
    }

    out.flush();
    if (out.failed()) {
        complain("cannot write the output");
        return kExitRowFailed;
    }
    return status;
}

}  // namespace

int run(const Arguments& arguments) {
    if (arguments.command == Command::Undo) return runUndo(arguments);
    return arguments.names ? runNames(arguments) : runRows(arguments);
}

}  // namespace quill::cli
