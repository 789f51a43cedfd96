#include "app/core/main_window_controller.h"

#include <iterator>
#include <utility>

#include "actions/attribute_commands.h"
#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "filelist/add_paths.h"
#include "filelist/new_names.h"
#include "platform/attributes.h"

namespace quill {
namespace {

// Removing many separate runs one by one costs a pass over the list each; past this many runs the
// display is reset instead.
constexpr size_t kMaxRemovalRuns = 32;

struct AttributeButton {
    ControlId id;
    uint32_t bit;
    AttributeChange change;
};

constexpr AttributeButton kAttributeButtons[] = {
    {kSetReadOnly, platform::kAttributeReadOnly, AttributeChange::Set},
    {kClearReadOnly, platform::kAttributeReadOnly, AttributeChange::Clear},
    {kSetHidden, platform::kAttributeHidden, AttributeChange::Set},
    {kClearHidden, platform::kAttributeHidden, AttributeChange::Clear},
    {kSetSystem, platform::kAttributeSystem, AttributeChange::Set},
    {kClearSystem, platform::kAttributeSystem, AttributeChange::Clear},
    {kSetArchive, platform::kAttributeArchive, AttributeChange::Set},
    {kClearArchive, platform::kAttributeArchive, AttributeChange::Clear},
};

// The inputs of the two pages that preview; a page's position here is its tab index.
struct PreviewPage {
    NamePart part;
    ControlId templateText, start, increment, upDown, before, after, search, replacement;

