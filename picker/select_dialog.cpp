/*
 * Runs the modal picker in which the user browses folders and picks entries. Each change of folder
 * goes through showFolder, which starts the listing, records the folder in the shared PickerState
 * and refreshes the controls; the rows arrive later with folderLoaded. The list and the detail
 * view share one model and one selection, so a change of view keeps what is selected. OK and Enter
 * lead to takeSelection, which ends the dialog only when something is picked.
 */
#include "picker/select_dialog.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quill {
namespace {

// The button shows only an icon, so the same text serves as its tooltip and as the name a screen
// reader speaks. The parent owns the button.
QToolButton* toolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon, nullptr, button));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    return button;
}

// Qt's list view works out the region to repaint one selected item at a time, which makes Ctrl+A in a
// folder of 100,000 entries take a fifth of a second; past a screenful the whole viewport is repainted.
class FolderListView : public QListView {
public:
    using QListView::QListView;

protected:
    QRegion visualRegionForSelection(const QItemSelection& selection) const override {
        qsizetype items = 0;
        for (const QItemSelectionRange& range : selection) {
            items += range.height();
            // The ranges are counted by rows, not by their number: Ctrl+A on 100,000 entries is a
            // single range and returns on the first pass, while up to 1000 items still get the
            // exact region.
            if (items > 1000) return viewport()->rect();
        }
        return QListView::visualRegionForSelection(selection);
    }
};

// A folder as the dialog keeps it: native separators, no trailing separator except a root's.
std::u16string normalisedFolder(const QString& typed) {
    std::u16string folder = QDir::toNativeSeparators(typed).toStdU16String();
    // The length test keeps "/" and the test for three characters with a colon keeps "C:\"; "/a//"
    // loses both separators and becomes "/a".
    while (folder.size() > 1 && folder.back() == kNativeSeparator && !(folder.size() == 3 && folder[1] == u':'))
        folder.pop_back();
    return folder;
}

}  // namespace

