#include "app/core/main_window_controller.h"

#include <utility>

#include "actions/attribute_commands.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "filelist/add_paths.h"
#include "platform/attributes.h"
#include "rules/name_rules.h"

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

}  // namespace

MainWindowController::MainWindowController(MainWindowView& view) : m_view(view) {}

void MainWindowController::initialize(int clientWidth, int clientHeight) {
    if (m_initialized) return;
    m_view.setControlRect(kTab, tabAfterResize(m_view.controlRect(kTab), clientHeight));
    const Rect list = listAfterResize(m_view.controlRect(kList), clientWidth, clientHeight);
    m_view.setControlRect(kList, list);
    m_view.setColumnWidths(columnWidths(list.width));
    m_initialized = true;

    m_nameUpDown.setPosition(1);
    m_extUpDown.setPosition(1);
    m_view.setText(kNameTemplate, kOriginalNameToken);
    m_view.setText(kNameIncrement, u"1");
    m_view.setChecked(kNameBefore, true);
    m_view.setText(kExtTemplate, kOriginalExtensionToken);
    m_view.setText(kExtIncrement, u"1");
    m_view.setChecked(kExtBefore, true);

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

    const auto cases = caseColumn(origin, m_view.controlRect(kFormatBaseName).size(),
                                  m_view.controlRect(kUpperCase).size());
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
    switch (id) {
        case kNameTemplate:
        case kNameStart:
        case kNameIncrement:
        case kNameSearch:
        case kNameReplacement: previewBaseNames(); break;
        case kExtTemplate:
        case kExtStart:
        case kExtIncrement:
        case kExtSearch:
        case kExtReplacement: previewExtensions(); break;
        default: break;
    }
}

void MainWindowController::onClicked(ControlId id) {
    switch (id) {
        case kNameBefore:
        case kNameAfter: previewBaseNames(); return;
        case kExtBefore:
        case kExtAfter: previewExtensions(); return;
        case kUpperCase: caseCommand(CaseOperation::Upper); return;
        case kLowerCase: caseCommand(CaseOperation::Lower); return;
        case kCapitalize: caseCommand(CaseOperation::Capitalize); return;
        default: attributeCommand(id); return;
    }
}

void MainWindowController::onTabChanged() { pageSwitch(); }

void MainWindowController::onUpDownStep(ControlId upDown, int delta) {
    const bool name = upDown == kNameUpDown;
    if (!name && upDown != kExtUpDown) return;
    const ControlId field = name ? kNameIncrement : kExtIncrement;
    UpDown& state = name ? m_nameUpDown : m_extUpDown;
    if (auto text = state.step(m_view.text(field), delta)) m_view.setText(field, *text);
}

void MainWindowController::onCommand(int command) {
    switch (command) {
        case kCommandAddFiles: addFiles(); break;
        case kCommandDelete: deleteSelectedRows(); break;
        case kCommandRename: renameRun(); break;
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
    switch (page) {
        case 0: previewBaseNames(); break;
        case 1: previewExtensions(); break;
        default: resetNewNames(); break;
    }
}

void MainWindowController::previewBaseNames() {
    if (!m_initialized) return;
    recomputeNewNames(BaseNamePreview(BaseNameInputs{
        .templateText = m_view.text(kNameTemplate),
        .startText = m_view.text(kNameStart),
        .incrementText = m_view.text(kNameIncrement),
        .position = m_view.isChecked(kNameBefore) ? NumberPosition::Before : NumberPosition::After,
        .searchText = m_view.text(kNameSearch),
        .replacementText = m_view.text(kNameReplacement)}));
}

void MainWindowController::previewExtensions() {
    if (!m_initialized) return;
    recomputeNewNames(ExtensionPreview(ExtensionInputs{
        .templateText = m_view.text(kExtTemplate),
        .startText = m_view.text(kExtStart),
        .incrementText = m_view.text(kExtIncrement),
        .position = m_view.isChecked(kExtBefore) ? NumberPosition::Before : NumberPosition::After,
        .searchText = m_view.text(kExtSearch),
        .replacementText = m_view.text(kExtReplacement)}));
}

// Every row's new name from its original name, written into the cell's own buffer; the display is
// told once for the whole column.
template <typename Preview>
void MainWindowController::recomputeNewNames(Preview&& preview) {
    for (size_t row = 0; row < m_list.rowCount(); ++row) {
        preview.compute(m_list.originalName(row), row, m_list.newNameBuffer(row));
    }
    m_view.columnsChanged(Column::NewName, Column::NewName);
}

void MainWindowController::resetNewNames() {
    m_list.resetNewNames();
    m_view.columnsChanged(Column::NewName, Column::NewName);
}

size_t MainWindowController::appendPaths(const std::vector<std::u16string>& paths) {
    const size_t first = m_list.rowCount();
    const size_t appended = addPaths(m_list, paths);
    if (appended > 0) m_view.rowsAppended(first, appended);
    return appended;
}

void MainWindowController::addFiles() {
    // Whatever the picker returned, the page shown brings every new name up to date.
    runAddFiles(
        m_list, [this] { return m_view.pickPaths(); }, [this] { pageSwitch(); }, m_showExtensions,
        [this](size_t first, size_t count) { m_view.rowsAppended(first, count); });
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
    if (runs.size() > kMaxRemovalRuns) {
        m_view.beginResetRows();
        m_list.deleteRows(selection);
        m_view.endResetRows();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        std::vector<size_t> rows;
        rows.reserve(run->second - run->first + 1);
        for (size_t row = run->first; row <= run->second; ++row) rows.push_back(row);
        m_view.beginRemoveRows(run->first, run->second);
        m_list.deleteRows(std::move(rows));
        m_view.endRemoveRows();
    }
}

void MainWindowController::setRunControlsEnabled(bool enabled) {
    for (ControlId id : kRunDisableOrder) m_view.setControlEnabled(id, enabled);
}

void MainWindowController::renameRun() {
    setRunControlsEnabled(false);
    const std::optional<RenameSummary> summary = runRename(m_list, {}, m_rename);
    if (!m_list.empty()) m_view.columnsChanged(Column::OriginalName, Column::Status);
    setRunControlsEnabled(true);
    if (summary) m_view.showMessage(summaryText(*summary));
}

void MainWindowController::attributeCommand(ControlId id) {
    for (const AttributeButton& button : kAttributeButtons) {
        if (button.id != id) continue;
        const AttributeResult result = runAttributeCommand(m_list, m_view.selectedRows(), button.bit, button.change);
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
    m_view.columnsChanged(Column::NewName, Column::NewName);
    renameRun();
}

}  // namespace quill
