#include "cli/commands.h"

#include <cstdio>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/case_format.h"
#include "actions/outcome_prediction.h"
#include "actions/rename_run.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "cli/path_list.h"
#include "cli/progress_bar.h"
#include "filelist/add_paths.h"
#include "filelist/file_list.h"
#include "filelist/new_names.h"
#include "platform/file_name_encoding.h"
#include "rules/name_rules.h"

namespace quill::cli {
namespace {

void complain(const std::string& message) { std::fprintf(stderr, "quillmark-cli: %s\n", message.c_str()); }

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

// The journal --journal names, or a new one in the journal folder, which is made when missing.
std::optional<JournalWriter> openJournal(const Arguments& a, std::string& error) {
    std::string path = a.journal;
    if (path.empty()) {
        const std::optional<std::string> folder = journalFolder();
        if (!folder) {
            error = "no folder for the journal: neither XDG_STATE_HOME nor HOME is an absolute path";
            return std::nullopt;
        }
        if (!makeFolders(*folder)) {
            error = "cannot make the journal folder " + *folder;
            return std::nullopt;
        }
        path = *folder + newJournalName();
    }
    return JournalWriter::create(path, commandWord(a.command), error);
}

// The rename run with each rename put on record before it is made: the lines of a block of rows are
// written before the first of them is renamed. A block ends early at a row whose file an earlier
// rename of the run may have moved, whose identity can only be read once that rename is made. A
// rename whose record cannot be written is not made: the run stops there and says so.
std::optional<RenameSummary> runRecorded(FileList& list, JournalWriter& journal, const RenameProgress& progress) {
    constexpr size_t kBlockRows = 256;
    list.computeAllNewNames();  // a block's lines need the names before runRename reaches its rows
    std::vector<size_t> rowsInFolder;
    for (size_t row = 0; row < list.rowCount(); ++row) {
        const uint32_t id = list.folderIdOfRow(row);
        if (id >= rowsInFolder.size()) rowsInFolder.resize(id + 1);
        ++rowsInFolder[id];
    }
    RunIdentities identities;
    const auto writeBlock = [&](size_t first) {
        size_t end = first;
        for (; end < list.rowCount() && end - first < kBlockRows; ++end) {
            std::optional<FileIdentity> identity;
            if (!identities.lookUp(list.folder(end), list.originalName(end), list.newName(end),
                                   rowsInFolder[list.folderIdOfRow(end)], end > first, identity)) {
                break;
            }
            journal.intent(end, list.folder(end), list.originalName(end), list.newName(end), identity);
        }
        return std::pair(journal.write(), end);
    };

    platform::RenameSession session;
    size_t row = 0;
    size_t blockEnd = 0;
    bool recorded = true;
    const RenameFunction rename = [&](std::u16string_view folder, std::u16string_view from, std::u16string_view to) {
        if (row > 0) journal.outcome(row - 1, list.status(row - 1));
        if (recorded && row == blockEnd) std::tie(recorded, blockEnd) = writeBlock(row);
        ++row;
        return recorded ? session.rename(folder, from, to) : platform::RenameOutcome::Unknown;
    };
    std::optional<RenameSummary> summary = runRename(list, progress, rename);
    if (row > 0) journal.outcome(row - 1, list.status(row - 1));
    if (!recorded || !journal.finish()) {
        complain("cannot write the journal; renames after its last line were not made");
        return std::nullopt;
    }
    return summary;
}

// Takes back the renames a journal records, the last first, each only when the file under the run's
// new name is still the one the run renamed, and never over another file.
int runUndo(const Arguments& a) {
    if (!journalSupported()) {
        complain("undo is not available on this system");
        return kExitRowFailed;
    }
    std::string path;
    if (!a.paths.empty()) {
        path = a.paths.front();
    } else {
        const std::optional<std::string> folder = journalFolder();
        const std::optional<std::string> latest = folder ? latestJournal(*folder) : std::nullopt;
        if (!latest) {
            complain("no run to undo" + (folder ? " in " + *folder : std::string()));
            return kExitRowFailed;
        }
        path = *latest;
    }
    std::string error;
    const std::optional<std::vector<JournalEntry>> entries = readJournal(path, error);
    if (!entries) {
        complain(error + "; nothing was renamed");
        return kExitRowFailed;
    }

    // Newest first. A rename whose outcome the run did not live to write is taken back only when it
    // was made, which the file under its new name tells.
    FileList list;
    std::vector<std::optional<FileIdentity>> identities;
    for (auto e = entries->rbegin(); e != entries->rend(); ++e) {
        if (e->from == e->to) continue;
        const bool made = e->outcome ? *e->outcome == Status::Processed
                                     : e->identity && isSameFile(*e->identity, identityOf(e->folder, e->to));
        if (!made) continue;
        list.appendRow(e->to, e->folder);
        list.setNewName(list.rowCount() - 1, e->from);
        identities.push_back(e->identity);
    }
    std::vector<std::u16string> before;
    for (size_t row = 0; row < list.rowCount(); ++row) before.emplace_back(list.originalName(row));

    platform::RenameSession session;
    size_t row = 0;
    const RenameFunction renameBack = [&](std::u16string_view folder, std::u16string_view from,
                                          std::u16string_view to) {
        const std::optional<FileIdentity>& identity = identities[row++];
        if (!identity || !isSameFile(*identity, identityOf(folder, from)))
            return platform::RenameOutcome::SourceMissing;
        return session.rename(folder, from, to);
    };
    const std::optional<RenameSummary> summary = runRename(list, {}, renameBack);

    OutputBuffer out(stdout);
    for (size_t r = 0; r < list.rowCount(); ++r) {
        appendRow(out.text(), {before[r], list.newName(r), statusText(list.status(r)), list.folder(r)}, a.json);
        out.maybeFlush();
    }
    appendSummary(out.text(), summary.value_or(RenameSummary{}), a.json);
    out.flush();
    if (!markUndone(path)) complain("cannot mark " + path + " as undone");
    if (out.failed()) {
        complain("cannot write the output");
        return kExitRowFailed;
    }
    return summary && summary->errors > 0 ? kExitRowFailed : kExitOk;
}

int runRows(const Arguments& a) {
    std::string error;
    FileList list;
    // Each path becomes its row as it is read: a large run needs the memory for the rest.
    std::optional<PathAdder> adder;
    if (!collectPaths(
            a.paths, a.from, a.nullSeparated ? '\0' : '\n', error,
            [&](size_t expected) { adder.emplace(list, expected); },
            [&](std::u16string_view path) { adder->add(path); })) {
        complain(error);
        return kExitRowFailed;
    }
    adder.reset();

    Selection everyRow(list.rowCount());
    std::iota(everyRow.begin(), everyRow.end(), size_t{0});
    if (a.command == Command::Case) {
        applyCaseToSelection(list, everyRow, a.caseOperation, a.caseParts);
    } else if (a.command != Command::Attribute) {
        recomputeNewNames(list, partOf(a.command), inputsOf(a));
    }

    // A successful rename gives the original-name cell the new name; the output keeps the old one,
    // so that it says what became of each file.
    std::vector<std::u16string> before;
    std::optional<RenameSummary> renamed;
    std::optional<AttributeResult> attributes;
    size_t predictedErrors = 0;
    if (a.apply && a.command == Command::Attribute) {
        attributes = runAttributeCommand(list, everyRow, a.attributeBit, a.attributeChange);
    } else if (a.apply) {
        before.reserve(list.rowCount());
        for (size_t row = 0; row < list.rowCount(); ++row) before.emplace_back(list.originalName(row));
        if (!journalSupported() && !a.journal.empty()) {
            complain("journals are not kept on this system; nothing was renamed");
            return kExitRowFailed;
        }
        std::optional<JournalWriter> journal = journalSupported() ? openJournal(a, error) : std::nullopt;
        if (journalSupported()) {
            if (!journal) {
                complain(error + "; nothing was renamed");
                return kExitRowFailed;
            }
        }
        ProgressBar bar(list.rowCount(), ProgressBar::wanted(list.rowCount()));
        RenameProgress progress;
        if (ProgressBar::wanted(list.rowCount())) progress = [&bar](size_t done, size_t) { bar.update(done); };
        if (journal) {
            renamed = runRecorded(list, *journal, progress);
            if (!renamed) return kExitRowFailed;
        } else {
            renamed = runRename(list, progress);
        }
    } else if (a.command != Command::Attribute) {
        // A dry run shows what the run would give each row; a row it would rename stays unprocessed.
        const std::vector<Status> predicted = predictOutcomes(list);
        for (size_t row = 0; row < list.rowCount(); ++row) {
            if (predicted[row] == Status::Processed || predicted[row] == Status::Unprocessed) continue;
            list.setStatus(row, predicted[row]);
            ++predictedErrors;
        }
    }

    OutputBuffer out(stdout);
    RowWriter rows(a.json);
    for (size_t row = 0; row < list.rowCount(); ++row) {
        const RowCells cells{before.empty() ? std::u16string_view(list.originalName(row)) : before[row],
                             list.newName(row), statusText(list.status(row)), list.folder(row)};
        rows.append(out.text(), cells);
        out.maybeFlush();
    }

    int status = kExitOk;
    std::string& text = out.text();
    if (renamed) {
        appendSummary(text, *renamed, a.json);
        if (renamed->errors > 0) status = kExitRowFailed;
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