// The order matters towards the end: the views and buttons must exist before setViewMode and
// showFolder use them, and the history needs its first entry before showFolder calls
// updateControls.
CSelectDialog::CSelectDialog(QWidget* parent, PickerState& state)
    : QDialog(parent), m_state(state), m_model(new FolderModel(this)) {
    setWindowTitle(tr("打开"));
    setSizeGripEnabled(true);
    // The window's dialog font, whatever font a theme gives the application (a window inherits none).
    if (parent) setFont(parent->window()->font());

    auto* lookInLabel = new QLabel(tr("查找范围(&I):"), this);
    m_lookIn = new QComboBox(this);
    m_lookIn->setObjectName(QStringLiteral("lookInCombo"));
    m_lookIn->setEditable(true);
    // updateControls alone fills this list; typed text must not become an item of it.
    m_lookIn->setInsertPolicy(QComboBox::NoInsert);
    m_lookIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_lookIn->setAccessibleName(tr("查找范围"));
    // The filter catches Enter in the path field, which would otherwise press the default button.
    m_lookIn->lineEdit()->installEventFilter(this);
    lookInLabel->setBuddy(m_lookIn);
    m_back = toolButton(this, "backButton", QStyle::SP_ArrowBack, tr("后退 (Alt+左箭头)"));
    m_forward = toolButton(this, "forwardButton", QStyle::SP_ArrowForward, tr("前进 (Alt+右箭头)"));
    m_up = toolButton(this, "toParentButton", QStyle::SP_FileDialogToParent, tr("向上一级 (Alt+上箭头)"));
    m_listMode = toolButton(this, "listModeButton", QStyle::SP_FileDialogListView, tr("列表"));
    m_detailMode = toolButton(this, "detailModeButton", QStyle::SP_FileDialogDetailedView, tr("详细信息"));
    // One exclusive pair: a click and the accessibility Toggle action alike choose a mode, and the
    // checked button cannot be toggled off.
    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    for (QToolButton* mode : {m_listMode, m_detailMode}) {
        mode->setCheckable(true);
        modes->addButton(mode);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(lookInLabel);
    top->addWidget(m_lookIn, 1);
    for (QToolButton* button : {m_back, m_forward, m_up, m_listMode, m_detailMode}) top->addWidget(button);

    m_list = new FolderListView(this);
    m_list->setObjectName(QStringLiteral("listView"));
    m_list->setModel(m_model);
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // A folder of many thousand entries is laid out a slice at a time, so the dialog answers meanwhile.
    m_list->setLayoutMode(QListView::Batched);
    // A folder of 100,000 entries is thus laid out in 50 slices.
    m_list->setBatchSize(2000);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setModel(m_model);
    // Both views must already have the model, since setModel gives a view a fresh selection model.
    // From here on, code that reads the selection through m_list gets the right one in either
    // view.
    m_tree->setSelectionModel(m_list->selectionModel());
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    // Lets the tree work out positions from one row's height instead of measuring every row.
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Set before sorting is enabled, because enabling it sorts at once by whatever the indicator
    // shows.
    m_tree->header()->setSortIndicator(FolderModel::kNameColumn, Qt::AscendingOrder);
    m_tree->setSortingEnabled(true);
    m_tree->header()->setStretchLastSection(false);
    // The four columns fit the dialog's first width.
    m_tree->header()->resizeSection(FolderModel::kNameColumn, 220);
    m_tree->header()->resizeSection(FolderModel::kModifiedColumn, 130);
    m_tree->header()->resizeSection(FolderModel::kTypeColumn, 90);
    m_tree->header()->resizeSection(FolderModel::kSizeColumn, 80);

    for (QAbstractItemView* view : views()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setAccessibleName(tr("文件夹内容"));
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &CSelectDialog::openItem);
    }
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_list);
    m_views->addWidget(m_tree);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* ok = m_buttons->button(QDialogButtonBox::Open);
    ok->setText(tr("打开(&O)"));
    ok->setDefault(true);
    // Connected to takeSelection and not to accept(), so that an empty selection can keep the
    // dialog open.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CSelectDialog::takeSelection);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_views, 1);
    layout->addWidget(m_buttons);

    connect(m_back, &QToolButton::clicked, this, &CSelectDialog::goBack);
    connect(m_forward, &QToolButton::clicked, this, &CSelectDialog::goForward);
    connect(m_up, &QToolButton::clicked, this, &CSelectDialog::goUp);
    // setViewMode checks the buttons itself and so comes back here. That second call finds the
    // mode already applied and changes nothing; the signal of the button being unchecked is
    // ignored.
    connect(m_listMode, &QToolButton::toggled, this, [this](bool checked) {
        if (checked) setViewMode(List);
    });
    connect(m_detailMode, &QToolButton::toggled, this, [this](bool checked) {
        if (checked) setViewMode(Detail);
    });
    // A large folder takes a moment to list: the views say so meanwhile.
    connect(m_model, &FolderModel::folderLoaded, this, [this] {
        for (QAbstractItemView* view : views()) view->viewport()->unsetCursor();
        selectPending();
    });
    // activated comes from the user's choice alone, so the setCurrentIndex in updateControls
    // doesn't open a folder again. If the chosen folder can't be opened, updateControls puts the
    // shown folder back in the field.
    connect(m_lookIn, &QComboBox::activated, this, [this](int item) {
        if (!openFolder(m_lookIn->itemText(item).toStdU16String())) updateControls();
    });
    // The actions belong to the dialog itself, so the keys work whichever of its widgets has the
    // focus.
    const auto shortcut = [this](QKeySequence keys, void (CSelectDialog::*slot)()) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &CSelectDialog::goBack);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), &CSelectDialog::goForward);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Up), &CSelectDialog::goUp);
    shortcut(QKeySequence(Qt::Key_F5), &CSelectDialog::reload);

    resize(600, 420);
    // Chosen before the first folder is listed, so the hidden detail view doesn't sort those rows.
    setViewMode(List);

    // The last folder, or the nearest one above it that is still there.
    std::optional<std::u16string> start = normalisedFolder(QString::fromStdU16String(state.lastFolder));
    while (start && !start->empty() && !platform::isFolder(*start)) start = parentFolder(*start);
    // With "/a/b/c" remembered and only "/a" left, the climb stops at "/a". It yields nothing when
    // even the root is not there, and an empty remembered folder ends it at once; both cases start
    // in the current directory.
    if (!start || start->empty()) start = normalisedFolder(QDir::currentPath());
    m_history = {*start};
    showFolder(*start);
}

