/*
 * Drives the main window: it turns view events into changes of the file list and tells the display
 * what changed. Input changes set a naming rule, after which onIdle computes pending new names in
 * slices and then predicts each row's outcome, with marksStale restarting that prediction. Work on
 * files goes through runCommand, which sets m_busy, disables the inputs and handles window events
 * from commandProgress; handlers reached meanwhile return early or note in m_command what to do at
 * the end. initialize must come first, since resizing, previews and sorting do nothing before it.
 */
#include "app/core/main_window_controller.h"

#include <iterator>
#include <map>
#include <utility>

#include "actions/attribute_commands.h"
#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "filelist/add_paths.h"
#include "filelist/new_names.h"
#include "platform/attributes.h"
#include "platform/record_files.h"
#include "platform/rename.h"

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
    // previewPage uses this value as an index, so BaseName and Extension must number 0 and 1, the
    // order of kPreviewPages and of the tabs.
    NamePart part;
    ControlId templateText, start, increment, upDown, before, after, search, replacement;

    // The radio buttons are left out because their changes arrive through onClicked, and the
    // up-down because it writes its steps into the increment field.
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

// How often a working command updates its progress box and lets the window handle what waits.
constexpr std::chrono::milliseconds kProgressInterval{40};

std::u16string decimal(size_t value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

}  // namespace

MainWindowController::MainWindowController(MainWindowView& view, FileList& list, FileListObserver& listDisplay)
    : m_view(view), m_list(list), m_listDisplay(listDisplay), m_recordFolder(platform::recordFolder().value_or(u"")) {}

// The watch's thread calls into the view until it ends, so it ends first.
MainWindowController::~MainWindowController() { m_watch.reset(); }

// Runs once; a second call returns before it can overwrite the fields. m_initialized is set ahead
// of onResize, which would otherwise return without placing the tab control, the list or the
// columns.
void MainWindowController::initialize(int clientWidth, int clientHeight, int dpi) {
    if (m_initialized) return;
    m_dpi = dpi;
    m_initialized = true;
    onResize(clientWidth, clientHeight);

    for (UpDown& upDown : m_upDowns) upDown.setPosition(1);
    for (const PreviewPage& page : kPreviewPages) {
        m_view.setText(page.templateText, originalToken(page.part));
        m_view.setText(page.increment, u"1");
        m_view.setChecked(page.before, true);
    }

    layoutPages();
}

// Lays pages 1 to 3 over the file-name page and hides them, which leaves page 0 as the one not
// hidden at start. Positions are read back from the file-name page's controls, so those must be in
// place before this runs.
void MainWindowController::layoutPages() {
    // The extension page takes the file-name page's places, row for row.
    for (size_t row = 0; row < kNamePage.size(); ++row) {
        m_view.setControlRect(kExtPage[row], m_view.controlRect(kNamePage[row]));
    }
    for (ControlId id : kExtPage) m_view.setControlVisible(id, false);

    const Point origin = m_view.controlRect(kNameLabel).topLeft();
    const auto attributes = attributeColumn(origin, m_view.controlRect(kSetReadOnly).size(), m_dpi);
    for (size_t i = 0; i < kAttributePage.size(); ++i) m_view.setControlRect(kAttributePage[i], attributes[i]);
    for (ControlId id : kAttributePage) m_view.setControlVisible(id, false);

    const auto cases =
        caseColumn(origin, m_view.controlRect(kFormatBaseName).size(), m_view.controlRect(kUpperCase).size(), m_dpi);
    // caseColumn returns two check-box slots and then three button slots, so this pairing by index
    // depends on the case page's template order.
    for (size_t i = 0; i < kCasePage.size(); ++i) m_view.setControlRect(kCasePage[i], cases[i]);
    for (ControlId id : kCasePage) m_view.setControlVisible(id, false);
}

// The present rectangles are read back from the view and just their right or bottom edges move, so
// left and top survive repeated resizes. The columns come last because they depend on the list's
// new client width.
void MainWindowController::onResize(int clientWidth, int clientHeight) {
    if (!m_initialized) return;
    m_view.setControlRect(kTab, tabAfterResize(m_view.controlRect(kTab), clientHeight, m_dpi));
    m_view.setControlRect(kList, listAfterResize(m_view.controlRect(kList), clientWidth, clientHeight, m_dpi));
    onListClientResized();
}