    bool editsOf(ControlId id) const {
        return id == templateText || id == start || id == increment || id == search || id == replacement;
    }
};

constexpr PreviewPage kPreviewPages[] = {
    {NamePart::BaseName, kNameTemplate, kNameStart, kNameIncrement, kNameUpDown, kNameBefore, kNameAfter, kNameSearch,
     kNameReplacement},
    {NamePart::Extension, kExtTemplate, kExtStart, kExtIncrement, kExtUpDown, kExtBefore, kExtAfter, kExtSearch,
     kExtReplacement},
};

const PreviewPage& previewPage(NamePart part) { return kPreviewPages[static_cast<size_t>(part)]; }

// The view's progress box for one command: shown once the command has worked longer than the delay,
// then kept current a few times a second, and closed when the command ends.
class ProgressReport {
public:
    using Clock = std::chrono::steady_clock;
    ProgressReport(MainWindowView& view, std::chrono::milliseconds delay)
        : m_view(view), m_delay(delay), m_start(Clock::now()) {}
    ~ProgressReport() {
        if (m_shown) m_view.hideProgress();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void operator()(size_t done, size_t total) {
        const Clock::time_point now = Clock::now();
        if (!m_shown && now - m_start < m_delay) return;
        if (m_shown && done != total && now - m_shownAt < std::chrono::milliseconds(40)) return;
        m_shown = true;
        m_shownAt = now;
        m_view.showProgress(done, total);
    }

private:
    MainWindowView& m_view;
    std::chrono::milliseconds m_delay;
    Clock::time_point m_start;
    Clock::time_point m_shownAt;
    bool m_shown = false;
};

}  // namespace

MainWindowController::MainWindowController(MainWindowView& view, FileList& list, FileListObserver& listDisplay)
    : m_view(view), m_list(list), m_listDisplay(listDisplay) {}

void MainWindowController::initialize(int clientWidth, int clientHeight) {
    if (m_initialized) return;
    m_view.setControlRect(kTab, tabAfterResize(m_view.controlRect(kTab), clientHeight));
    const Rect list = listAfterResize(m_view.controlRect(kList), clientWidth, clientHeight);
    m_view.setControlRect(kList, list);
    m_view.setColumnWidths(columnWidths(list.width));
    m_initialized = true;

    for (UpDown& upDown : m_upDowns) upDown.setPosition(1);
    for (const PreviewPage& page : kPreviewPages) {
        m_view.setText(page.templateText, originalToken(page.part));
        m_view.setText(page.increment, u"1");
        m_view.setChecked(page.before, true);
    }

    layoutPages();
}

void MainWindowController::layoutPages() {
    // The extension page takes the file-name page's places, row for row.
    for (size_t row = 0; row < kNamePage.size(); ++row) {
        m_view.setControlRect(kExtPage[row], m_view.controlRect(kNamePage[row]));
    }
    for (ControlId id : kExtPage) m_view.setControlVisible(id, false);

    const Point origin = m_view.controlRect(kNameLabel).topLeft();
    const auto attributes = attributeColumn(origin, m_view.controlRect(kSetReadOnly).size());
    for (size_t i = 0; i < kAttributePage.size(); ++i) m_view.setControlRect(kAttributePage[i], attributes[i]);
    for (ControlId id : kAttributePage) m_view.setControlVisible(id, false);

    const auto cases =
        caseColumn(origin, m_view.controlRect(kFormatBaseName).size(), m_view.controlRect(kUpperCase).size());
    for (size_t i = 0; i < kCasePage.size(); ++i) m_view.setControlRect(kCasePage[i], cases[i]);
    for (ControlId id : kCasePage) m_view.setControlVisible(id, false);
}

void MainWindowController::onResize(int clientWidth, int clientHeight) {
    if (!m_initialized) return;
    m_view.setControlRect(kTab, tabAfterResize(m_view.controlRect(kTab), clientHeight));
    const Rect list = listAfterResize(m_view.controlRect(kList), clientWidth, clientHeight);
    m_view.setControlRect(kList, list);
    m_view.setColumnWidths(columnWidths(list.width));
}

void MainWindowController::onTextChanged(ControlId id) {
    for (const PreviewPage& page : kPreviewPages) {
        if (page.editsOf(id)) recomputeNewNames(page.part);
    }
}

void MainWindowController::onClicked(ControlId id) {
    for (const PreviewPage& page : kPreviewPages) {
        if (id == page.before || id == page.after) return recomputeNewNames(page.part);
    }
    switch (id) {
        case kUpperCase: caseCommand(CaseOperation::Upper); return;
        case kLowerCase: caseCommand(CaseOperation::Lower); return;
        case kCapitalize: caseCommand(CaseOperation::Capitalize); return;
        default: attributeCommand(id); return;
    }
}

void MainWindowController::onTabChanged() { pageSwitch(); }

void MainWindowController::onUpDownStep(ControlId upDown, int delta) {
    for (size_t i = 0; i < std::size(kPreviewPages); ++i) {
        const ControlId field = kPreviewPages[i].increment;
        if (kPreviewPages[i].upDown != upDown) continue;
        if (auto text = m_upDowns[i].step(m_view.text(field), delta)) m_view.setText(field, *text);
    }
}

void MainWindowController::onCommand(int command) {
    switch (command) {
        case kCommandAddFiles: addFiles(); break;
        case kCommandDelete: deleteSelectedRows(); break;
        case kCommandRename: renameRun(); break;
        case kCommandUndo: undoLastRun(); break;
        case kCommandHelp:
        case kCommandWebAddress: m_view.openWebAddress(); break;
        case kCommandAbout: m_view.showAbout(); break;
        default: break;
    }
}

bool MainWindowController::onSystemCommand(unsigned command) {
    if ((command & 0xFFF0u) != kSystemCommandAbout) return false;
    m_view.showAbout();
    return true;
}

void MainWindowController::pageSwitch() {
    const int page = m_view.currentPage();
    if (page < 0 || page >= kPageCount) return;
    auto showOrHide = [&](const auto& controls, int controlsPage) {
        for (ControlId id : controls) m_view.setControlVisible(id, controlsPage == page);
    };
    showOrHide(kNamePage, 0);
    showOrHide(kExtPage, 1);
    showOrHide(kAttributePage, 2);
    showOrHide(kCasePage, 3);
    if (page < static_cast<int>(std::size(kPreviewPages))) {
        recomputeNewNames(kPreviewPages[static_cast<size_t>(page)].part);
    } else {
        resetNewNames();
    }
}

// The display is told once for the whole column.
void MainWindowController::recomputeNewNames(NamePart part) {
    if (!m_initialized) return;
    const PreviewPage& page = previewPage(part);
    const PageInputs inputs{.templateText = m_view.text(page.templateText),
                            .startText = m_view.text(page.start),
                            .incrementText = m_view.text(page.increment),
                            .position = m_view.isChecked(page.before) ? NumberPosition::Before : NumberPosition::After,
                            .searchText = m_view.text(page.search),
                            .replacementText = m_view.text(page.replacement)};
    setNewNameRule(m_list, part, inputs);
    m_listDisplay.columnsChanged(Column::NewName, Column::NewName);
    if (m_list.hasPendingNewNames()) m_view.requestIdle();
    marksStale(false);
}

void MainWindowController::resetNewNames() {
    m_list.resetNewNames();
    m_listDisplay.columnsChanged(Column::NewName, Column::NewName);
    if (m_list.hasPendingNewNames()) m_view.requestIdle();
    marksStale(false);
}

bool MainWindowController::onIdle() {
    // A few milliseconds of work at most, so that typing stays smooth while a million rows catch up.
    constexpr size_t kRowsPerSlice = 16'384;
    if (m_list.computeNextNewNames(kRowsPerSlice)) return true;
    // The marks once every new name is known: each row's outcome hangs on the rows before it.
    if (m_marksStale && !m_busy) return updateMarks();
    return false;
}

void MainWindowController::marksStale(bool diskChanged) {
    if (diskChanged) m_predictor.forgetFolders();
    m_predictor.cancel();
    m_marksStale = true;
    if (!m_busy) m_view.requestIdle();  // a busy command asks again when it ends
}

void MainWindowController::onActivated() {
    if (!m_list.empty()) marksStale(true);
}

bool MainWindowController::updateMarks() {
    // A row's mark is final once predicted; the display is told when the last row has one.
    constexpr size_t kRowsPerSlice = 8'192;
    const bool more = m_predictor.step(m_list, kRowsPerSlice, [this](size_t row, Status outcome) {
        m_list.setPredicted(row, outcome == Status::Processed ? Status::Unprocessed : outcome);
    });
    if (more) return true;
    m_marksStale = false;
    m_listDisplay.marksChanged();
    return false;
}

void MainWindowController::setLastRun(RunRecord record) {
    m_lastRun = std::move(record);
    m_view.setCommandEnabled(kCommandUndo, !m_lastRun.empty());
}

size_t MainWindowController::appendPaths(const std::vector<std::u16string>& paths) {
    const size_t first = m_list.rowCount();
    const size_t appended = addPaths(m_list, paths);
    if (appended > 0) {
        m_listDisplay.rowsAppended(first, appended);
        marksStale(true);
    }
    return appended;
}

size_t MainWindowController::openPaths(const std::vector<std::u16string>& paths) {
    const size_t appended = appendPaths(paths);
    pageSwitch();
    return appended;
}

void MainWindowController::addFiles() {
    // Whatever the picker returned, the page shown brings every new name up to date.
    runAddFiles(
        m_list, [this] { return m_view.pickPaths(); }, [this] { pageSwitch(); }, m_showExtensions,
        [this](size_t first, size_t count) {
            m_listDisplay.rowsAppended(first, count);
            m_predictor.forgetFolders();
        });
}

void MainWindowController::deleteSelectedRows() {
    const Selection selection = m_view.selectedRows();
    if (selection.empty()) {
        m_view.showMessage(kNoDeleteSelection);
        return;
    }
    // Runs of adjacent rows, from the last run to the first, so earlier indices stay valid.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t row : selection) {
        if (!runs.empty() && runs.back().second + 1 == row) {
            runs.back().second = row;
        } else {
            runs.emplace_back(row, row);
        }
    }
    if (!m_lastRun.empty()) {
        rowsDeleted(m_lastRun, selection);
        setLastRun(std::move(m_lastRun));
    }
    if (runs.size() > kMaxRemovalRuns) {
        m_listDisplay.beforeRowsReset();
        m_list.deleteRows(selection);
        m_listDisplay.afterRowsReset();
        marksStale(false);
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        std::vector<size_t> rows;
        rows.reserve(run->second - run->first + 1);
        for (size_t row = run->first; row <= run->second; ++row) rows.push_back(row);
        m_listDisplay.beforeRowsRemoved(run->first, run->second);
        m_list.deleteRows(std::move(rows));
        m_listDisplay.afterRowsRemoved();
    }
    marksStale(false);
}

void MainWindowController::setRunControlsEnabled(bool enabled) {
    for (ControlId id : kRunDisableOrder) m_view.setControlEnabled(id, enabled);
}

void MainWindowController::renameRun() {
    if (m_busy) return;
    setRunControlsEnabled(false);
    m_busy = true;
    std::vector<std::u16string> before;
    before.reserve(m_list.rowCount());
    for (size_t row = 0; row < m_list.rowCount(); ++row) before.emplace_back(m_list.originalName(row));
    std::optional<RenameSummary> summary;
    {
        ProgressReport progress(m_view, m_progressDelay);
        summary = runRename(
            m_list, [&progress](size_t done, size_t total) { progress(done, total); }, m_rename);
    }
    setLastRun(recordOfRun(m_list, before));
    if (!m_list.empty()) m_listDisplay.columnsChanged(Column::OriginalName, Column::Status);
    m_busy = false;
    setRunControlsEnabled(true);
    marksStale(true);
    if (summary) m_view.showMessage(summaryText(*summary));
}

void MainWindowController::undoLastRun() {
    if (m_busy || m_lastRun.empty()) return;
    const RunRecord record = std::move(m_lastRun);
    setLastRun({});
    setRunControlsEnabled(false);
    m_busy = true;
    std::optional<RenameSummary> summary;
    {
        ProgressReport progress(m_view, m_progressDelay);
        summary = undoRun(
            m_list, record, [&progress](size_t done, size_t total) { progress(done, total); }, m_rename);
    }
    m_listDisplay.columnsChanged(Column::OriginalName, Column::Status);
    m_busy = false;
    setRunControlsEnabled(true);
    marksStale(true);
    if (summary) m_view.showMessage(summaryText(*summary));
}

void MainWindowController::attributeCommand(ControlId id) {
    for (const AttributeButton& button : kAttributeButtons) {
        if (button.id != id) continue;
        if (m_busy) return;
        m_busy = true;
        AttributeResult result;
        {
            ProgressReport progress(m_view, m_progressDelay);
            result = runAttributeCommand(m_list, m_view.selectedRows(), button.bit, button.change,
                                         [&progress](size_t done, size_t total) { progress(done, total); });
        }
        m_busy = false;
        marksStale(true);  // a read-only folder takes no renames
        m_view.showMessage(attributeMessage(result));
        return;
    }
}

void MainWindowController::caseCommand(CaseOperation operation) {
    const CaseParts parts{.baseName = m_view.isChecked(kFormatBaseName),
                          .extension = m_view.isChecked(kFormatExtension)};
    const Selection selection = m_view.selectedRows();
    if (const auto refusal = caseCommandRefusal(parts, selection.size())) {
        m_view.showMessage(*refusal);
        return;
    }
    applyCaseToSelection(m_list, selection, operation, parts);
    m_listDisplay.columnsChanged(Column::NewName, Column::NewName);
    renameRun();
}

}  // namespace quill