QString CSelectDialog::GetFolderPath() const { return QString::fromStdU16String(m_model->folder()); }

bool CSelectDialog::openFolder(const std::u16string& folder) {
    const std::u16string normal = normalisedFolder(QString::fromStdU16String(folder));
    if (!platform::isFolder(normal)) return false;
    // Opening a folder after going back drops the entries ahead. With four entries and m_historyAt
    // at 1, two are kept, the new one becomes the third and m_historyAt moves to 2. A folder that
    // fails the check above leaves the history untouched.
    m_history.resize(m_historyAt + 1);
    m_history.push_back(normal);
    m_historyAt = m_history.size() - 1;
    showFolder(normal);
    return true;
}

// setFolder has to come first, because OnFolderChange and updateControls both read the folder back
// from the model. The history is left alone here, which is what lets back, forward and reload
// share this method.
void CSelectDialog::showFolder(const std::u16string& folder) {
    m_model->setFolder(folder);
    for (QAbstractItemView* view : views()) view->viewport()->setCursor(Qt::BusyCursor);
    OnFolderChange();
    updateControls();
}

// Moves within the history without cutting it, so forward can return. The folder isn't checked
// first: one that has gone since then shows no rows.
void CSelectDialog::goBack() {
    if (m_historyAt == 0) return;
    showFolder(m_history[--m_historyAt]);
}

void CSelectDialog::goForward() {
    if (m_historyAt + 1 >= m_history.size()) return;
    showFolder(m_history[++m_historyAt]);
}

// The listing is taken once; F5 lists the folder again after files changed in it.
void CSelectDialog::reload() { showFolder(m_model->folder()); }

// Goes through openFolder, so going up is a new step in the history and back returns to the folder
// left. A root has no parent and stays.
void CSelectDialog::goUp() {
    if (const auto parent = parentFolder(m_model->folder())) openFolder(*parent);
}

// A double click on a file does nothing. childPath builds a string of its own, so the path no
// longer depends on the model's entry when the new listing replaces it.
void CSelectDialog::openItem(const QModelIndex& index) {
    if (!index.isValid() || !m_model->entry(index.row()).isFolder) return;
    openFolder(childPath(m_model->folder(), m_model->entry(index.row()).name));
}

void CSelectDialog::updateControls() {
    // The folder shown and every folder above it, the nearest first.
    m_lookIn->clear();
    // For "/a/b" the items are "/a/b", "/a" and "/"; the loop ends when parentFolder finds nothing
    // above the root. Item 0 is the folder shown, and selecting it also replaces any text typed in
    // the field.
    std::optional<std::u16string> folder = m_model->folder();
    while (folder) {
        m_lookIn->addItem(QString::fromStdU16String(*folder));
        folder = parentFolder(*folder);
    }
    m_lookIn->setCurrentIndex(0);
    m_back->setEnabled(m_historyAt > 0);
    m_forward->setEnabled(m_historyAt + 1 < m_history.size());
    m_up->setEnabled(parentFolder(m_model->folder()).has_value());
}

CSelectDialog::ViewMode CSelectDialog::viewMode() const { return m_views->currentWidget() == m_tree ? Detail : List; }