void MainWindowController::onListClientResized() {
    if (m_initialized) m_view.setColumnWidths(columnWidths(m_view.listClientWidth(), m_dpi));
}

void MainWindowController::onTextChanged(ControlId id) {
    m_undoKeyForRun = false;
    for (const PreviewPage& page : kPreviewPages) {
        if (page.editsOf(id)) inputChanged(page.part);
    }
}

// An edit made while a command handles window events is not computed at once, as the command is
// still working on the list; the flag makes runCommand recompute the shown page when it ends.
void MainWindowController::inputChanged(NamePart part) {
    if (m_busy) {
        m_command.inputsChanged = true;
        return;
    }
    recomputeNewNames(part);
}

void MainWindowController::onClicked(ControlId id) {
    for (const PreviewPage& page : kPreviewPages) {
        // Tested before m_busy so that a radio button clicked during a command is still noted by
        // inputChanged; the other clicks are dropped then.
        if (id == page.before || id == page.after) return inputChanged(page.part);
    }
    if (m_busy) return;
    switch (id) {
        case kUpperCase: caseCommand(CaseOperation::Upper); return;
        case kLowerCase: caseCommand(CaseOperation::Lower); return;
        case kCapitalize: caseCommand(CaseOperation::Capitalize); return;
        // The case page's check boxes would match no attribute button here and so do nothing;
        // caseCommand reads their state when it runs.
        default: attributeCommand(id); return;
    }
}

void MainWindowController::onTabChanged() {
    pageSwitch();
    constexpr ControlId kFirstInputs[kPageCount] = {kNameTemplate, kExtTemplate, kSetReadOnly, kFormatBaseName};
    const int page = m_view.currentPage();
    if (page >= 0 && page < kPageCount) m_view.setFocus(kFirstInputs[page]);
}

void MainWindowController::onUpDownStep(ControlId upDown, int delta) {
    if (m_busy) return;
    for (size_t i = 0; i < std::size(kPreviewPages); ++i) {
        const ControlId field = kPreviewPages[i].increment;
        if (kPreviewPages[i].upDown != upDown) continue;
        // m_upDowns runs parallel to kPreviewPages, so index i picks the position that belongs to
        // this field. When step returns no text, the field stays as it is.
        if (auto text = m_upDowns[i].step(m_view.text(field), delta)) m_view.setText(field, *text);
    }
}

void MainWindowController::onCommand(int command) {
    if (m_busy) {
        // A checkable item the view toggled itself shows the state that still holds.
        if (command == kCommandResolveOrder) m_view.setCommandChecked(kCommandResolveOrder, m_resolveOrder);
        return;
    }
    switch (command) {
        case kCommandAddFiles: addFiles(); break;
        case kCommandDelete: deleteSelectedRows(); break;
        case kCommandRename: renameRun(); break;
        case kCommandUndo: undoLastRun(); break;
        case kCommandResolveOrder: toggleResolveOrder(); break;
        case kCommandHelp:
        case kCommandWebAddress: m_view.openWebAddress(); break;
        case kCommandAbout: m_view.showAbout(); break;
        case kCommandSortByName: sortList(SortKey::OriginalName, SortDirection::Ascending); break;
        case kCommandSortByModified: sortList(SortKey::Modified, SortDirection::Ascending); break;
        case kCommandSortBySize: sortList(SortKey::Size, SortDirection::Ascending); break;
        case kCommandSortByType: sortList(SortKey::Type, SortDirection::Ascending); break;
        case kCommandSortByPath: sortList(SortKey::Path, SortDirection::Ascending); break;
        case kCommandReverse: reverseList(); break;
        case kCommandMoveUp: moveSelectedRows(-1); break;
        case kCommandMoveDown: moveSelectedRows(+1); break;
        default: break;
    }
}

bool MainWindowController::onSystemCommand(unsigned command) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x13 &
    // 0xFFF0 is 0x10, the 16 of the about item. True is returned even during a command, so the
    // item counts as handled.
    if ((command & 0xFFF0u) != kSystemCommandAbout) return false;
    if (!m_busy) m_view.showAbout();
    return true;
}

