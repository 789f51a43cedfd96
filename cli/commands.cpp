#include "cli/commands.h"

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/case_format.h"
#include "actions/rename_run.h"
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
            case Command::Attribute: out.assign(original); return;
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

int runRows(const Arguments& a) {
    std::string error;
    const std::optional<std::vector<std::u16string>> paths =
        collectPaths(a.paths, a.from, a.nullSeparated ? '\0' : '\n', error);
    if (!paths) {
        complain(error);
        return kExitRowFailed;
    }
    FileList list;
    addPaths(list, *paths);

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
    if (a.apply && a.command == Command::Attribute) {
        attributes = runAttributeCommand(list, everyRow, a.attributeBit, a.attributeChange);
    } else if (a.apply) {
        before.reserve(list.rowCount());
        for (size_t row = 0; row < list.rowCount(); ++row) before.push_back(list.originalName(row));
        ProgressBar bar(list.rowCount(), ProgressBar::wanted(list.rowCount()));
        RenameProgress progress;
        if (ProgressBar::wanted(list.rowCount())) progress = [&bar](size_t done, size_t) { bar.update(done); };
        renamed = runRename(list, progress);
    }

    OutputBuffer out(stdout);
    for (size_t row = 0; row < list.rowCount(); ++row) {
        const RowCells cells{before.empty() ? std::u16string_view(list.originalName(row)) : before[row],
                             list.newName(row), statusText(list.status(row)), list.folder(row)};
        appendRow(out.text(), cells, a.json);
        out.maybeFlush();
    }

    int status = kExitOk;
    std::string& text = out.text();
    if (renamed) {
        const std::u16string summary = summaryText(*renamed);
        if (a.json) {
            text.append("{\"summary\":");
            appendJsonString(text, summary);
            appendNumberField(text, "total", renamed->total);
            appendNumberField(text, "processed", renamed->processed);
            appendNumberField(text, "errors", renamed->errors);
            text.append("}\n");
        } else {
            appendBytes(text, summary);
        }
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
    } else if (a.json) {
        text.append("{\"dryRun\":true");
        appendNumberField(text, "total", list.rowCount());
        text.append("}\n");
    }

    out.flush();
    if (out.failed()) {
        complain("cannot write the output");
        return kExitRowFailed;
    }
    return status;
}

}  // namespace

int run(const Arguments& arguments) { return arguments.names ? runNames(arguments) : runRows(arguments); }

}  // namespace quill::cli