void CSelectDialog::setViewMode(ViewMode mode) {
    // Read before the switch, as hiding the focused view takes the focus from it.
    const bool hadFocus = currentView()->hasFocus();
    QHeaderView* header = m_tree->header();
    // namesOnly() tells which mode is in force, so a repeated call with List doesn't save widths
    // again once the columns are gone.
    if (mode == List && !m_model->namesOnly()) {
        // The hidden detail view keeps its columns' widths and sort for its return; it sorts nothing
        // meanwhile, as a header without its sort column would sort by name.
        for (int column = 0; column < FolderModel::kColumnCount; ++column)
            m_columnWidths[static_cast<size_t>(column)] = header->sectionSize(column);
        m_sortSection = header->sortIndicatorSection();
        m_sortOrder = header->sortIndicatorOrder();
        // Widths and indicator are saved by now. Sorting must stop before setNamesOnly removes the
        // columns, or the header's change would reach the model as a new sort.
        m_tree->setSortingEnabled(false);
        m_model->setNamesOnly(true);
    } else if (mode == Detail && m_model->namesOnly()) {
        // The steps run in reverse: the columns must be back before they can take their widths,
        // and the saved indicator must be set before sorting is enabled, which sorts by it.
        m_model->setNamesOnly(false);
        for (int column = 0; column < FolderModel::kColumnCount; ++column)
            header->resizeSection(column, m_columnWidths[static_cast<size_t>(column)]);
        header->setSortIndicator(m_sortSection, m_sortOrder);
        m_tree->setSortingEnabled(true);
        // The selected entries' rows are selected whole again, as the detail view selects them.
        QItemSelectionModel* selection = m_list->selectionModel();
        // In the list a selected entry covers only its name cell; with Rows the same entry covers
        // all four columns.
        selection->select(selection->selection(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_views->setCurrentWidget(mode == Detail ? static_cast<QWidget*>(m_tree) : m_list);
    m_listMode->setChecked(mode == List);
    m_detailMode->setChecked(mode == Detail);
    if (hadFocus) currentView()->setFocus();
}

std::array<QAbstractItemView*, 2> CSelectDialog::views() const { return {m_list, m_tree}; }

QAbstractItemView* CSelectDialog::currentView() const {
    return qobject_cast<QAbstractItemView*>(m_views->currentWidget());
}

// Left empty so that QDialog's own ways of accepting can't end the dialog without a pick.
// takeSelection calls done() directly instead.
void CSelectDialog::accept() {}

// Runs for each folder shown, not just at OK, so a cancelled dialog still leaves its folder for
// the next one to open in.
void CSelectDialog::OnFolderChange() { onFolderShown(m_state, GetFolderPath().toStdU16String()); }

void CSelectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt places a dialog before its layout gives it its final size, so it is centred again here, kept
    // on the owner's screen.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // A spontaneous show comes from the window system, such as a restore after minimising; the
    // dialog then stays where the user put it.
    if (owner && !event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        if (const QScreen* screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            // QRect's right edge is inclusive, hence the + 1: on an area from 0 to 1919, a frame
            // 600 wide can start at 1320 at most. The outer max wins when the frame is larger than
            // the area, which keeps its left and top edges in view.
            frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
            frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
        }
        move(frame.topLeft());
    }
    currentView()->setFocus();
}

bool CSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_lookIn->lineEdit() && enter) {
        openTyped();  // the dialog's OK is not pressed by it
        return true;
    }
    // Enter, Shift+Enter and Ctrl+Enter alike: on one selected folder it opens; otherwise OK takes
    // the selection, as the dialog's default button.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // The keypad's Enter carries a modifier of its own, which is masked out above. Enter with Alt
    // or Meta is left to the base class.
    if (watched == currentView() && enter && (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) == 0) {
        if (openSelectedFolder()) return true;
        takeSelection();
        return true;
    }
    if (watched == currentView() && key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
        goUp();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CSelectDialog::openTyped() {
    // Relative to the folder shown; ~ is the home folder.
    QString typed = m_lookIn->lineEdit()->text().trimmed();
    // Only a lone "~" or a leading "~/" is replaced; "~name" is treated as a relative path.
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/"))) typed.replace(0, 1, QDir::homePath());
    if (QDir::isRelativePath(typed)) typed = GetFolderPath() + QDir::separator() + typed;
    // Resolves "." and "..": in "/a/b", typing "../c" gives "/a/c". Empty text gives the folder
    // shown, which is then opened again.
    const std::u16string path = QDir::cleanPath(typed).toStdU16String();
    if (openFolder(path)) {
        currentView()->setFocus();
        return;
    }
    // A file's path: its folder opens with the file selected.
    const std::optional<std::u16string> folder = parentFolder(path);
    const std::u16string name = path.substr(path.find_last_of(kNativeSeparator) + 1);
    // openFolder stands last because it changes the history and the view; the tests before it must
    // all have passed.
    if (folder && !name.empty() && QFileInfo::exists(QString::fromStdU16String(path)) && openFolder(*folder)) {
        m_pendingSelection = name;
        // Covers a listing that has already ended. While it is still running this call returns at
        // once, and folderLoaded calls selectPending again.
        selectPending();
        currentView()->setFocus();
        return;
    }
    QApplication::beep();
    updateControls();
}

void CSelectDialog::selectPending() {
    if (m_pendingSelection.empty() || m_model->isLoading()) return;
    // Taken out before the search, so a name that isn't in this folder is forgotten and can't
    // select an entry in a later one.
    const std::u16string name = std::exchange(m_pendingSelection, {});
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->entry(row).name != name) continue;
        QAbstractItemView* view = currentView();
        const QModelIndex index = view->model()->index(row, 0);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(index);
        return;
    }
}