// Also serves as the refresh after adding files and at the end of a command, since it recomputes
// the new names from the shown page even when the page has not changed.
void MainWindowController::pageSwitch() {
    if (m_busy) {
        m_command.inputsChanged = true;
        return;
    }
    const int page = m_view.currentPage();
    if (page < 0 || page >= kPageCount) return;
    auto showOrHide = [&](const auto& controls, int controlsPage) {
        for (ControlId id : controls) m_view.setControlVisible(id, controlsPage == page);
    };
    showOrHide(kNamePage, 0);
    showOrHide(kExtPage, 1);
    showOrHide(kAttributePage, 2);
    showOrHide(kCasePage, 3);
    recomputeCurrentPage();
}

void MainWindowController::recomputeCurrentPage() {
    const int page = m_view.currentPage();
    if (page < 0 || page >= kPageCount) return;
    if (page < static_cast<int>(std::size(kPreviewPages))) {
        recomputeNewNames(kPreviewPages[static_cast<size_t>(page)].part);
    } else {
        resetNewNames();
    }
}

// The display is told once for the whole column.
void MainWindowController::recomputeNewNames(NamePart part) {
    if (!m_initialized || m_busy) return;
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

// True means that work is left and another call is needed; false ends the idle work until
// requestIdle is called again.
bool MainWindowController::onIdle() {
    // A few milliseconds of work at most, so that typing stays smooth while a million rows catch up.
    constexpr size_t kRowsPerSlice = 16'384;
    if (m_busy) return false;  // asked for again when the command ends
    if (m_list.computeNextNewNames(kRowsPerSlice)) return true;
    // The marks once every new name is known: each row's outcome hangs on the rows before it.
    return m_marksStale && updateMarks();
}

// Called after a change to rows, names, order or disk. cancel drops a prediction that updateMarks
// left half done between idle calls, which would otherwise mix rows judged before and after the
// change; diskChanged also drops what the predictor holds about the folders.
void MainWindowController::marksStale(bool diskChanged) {
    if (diskChanged) m_predictor.forgetFolders();
    m_predictor.cancel();
    m_marksStale = true;
    if (!m_busy) m_view.requestIdle();  // a busy command asks again when it ends
}

void MainWindowController::onActivated() {
    if (!m_list.empty() && !m_busy) marksStale(true);
}

void MainWindowController::enableFolderWatch() {
    if (m_watch) return;
    // The callback runs on the watch's thread, so it just posts to the view and leaves the
    // controller's state alone.
    m_watch = std::make_unique<platform::FolderWatch>([this] { m_view.postFoldersChanged(); });
    updateFolderWatch();
}

// This needs no busy check: marksStale asks for no idle work during a command, and runCommand
// marks the predictions stale again when it ends.
void MainWindowController::onFoldersChanged() {
    if (!m_list.empty()) marksStale(true);
}

void MainWindowController::updateFolderWatch() {
    if (!m_watch) return;
    std::vector<std::u16string> folders;
    if (!m_watchPaused) {
        std::vector<bool> seen;
        for (size_t row = 0; row < m_list.rowCount(); ++row) {
            const uint32_t id = m_list.folderIdOfRow(row);
            // Folder ids index the vector directly, which grows on demand: id 5 makes it 6 long. A
            // folder shared by many rows is passed to the watch once.
            if (id >= seen.size()) seen.resize(static_cast<size_t>(id) + 1);
            if (seen[id]) continue;
            seen[id] = true;
            folders.push_back(m_list.folder(row));
        }
    }
    m_watchOutcome = m_watch->watch(folders);
}

bool MainWindowController::updateMarks() {
    // A few milliseconds of prediction at a time, so that no idle step holds the window up for a
    // frame; the marks change together once every row is foreseen.
    constexpr size_t kRowsPerSlice = 8'192;
    m_list.computeAllNewNames();
    const RenameOrder order = m_resolveOrder ? RenameOrder::Resolved : RenameOrder::List;
    // In list order one slice is predicted per call, and m_marksStale stays set so that onIdle
    // comes back for the rest. The resolved order is predicted in a single call below.
    if (order == RenameOrder::List && m_predictor.step(m_list, kRowsPerSlice)) return true;
    m_marksStale = false;
    const std::vector<Status> predicted =
        order == RenameOrder::List ? m_predictor.takeOutcomes() : m_predictor.predict(m_list, order);
    std::vector<uint32_t> freedLater;
    if (order == RenameOrder::List) freedLater = m_predictor.freedByLaterRows(m_list, predicted);
    auto freed = freedLater.begin();
    for (size_t row = 0; row < m_list.rowCount(); ++row) {
        // Both sequences are walked together, so freedLater must hold ascending row numbers: with
        // {2, 5} the iterator waits at 2 until row 2, then at 5.
        const bool byLaterRow = freed != freedLater.end() && *freed == row;
        if (byLaterRow) ++freed;
        // A row expected to succeed is stored as Unprocessed, for which predictedMarkText returns
        // no text, so a foreseen success carries no mark text.
        m_list.setPredicted(row, predicted[row] == Status::Processed ? Status::Unprocessed : predicted[row],
                            byLaterRow);
    }
    m_listDisplay.marksChanged();
    return false;
}

void MainWindowController::toggleResolveOrder() {
    if (!m_busy) m_resolveOrder = !m_resolveOrder;
    m_view.setCommandChecked(kCommandResolveOrder, m_resolveOrder);  // a view may have toggled it itself
    if (!m_list.empty()) marksStale(false);
}

std::u16string_view predictedMarkText(const FileList& list, size_t row) {
    if (list.predicted(row) == Status::Unprocessed) return {};
    // The freed-later tip takes the place of the status text, since the row's target is one that a
    // later row gives up.
    return list.predictedFreedLater(row) ? kFreedLaterTip : statusText(list.predicted(row));
}

void MainWindowController::refreshUndo() {
    m_canUndo = !m_recordFolder.empty() && !recordsNotUndone(m_recordFolder).empty();
    m_view.setCommandEnabled(kCommandUndo, m_canUndo);
}

void MainWindowController::reportInterruptedRun() {
    refreshUndo();
    if (m_recordFolder.empty()) return;
    const std::optional<InterruptedRun> interrupted = interruptedRun(m_recordFolder);
    if (!interrupted) return;
    markNoted(interrupted->path);
    m_view.showMessage(interruptedRunText(interrupted->renamed));
}

size_t MainWindowController::appendPaths(const std::vector<std::u16string>& paths) {
    if (m_busy) return 0;
    const size_t first = m_list.rowCount();
    return rowsAdded(first, addPaths(m_list, paths));
}

size_t MainWindowController::appendPaths(std::vector<std::u16string>&& paths) {
    if (m_busy) return 0;
    const size_t first = m_list.rowCount();
    return rowsAdded(first, addPaths(m_list, std::move(paths)));
}

size_t MainWindowController::rowsAdded(size_t first, size_t appended) {
    if (appended > 0) {
        m_listDisplay.rowsAppended(first, appended);
        clearSortIndicator();  // new rows go to the end, whatever the order
        marksStale(true);
        updateFolderWatch();
    }
    return appended;
}

// The page switch recomputes the new names over the longer list, which appendPaths leaves to its
// caller; it runs even when nothing was added.
size_t MainWindowController::openPaths(const std::vector<std::u16string>& paths) {
    if (m_busy) return 0;
    const size_t appended = appendPaths(paths);
    pageSwitch();
    return appended;
}

size_t MainWindowController::openPaths(std::vector<std::u16string>&& paths) {
    if (m_busy) return 0;
    const size_t appended = appendPaths(std::move(paths));
    pageSwitch();
    return appended;
}

void MainWindowController::addFiles() {
    if (m_busy) return;
    // Whatever the picker returned, the page shown brings every new name up to date.
    runAddFiles(
        m_list, [this] { return m_view.pickPaths(); }, [this] { pageSwitch(); }, m_showExtensions,
        [this](size_t first, size_t count) {
            m_listDisplay.rowsAppended(first, count);
            clearSortIndicator();
            m_predictor.forgetFolders();
            updateFolderWatch();
        });
}

void MainWindowController::deleteSelectedRows() {
    if (m_busy) return;
    const Selection selection = m_view.selectedRows();
    if (selection.empty()) {
        m_view.showMessage(kNoDeleteSelection);
        return;
    }
    // Runs of adjacent rows, from the last run to the first, so earlier indices stay valid.
    std::vector<std::pair<size_t, size_t>> runs;
    // The selection must be ascending: {1, 2, 3, 7} becomes the runs (1, 3) and (7, 7), and the
    // loop below removes 7 before 1 to 3.
    for (size_t row : selection) {
        if (!runs.empty() && runs.back().second + 1 == row) {
            runs.back().second = row;
        } else {
            runs.emplace_back(row, row);
        }
    }
    if (runs.size() > kMaxRemovalRuns) {
        m_listDisplay.beforeRowsReset();
        m_list.deleteRows(selection);
        m_listDisplay.afterRowsReset();
        marksStale(false);
        updateFolderWatch();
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
    updateFolderWatch();
}

namespace {

// The header columns that sort, and what by.
std::optional<SortKey> columnSortKey(int column) {
    switch (static_cast<Column>(column)) {
        case Column::OriginalName: return SortKey::OriginalName;
        case Column::NewName: return SortKey::NewName;
        case Column::Status: return SortKey::Status;
        default: return std::nullopt;
    }
}

}  // namespace

void MainWindowController::onHeaderClicked(int column) {
    const std::optional<SortKey> key = columnSortKey(column);
    if (!key || m_busy) return;
    // A first click on a column sorts ascending and a second descending; after clearSortIndicator
    // the stored column is -1, so the next click starts ascending again.
    const bool ascending = column != m_sortColumn || !m_sortAscending;
    sortList(*key, ascending ? SortDirection::Ascending : SortDirection::Descending);
}

void MainWindowController::sortList(SortKey key, SortDirection direction) {
    if (m_busy || !m_initialized) return;
    const std::vector<size_t> order = sortedOrder(m_list, key, direction, m_collator);
    // The view's selection still counts rows in the old order, so it is mapped to the new one
    // before applyOrder moves anything.
    const Selection selection = selectionAfterReorder(order, m_view.selectedRows());
    applyOrder(order, selection, selection.empty() ? 0 : selection.front());
    // Sorting by name is sorting by the original-name column; the file's facts have no column.
    int column = -1;
    if (key == SortKey::OriginalName) column = static_cast<int>(Column::OriginalName);
    if (key == SortKey::NewName) column = static_cast<int>(Column::NewName);
    if (key == SortKey::Status) column = static_cast<int>(Column::Status);
    m_sortColumn = column;
    m_sortAscending = direction == SortDirection::Ascending;
    m_view.setSortIndicator(m_sortColumn, m_sortAscending);
}

void MainWindowController::reverseList() {
    if (m_busy || !m_initialized) return;
    const std::vector<size_t> order = reversedOrder(m_list.rowCount());
    const Selection selection = selectionAfterReorder(order, m_view.selectedRows());
    applyOrder(order, selection, selection.empty() ? 0 : selection.front());
    // A sorted list turned round is sorted the other way.
    if (m_sortColumn >= 0) {
        m_sortAscending = !m_sortAscending;
        m_view.setSortIndicator(m_sortColumn, m_sortAscending);
    }
}

void MainWindowController::moveSelectedRows(int delta) {
    if (m_busy || !m_initialized) return;
    const std::optional<RowMove> move = movedRows(m_list.rowCount(), m_view.selectedRows(), delta);
    if (!move) return;
    // The current row becomes the leading edge of the move, the first selected row going up and
    // the last going down; front and back need the returned selection to be nonempty.
    applyOrder(move->order, move->selection, delta < 0 ? move->selection.front() : move->selection.back());
    clearSortIndicator();
}

bool MainWindowController::isListCommandEnabled(int command) const {
    if (m_busy) return false;
    switch (command) {
        case kCommandMoveUp:
        case kCommandMoveDown:
        case kCommandDelete: return !m_view.selectedRows().empty();
        default: return !m_list.empty();
    }
}

void MainWindowController::applyOrder(const std::vector<size_t>& order, const Selection& selection, size_t current) {
    m_listDisplay.beforeRowsReset();
    m_list.reorder(order);
    m_listDisplay.afterRowsReset();
    // The selection is given in new row numbers, so it is set after the rows have moved; an empty
    // one leaves the view's selection alone.
    if (!selection.empty()) m_view.setSelectedRows(selection, current);
    // The numbers follow the rows: row i takes the i-th number again.
    recomputeCurrentPage();
}

void MainWindowController::clearSortIndicator() {
    if (m_sortColumn < 0) return;
    m_sortColumn = -1;
    m_view.setSortIndicator(-1, true);
}

// The watch is paused together with the inputs, so the command's own changes to the folders are
// not reported one by one; runCommand marks the disk as changed once at the end.
void MainWindowController::setRunControlsEnabled(bool enabled) {
    for (ControlId id : kRunDisableOrder) m_view.setControlEnabled(id, enabled);
    m_watchPaused = !enabled;
    updateFolderWatch();
}

// Runs the body to its end before returning, so bodies may capture their callers' locals by
// reference. The body returns the message to show, or an empty string for none, and must report
// progress through the function it is given, or a cancel request goes unnoticed while it works.
void MainWindowController::runCommand(size_t total, const CommandBody& body) {
    if (m_busy) return;
    setRunControlsEnabled(false);
    m_busy = true;
    m_command = Command{};
    m_command.start = m_command.eventsAt = Clock::now();
    m_command.total = total;
    std::u16string message = body([this](size_t done, size_t rows) { return commandProgress(done, rows); });
    if (m_command.progressShown) m_view.hideProgress();
    // Must be false before the steps below: pageSwitch would merely note the change again, and
    // marksStale would not ask for idle work.
    m_busy = false;
    setRunControlsEnabled(true);
    // The list stays as the command left it unless a field or the page changed meanwhile; then it
    // shows what the page shown computes from its fields as they are now.
    if (m_command.inputsChanged) pageSwitch();
    marksStale(true);
    // Copied before the message is shown, since a command started while it is up would replace
    // m_command.
    const bool close = m_command.closeRequested;
    if (!message.empty()) m_view.showMessage(m_command.stopped ? std::u16string(kCommandCancelled) + message : message);
    if (close) m_view.closeWindow();
}

// Called by the running body; a false return tells it to stop. done and total are kept so that
// onCloseRequest can redraw the box between calls.
bool MainWindowController::commandProgress(size_t done, size_t total) {
    Command& c = m_command;
    c.done = done;
    c.total = total;
    const Clock::time_point now = Clock::now();
    // The box appears once m_progressDelay has passed, so short commands show none. After that it
    // is redrawn here when 40 ms have gone by, or at once when done == total, so that the full
    // count shows.
    if (!c.progressShown ? now - c.start >= m_progressDelay : done == total || now - c.shownAt >= kProgressInterval) {
        showCommandProgress();
    }
    if (now - c.eventsAt >= kProgressInterval) {
        c.eventsAt = now;
        m_view.handlePendingEvents();  // the box's 取消 and a close request come in here
    }
    // Tested after the events are handled, so a cancel that has just come in takes effect. stopped
    // is set when rows remain: 5 of 10 counts as stopped, 10 of 10 as complete.
    if (!c.cancelRequested) return true;
    c.stopped = done < total;
    return false;
}

void MainWindowController::showCommandProgress() {
    m_command.progressShown = true;
    m_command.shownAt = Clock::now();
    m_view.showProgress(m_command.done, m_command.total, m_command.closeRequested);
}

void MainWindowController::onCancelCommand() {
    if (m_busy) m_command.cancelRequested = true;
}

// A false return refuses the close. The request is remembered and carried out by runCommand after
// the command has ended; it does not cancel the command, and repeated requests do not redraw the
// box.
bool MainWindowController::onCloseRequest() {
    if (!m_busy) return true;
    if (!m_command.closeRequested) {
        m_command.closeRequested = true;
        showCommandProgress();
    }
    return false;
}

void MainWindowController::renameRun() { recordedRun(u"rename"); }

// Shared by the rename and the case command. It starts its own runCommand, so calling it while a
// command is running would do nothing.
void MainWindowController::recordedRun(std::u16string_view command) {
    runCommand(m_list.rowCount(), [this, command](const RenameProgress& progress) {
        const RecordedRun run = runRecorded(m_list, RecordPlace{m_recordFolder, {}}, u"quillmark", command, progress,
                                            m_rename, m_resolveOrder ? RenameOrder::Resolved : RenameOrder::List);
        if (!m_list.empty()) m_listDisplay.columnsChanged(Column::OriginalName, Column::Status);
        refreshUndo();
        m_undoKeyForRun = true;
        if (run.recordFailed) {
            // Nothing is renamed that the record does not hold; what was renamed before is counted.
            return run.summary ? summaryText(*run.summary) + std::u16string(kRecordStoppedRun)
                               : std::u16string(kRecordRefusedRun);
        }
        return run.summary ? summaryText(*run.summary) : std::u16string();
    });
}

void MainWindowController::undoLastRun() {
    if (m_busy || m_recordFolder.empty()) return;
    const std::vector<std::u16string> records = recordsNotUndone(m_recordFolder);
    if (records.empty()) return refreshUndo();
    // The front entry has to be the latest run for this to undo the last one, so the order
    // recordsNotUndone returns matters.
    const std::u16string path = records.front();
    // The total is 0 because the count is not known until the record is read; commandProgress
    // takes over the real one with the first report.
    runCommand(0, [this, &path](const RenameProgress& progress) {
        std::string error;
        const std::optional<UndoResult> undone = undoRecord(path, error, progress, m_rename);
        if (undone) showUndoneRows(*undone);
        refreshUndo();
        // The names the fields give now, not the ones the run renamed to: the page switch after it.
        m_command.inputsChanged = true;
        return undone ? summaryText(undone->summary) : std::u16string(kRecordUnreadable);
    });
}

// Each rename taken back shows on the rows that list its file: by the folder as it really is, which
// the record holds, and the name the run gave.
void MainWindowController::showUndoneRows(const UndoResult& undone) {
    platform::RenameSession session;
    std::vector<std::optional<std::u16string>> realFolders;
    // The keys are views into undone.renames, which outlives the map, so no strings are copied;
    // emplace keeps the first rename if two share a folder and name.
    std::map<std::pair<std::u16string_view, std::u16string_view>, const UndoneRename*> byName;
    for (const UndoneRename& r : undone.renames)
        byName.emplace(std::pair<std::u16string_view, std::u16string_view>(r.folder, r.renamedName), &r);
    for (size_t row = 0; row < m_list.rowCount(); ++row) {
        const uint32_t id = m_list.folderIdOfRow(row);
        if (id >= realFolders.size()) realFolders.resize(id + 1);
        // Each folder id is resolved once. A folder that can't be resolved still gets a stored
        // value, which keeps it from being tried again for later rows.
        if (!realFolders[id]) {
            const auto folder = session.folder(m_list.folder(row));
            realFolders[id] = folder ? folder->path : std::u16string();
        }
        const auto it = byName.find(
            std::pair(std::u16string_view(*realFolders[id]), std::u16string_view(m_list.originalName(row))));
        if (it == byName.end()) continue;
        // A rename that was taken back gives the row its old name again, falling back to the
        // recorded spelling when nameAsStored returns none. Otherwise the row keeps the name the
        // run gave and takes just the status.
        if (it->second->status == Status::Processed) {
            const auto stored = platform::nameAsStored(it->second->originalName);
            m_list.setOriginalName(row, stored ? *stored : it->second->originalName);
        }
        m_list.setStatus(row, it->second->status);
    }
    m_listDisplay.columnsChanged(Column::OriginalName, Column::Status);
}

void MainWindowController::attributeCommand(ControlId id) {
    for (const AttributeButton& button : kAttributeButtons) {
        if (button.id != id) continue;
        if (m_busy) return;
        const Selection selection = m_view.selectedRows();
        if (selection.empty()) return m_view.showMessage(kNoAttributeSelection);
        runCommand(selection.size(), [&](const RenameProgress& progress) {
            const AttributeResult result = runAttributeCommand(m_list, selection, button.bit, button.change, progress);
            // A stopped command says how many files it did, failed or not.
            if (m_command.stopped && result.failedPaths.empty()) {
                // stopped is already set here, since commandProgress sets it while
                // runAttributeCommand is still working. With failed files attributeMessage is used
                // even after a stop.
                return std::u16string(kAttributesSet) + u":" + decimal(result.succeeded) + u"个文件\n";
            }
            return attributeMessage(result);
        });
        return;
    }
}

// The case command and the run it ends with are one command: 取消 stops the run.
void MainWindowController::caseCommand(CaseOperation operation) {
    if (m_busy) return;
    const CaseParts parts{.baseName = m_view.isChecked(kFormatBaseName),
                          .extension = m_view.isChecked(kFormatExtension)};
    const Selection selection = m_view.selectedRows();
    if (const auto refusal = caseCommandRefusal(parts, selection.size())) {
        m_view.showMessage(*refusal);
        return;
    }
    // Writes the new names that the run below then renames to. That run is given the whole list,
    // not just the selection; opening the case page has reset the new names left by the preview
    // pages.
    applyCaseToSelection(m_list, selection, operation, parts);
    m_listDisplay.columnsChanged(Column::NewName, Column::NewName);
    recordedRun(u"case");
}

}  // namespace quill