// Used for the Enter key only: the Open button skips this test and picks a selected folder like
// any other entry. With two folders selected the result is false, and Enter picks them both.
bool CSelectDialog::openSelectedFolder() {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.size() != 1 || !m_model->entry(rows.front().row()).isFolder) return false;
    openItem(rows.front());
    // True even if the folder could not be opened, so Enter doesn't pick it instead.
    return true;
}

void CSelectDialog::takeSelection() {
    const QItemSelectionModel* selection = m_list->selectionModel();
    // One pass over the selection's ranges, so a selection of many separate items stays linear.
    std::vector<bool> selected;
    for (const QItemSelectionRange& range : selection->selection()) {
        // A range that leaves out the name column is skipped; rows count as selected through that
        // column alone.
        if (range.parent().isValid() || range.left() > FolderModel::kNameColumn) continue;
        // bottom() is inclusive, hence the + 1. Ranges of rows 2 to 3 and row 7 grow the vector to
        // 4 and then 8 entries, with 2, 3 and 7 true.
        if (selected.size() <= static_cast<size_t>(range.bottom())) selected.resize(range.bottom() + 1);
        std::fill(selected.begin() + range.top(), selected.begin() + range.bottom() + 1, true);
    }
    const PickerItems items{[&] { return static_cast<size_t>(m_model->rowCount()); },
                            [&](size_t i) { return m_model->entry(static_cast<int>(i)).name; },
                            [&](size_t i) { return i < selected.size() && selected[i]; }};
    // The paths are built on m_state.lastFolder, which showFolder keeps equal to the folder whose
    // rows are read here.
    if (acceptPicked(m_state, items)) done(QDialog::Accepted);
}

// Blocks until the dialog ends. The result is a copy, so the state keeps its own list of picks; a
// cancelled dialog returns nothing but has still updated lastFolder.
std::optional<std::vector<std::u16string>> runSelectDialog(QWidget* parent, PickerState& state) {
    CSelectDialog dialog(parent, state);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return state.pickedPaths;
}

}  // namespace quill
