#include "app/qt/quillmark_dlg.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <climits>

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "app/core/shortcuts.h"
#include "app/core/web_address.h"
#include "app/qt/about_dlg.h"
#include "app/qt/dialog_font.h"
#include "app/qt/file_drop.h"
#include "app/qt/main_tool_bar.h"
#include "app/qt/message_box.h"
#include "app/qt/progress_box.h"
#include "app/qt/up_down_control.h"
#include "app/qt/web_links.h"
#include "picker/add_files.h"
#include "picker/select_dialog.h"

// Resources of a static library are registered by hand, from the global namespace.
static void initQuillmarkResources() { Q_INIT_RESOURCE(quillmark); }

namespace quill {
namespace {

QKeySequence keySequence(const Shortcut& shortcut) {
    const Qt::Key key = [&] {
        switch (shortcut.key) {
            case ShortcutKey::O: return Qt::Key_O;
            case ShortcutKey::Delete: return Qt::Key_Delete;
            case ShortcutKey::F5: return Qt::Key_F5;
            case ShortcutKey::Return: return Qt::Key_Return;
            case ShortcutKey::KeypadEnter: return Qt::Key_Enter;  // Qt matches the keypad's key without its modifier
            case ShortcutKey::Z: return Qt::Key_Z;  // a focused edit field takes Ctrl+Z first, as its own undo
            case ShortcutKey::Up: return Qt::Key_Up;
            case ShortcutKey::Down: return Qt::Key_Down;
        }
        return Qt::Key_unknown;
    }();
    Qt::KeyboardModifiers modifiers;
    if (shortcut.control) modifiers |= Qt::ControlModifier;
    if (shortcut.alt) modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, key));
}

// The icon is a PNG of ours, read by Qt's own PNG reader: a reader left to find the format asks every
// image format plugin first, which loads each of them (a few milliseconds of the start).
QIcon programIcon() {
    QImageReader reader(QStringLiteral(":/quillmark/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

QString fromU16(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

// The style the application's style is built on. A theme (qt6ct, say) wraps it in a proxy of its
// own; the tab style below must sit directly on the plain one, or the base style would measure the
// text's place with the theme's unhalved spacing while the tab is sized with the halved one, and
// every caption would come out clipped.
QString plainStyleName() {
    const QStyle* style = QApplication::style();
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) style = proxy->baseStyle();
    return style->name();
}

// Tabs as narrow as their captions allow, so the four fit the template's width side by side.
class CompactTabStyle : public QProxyStyle {
public:
    explicit CompactTabStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(plainStyleName())) {
        setParent(owner);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// The file list: a list of rows, as a list view is. Home and End go to the first and the last row, not
// to the first and the last column of the current one, which would scroll the rows sideways to the
// folder column.
class RowListView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action != MoveHome && action != MoveEnd) return QTableView::moveCursor(action, modifiers);
        const QModelIndex row = QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
        return row.isValid() ? model()->index(row.row(), 0) : row;
    }
};

}  // namespace

QString CQuillmarkDlg::captionOf(ControlId id) { return fromU16(quill::captionOf(id)); }

CQuillmarkDlg::CQuillmarkDlg(QWidget* parent)
    : QDialog(parent), m_model(m_files), m_controller(*this, m_files, m_model) {
    initQuillmarkResources();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(fromU16(kWindowTitle));
    setWindowIcon(programIcon());
    setFont(dialogFont());

    createMenu();
    createControls();
    resize(kMainWindowOuterSize.width, kMainWindowOuterSize.height);
    setMinimumSize(kMainWindowOuterSize.width, kMainWindowOuterSize.height);
    createToolBar();
    connectControls();
    m_controller.initialize(width(), height() - clientTop());
    m_controller.enableFolderWatch();
    control(kNameTemplate)->setFocus();
}

CQuillmarkDlg::~CQuillmarkDlg() {
    // The child widgets outlive the controller and the model (members go before the base class):
    // none of them may call back into either while the base class takes them down.
    for (const auto& [id, widget] : m_controls) widget->disconnect(this);
    m_list->setModel(nullptr);
}

int CQuillmarkDlg::clientTop() const { return m_menuBar->height(); }

void CQuillmarkDlg::createMenu() {
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("129"));
    m_menuBar->setNativeMenuBar(false);
    QMenu* edit = m_menuBar->addMenu(fromU16(kEditMenuTitle));
    edit->setFont(font());
    QMenu* help = m_menuBar->addMenu(fromU16(kHelpMenuTitle));
    help->setFont(font());
    auto addTo = [&](QMenu* menu, int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, [this, id] { m_controller.onCommand(id); });
        m_commands[id] = action;
    };
    // The text after the tab shows in the item's shortcut column; the key itself is bound below with
    // the others.
    addTo(edit, kCommandUndo, fromU16(kEditMenuUndo));
    m_commands[kCommandUndo]->setEnabled(false);
    edit->addSeparator();
    addTo(edit, kCommandResolveOrder, fromU16(kEditMenuResolveOrder));
    m_commands[kCommandResolveOrder]->setCheckable(true);  // its state is the controller's
    auto add = [&](int id, const QString& text) { addTo(help, id, text); };
    add(kCommandHelp, fromU16(kHelpMenuHelp));
    help->addSeparator();
    const std::u16string address = productWebAddress().toStdU16String();
    add(kCommandWebAddress, fromU16(withoutScheme(address)).replace(QLatin1Char('&'), QStringLiteral("&&")));
    help->addSeparator();
    add(kCommandAbout, fromU16(kHelpMenuAbout));
    m_menuBar->setGeometry(0, 0, kMainWindowOuterSize.width, m_menuBar->sizeHint().height());
}

void CQuillmarkDlg::createControls() {
    const DialogBaseUnits units = dialogBaseUnits(font());
    const int top = clientTop();
    QLabel* pendingBuddy = nullptr;
    QWidget* previous = nullptr;
    for (const TemplateControl& entry : kMainTemplate) {
        QWidget* widget = nullptr;
        const QString caption = captionOf(entry.id);
        switch (entry.kind) {
            case ControlKind::Label: {
                auto* label = new QLabel(caption, this);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                pendingBuddy = label;
                widget = label;
                break;
            }
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(this);
                if (pendingBuddy) {
                    pendingBuddy->setBuddy(edit);
                    edit->setAccessibleName(pendingBuddy->text());
                    pendingBuddy = nullptr;
                }
                widget = edit;
                break;
            }
            case ControlKind::UpDown:
                widget = new UpDownControl(this);
                widget->setAccessibleName(fromU16(kUpDownAccessibleName));
                break;
            case ControlKind::RadioButton: {
                // Auto-exclusive, so screen readers hear a radio button; its group (below) keeps each
                // pair apart from the other.
                auto* radio = new QRadioButton(caption, this);
                radio->setAutoExclusive(true);
                radio->setFocusPolicy(Qt::ClickFocus);  // until checked: see followCheckedRadio
                radio->installEventFilter(this);
                widget = radio;
                break;
            }
            case ControlKind::PushButton: {
                auto* button = new QPushButton(caption, this);
                button->setAutoDefault(false);  // Enter in a field must never press a button
                button->installEventFilter(this);
                widget = button;
                break;
            }
            case ControlKind::CheckBox: widget = new QCheckBox(caption, this); break;
            case ControlKind::Tab: {
                m_tab = new QTabWidget(this);
                for (std::u16string_view page : kPageCaptions) m_tab->addTab(new QWidget(m_tab), fromU16(page));
                m_tab->tabBar()->setStyle(new CompactTabStyle(m_tab));
                m_tab->tabBar()->setUsesScrollButtons(false);
                m_tab->setFocusPolicy(Qt::NoFocus);
                m_tab->tabBar()->setFocusPolicy(Qt::ClickFocus);
                widget = m_tab;
                break;
            }
            case ControlKind::List: {
                m_list = new RowListView(this);
                m_list->viewport()->installEventFilter(this);  // its width sets the column widths
                m_list->setModel(&m_model);
                m_selectedRows.follow(m_list->selectionModel());
                followRemovals();
                m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
                m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
                m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
                m_list->setTabKeyNavigation(false);
                m_list->setShowGrid(true);
                m_list->setWordWrap(false);
                m_list->verticalHeader()->hide();
                m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
                m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
                QHeaderView* header = m_list->horizontalHeader();
                header->setMinimumSectionSize(0);
                header->setStretchLastSection(false);
                header->setSectionResizeMode(QHeaderView::Interactive);
                header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                header->setHighlightSections(false);
                header->setSectionsClickable(true);
                header->setSortIndicatorShown(false);  // until the first sort
                // The selection stays visible while the list does not have the focus.
                QPalette palette = m_list->palette();
                for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
                    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
                }
                m_list->setPalette(palette);
                m_list->setAccessibleName(fromU16(kListAccessibleName));
                new FileDropTarget(m_list->viewport(),
                                   [this](const std::vector<std::u16string>& paths) { m_controller.openPaths(paths); });
                widget = m_list;
                break;
            }
        }
        widget->setObjectName(QString::number(entry.id));
        if (!caption.isEmpty()) widget->setAccessibleName(caption);
        widget->setGeometry(toQRect(toPixels(entry.rect, units)).translated(0, top));
        if (entry.kind == ControlKind::UpDown && previous) {
            const auto attached = attachUpDown(fromQRect(previous->geometry()), fromQRect(widget->geometry()));
            previous->setGeometry(toQRect(attached.field));
            widget->setGeometry(toQRect(attached.upDown));
        }
        m_controls[entry.id] = widget;
        previous = widget;
    }
    // The page controls lie above the tab control: the first control of the template on top.
    for (auto entry = kMainTemplate.rbegin(); entry != kMainTemplate.rend(); ++entry) {
        m_controls[entry->id]->raise();
    }
    m_namePosition.addButton(qobject_cast<QAbstractButton*>(control(kNameBefore)), kNameBefore);
    m_namePosition.addButton(qobject_cast<QAbstractButton*>(control(kNameAfter)), kNameAfter);
    m_extPosition.addButton(qobject_cast<QAbstractButton*>(control(kExtBefore)), kExtBefore);
    m_extPosition.addButton(qobject_cast<QAbstractButton*>(control(kExtAfter)), kExtAfter);
    for (QButtonGroup* group : {&m_namePosition, &m_extPosition}) {
        connect(group, &QButtonGroup::buttonToggled, this, [group] { followCheckedRadio(*group); });
    }
    control(kNameIncrement)->installEventFilter(this);
    control(kExtIncrement)->installEventFilter(this);
}

void CQuillmarkDlg::createToolBar() {
    m_toolBar = new MainToolBar(this);
    m_toolBar->setObjectName(QString::number(kToolbar));
    for (const ToolbarButton& button : kToolbarButtons) {
        const int id = button.command;
        QAction* action = m_toolBar->addFace(fromU16(button.caption), fromU16(toolTipOf(id, button.caption)));
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, [this, id] { m_controller.onCommand(id); });
        m_commands[id] = action;
    }
    // The bar's height comes from its buttons, which the style sizes only once it is polished.
    m_toolBar->ensurePolished();
    if (m_toolBar->layout()) m_toolBar->layout()->activate();
    m_toolBar->setGeometry(0, clientTop(), width(), m_toolBar->sizeHint().height());
}

void CQuillmarkDlg::connectControls() {
    for (const auto& [id, widget] : m_controls) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->installEventFilter(this);  // Ctrl+Z after a run: see eventFilter
            connect(edit, &QLineEdit::textChanged, this, [this, id = id] { m_controller.onTextChanged(id); });
        } else if (qobject_cast<QRadioButton*>(widget)) {
            continue;  // by their groups, below
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            connect(button, &QAbstractButton::clicked, this, [this, id = id] { m_controller.onClicked(id); });
        } else if (auto* upDown = qobject_cast<UpDownControl*>(widget)) {
            connect(upDown, &UpDownControl::stepped, this,
                    [this, id = id](int delta) { m_controller.onUpDownStep(id, delta); });
        }
    }
    // Every change of a pair's checked button recomputes, whatever made it (a click, an arrow key,
    // the accessibility Toggle action); a click on the checked button changes nothing and recomputes
    // once all the same.
    for (QButtonGroup* group : {&m_namePosition, &m_extPosition}) {
        connect(group, &QButtonGroup::idPressed, this, [this] { m_checkedSincePress = false; });
        connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
            if (!checked) return;
            m_checkedSincePress = true;
            m_controller.onClicked(id);
        });
        connect(group, &QButtonGroup::idClicked, this, [this](int id) {
            if (!m_checkedSincePress) m_controller.onClicked(id);
            m_checkedSincePress = false;
        });
    }
    connect(m_tab, &QTabWidget::currentChanged, this, [this] { m_controller.onTabChanged(); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_controller.onHeaderClicked(section);
        // The header turns its arrow on every click by itself; the controller's says what is sorted.
        applySortIndicator();
    });
    createListMenu();
    // The tab control takes no Tab stop, so the pages are reached by these keys, as in a property sheet.
    // Shift+Tab arrives as Backtab from a keyboard, as Tab with Shift from some input methods and tools.
    const std::pair<QKeySequence, int> pageKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), +1},
                                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_PageDown), +1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& [keys, delta] : pageKeys) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, delta = delta] { stepPage(delta); });
    }
    bindCommandShortcuts();
}

// The context menu's items are commands like the toolbar's: the move keys press its move items.
void CQuillmarkDlg::createListMenu() {
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    m_listMenu->setFont(font());
    for (const MenuItem& item : kListMenu) {
        if (item.command == 0) {
            m_listMenu->addSeparator();
            continue;
        }
        const int id = item.command;
        QAction* action = m_listMenu->addAction(fromU16(item.caption));
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, [this, id] { m_controller.onCommand(id); });
        m_listActions[id] = action;
        m_commands.emplace(id, action);  // the toolbar keeps delete
    }
    // While it is closed every item is enabled, so its keys work; each command checks for itself.
    connect(m_listMenu, &QMenu::aboutToHide, this, [this] {
        for (const auto& [id, action] : m_listActions) action->setEnabled(true);
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showListMenu(m_list->viewport()->mapToGlobal(pos)); });
    // Shift+F10 and the menu key open it too, as everywhere on the desktop, under the current row.
    for (const QKeySequence& sequence : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* keys = new QShortcut(sequence, m_list);
        keys->setContext(Qt::WidgetShortcut);
        connect(keys, &QShortcut::activated, this, [this] {
            const QModelIndex current = m_list->currentIndex();
            const QRect row = current.isValid() ? m_list->visualRect(current) : QRect();
            showListMenu(m_list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
        });
    }
}

void CQuillmarkDlg::showListMenu(const QPoint& globalPos) {
    if (!m_list->isEnabled()) return;
    for (const auto& [id, action] : m_listActions) action->setEnabled(m_controller.isListCommandEnabled(id));
    m_listMenu->popup(globalPos);
}

void CQuillmarkDlg::setSortIndicator(int column, bool ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    applySortIndicator();
}

void CQuillmarkDlg::applySortIndicator() {
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicatorShown(m_sortColumn >= 0);
    if (m_sortColumn >= 0)
        header->setSortIndicator(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Only selected rows are ever removed, in one step or several. Once they are gone the focus goes to
// the row that took the first one's place, as in the file manager's lists, scrolled into view only
// when out of it; the rows shown stay where they were. A reset that keeps every row (a new order)
// sets its own selection and focus.
void CQuillmarkDlg::followRemovals() {
    const auto before = [this] {
        if (m_firstRemoved >= 0) return;
        m_firstRemoved = m_selectedRows.first();
        m_rowsBeforeRemoval = m_model.rowCount();
    };
    const auto after = [this] {
        if (m_firstRemoved < 0 || !m_selectedRows.empty()) return;
        const int rows = m_model.rowCount();
        if (rows > 0 && rows < m_rowsBeforeRemoval) {
            const QModelIndex focus = m_model.index(std::min(m_firstRemoved, rows - 1), 0);
            m_list->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
            m_list->scrollTo(focus, QAbstractItemView::EnsureVisible);
        }
        m_firstRemoved = -1;
    };
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, before);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, after);
    connect(&m_model, &QAbstractItemModel::modelReset, this, after);
}

void CQuillmarkDlg::setSelectedRows(const Selection& rows, size_t current) {
    QItemSelection selection;
    const int last = m_model.columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t end = i;
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1) ++end;
        selection.select(m_model.index(static_cast<int>(rows[i]), 0), m_model.index(static_cast<int>(rows[end]), last));
        i = end + 1;
    }
    QItemSelectionModel* model = m_list->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = m_model.index(static_cast<int>(current), 0);
    model->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    m_list->scrollTo(focus);
}

// Each key presses its toolbar button, so a disabled button ignores its key as it ignores a click.
void CQuillmarkDlg::bindCommandShortcuts() {
    for (const Shortcut& shortcut : kShortcuts) {
        QAction* action = command(shortcut.command);
        if (!action) continue;
        auto* binding = new QShortcut(keySequence(shortcut), shortcut.listOnly ? static_cast<QWidget*>(m_list) : this);
        binding->setContext(shortcut.listOnly ? Qt::WidgetShortcut : Qt::WindowShortcut);
        connect(binding, &QShortcut::activated, action, &QAction::trigger);
    }
}

void CQuillmarkDlg::stepPage(int delta) {
    if (!m_tab->isEnabled()) return;
    // Changing the index raises currentChanged, which runs the page switch as a click on a tab does.
    m_tab->setCurrentIndex((m_tab->currentIndex() + delta + m_tab->count()) % m_tab->count());
}

void CQuillmarkDlg::followCheckedRadio(const QButtonGroup& group) {
    // Only the checked button of a pair is a Tab stop; the arrow keys reach the other one.
    for (QAbstractButton* button : group.buttons()) {
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool CQuillmarkDlg::moveInRadioPair(QObject* watched, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
    auto* radio = qobject_cast<QRadioButton*>(watched);
    QButtonGroup* group = radio ? radio->group() : nullptr;
    if (!group) return false;
    // Qt's own arrow keys skip a grouped button that is no Tab stop, which the unchecked one is not.
    for (QAbstractButton* other : group->buttons()) {
        if (other == radio || !other->isEnabled() || !other->isVisible()) continue;
        other->setFocus(key == Qt::Key_Up || key == Qt::Key_Left ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        if (!other->isChecked()) other->click();  // checks it and runs the preview, as a click does
        return true;
    }
    return false;
}

QWidget* CQuillmarkDlg::control(ControlId id) const {
    if (id == kToolbar) return m_toolBar;
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QAction* CQuillmarkDlg::command(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

std::u16string CQuillmarkDlg::text(ControlId id) const {
    const auto* edit = qobject_cast<const QLineEdit*>(control(id));
    return edit ? edit->text().toStdU16String() : std::u16string();
}

void CQuillmarkDlg::setText(ControlId id, std::u16string_view text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control(id))) edit->setText(fromU16(text));
}

bool CQuillmarkDlg::isChecked(ControlId id) const {
    const auto* button = qobject_cast<const QAbstractButton*>(control(id));
    return button && button->isChecked();
}

void CQuillmarkDlg::setChecked(ControlId id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) button->setChecked(checked);
}

Rect CQuillmarkDlg::controlRect(ControlId id) const {
    const QWidget* widget = control(id);
    return widget ? fromQRect(widget->geometry().translated(0, -clientTop())) : Rect{};
}

void CQuillmarkDlg::setControlRect(ControlId id, const Rect& rect) {
    if (QWidget* widget = control(id)) widget->setGeometry(toQRect(rect).translated(0, clientTop()));
}

void CQuillmarkDlg::setControlVisible(ControlId id, bool visible) {
    if (QWidget* widget = control(id)) widget->setVisible(visible);
}

void CQuillmarkDlg::setControlEnabled(ControlId id, bool enabled) {
    // A rename run disables kRunDisableOrder front to back and enables it again the same way. Each
    // disabled control pushes the focus on until nothing takes it, and enabling does not bring it
    // back: the run's first step remembers it and its last step gives it back.
    if (!enabled && id == kRunDisableOrder.front()) {
        QWidget* focus = QApplication::focusWidget();
        m_focusBeforeRun = focus && isAncestorOf(focus) ? focus : nullptr;
    }
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
    if (enabled && id == kRunDisableOrder.back() && m_focusBeforeRun) {
        QWidget* focus = m_focusBeforeRun;
        m_focusBeforeRun = nullptr;
        if (focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
    }
}

int CQuillmarkDlg::currentPage() const { return m_tab->currentIndex(); }

void CQuillmarkDlg::setColumnWidths(const std::array<int, 4>& widths) {
    for (int column = 0; column < kColumnCount; ++column) {
        m_list->horizontalHeader()->resizeSection(column, widths[static_cast<size_t>(column)]);
    }
}

int CQuillmarkDlg::listClientWidth() const { return m_list->viewport()->width(); }

Selection CQuillmarkDlg::selectedRows() const { return m_selectedRows.rows(); }

void CQuillmarkDlg::showMessage(std::u16string_view text) { quill::showMessage(this, fromU16(text)); }

void CQuillmarkDlg::setFocus(ControlId id) {
    // As the Tab key gives it, so a field's text is selected and typing replaces it.
    if (QWidget* widget = control(id); widget && widget->isVisible()) widget->setFocus(Qt::TabFocusReason);
}

void CQuillmarkDlg::setCommandEnabled(int id, bool enabled) {
    if (QAction* action = command(id)) action->setEnabled(enabled);
}

void CQuillmarkDlg::setCommandChecked(int id, bool checked) {
    if (QAction* action = command(id)) action->setChecked(checked);
}

void CQuillmarkDlg::showProgress(size_t done, size_t total, bool closing) {
    if (!m_progress) m_progress = new ProgressBox(this, [this] { m_controller.onCancelCommand(); });
    m_progress->update(done, total, closing);
}

// The box had the activation; the window takes it back, so the focus it gets back is the keyboard's.
void CQuillmarkDlg::hideProgress() {
    if (!m_progress || !m_progress->isVisible()) return;
    m_progress->hide();
    activateWindow();
}

void CQuillmarkDlg::postFoldersChanged() {
    QMetaObject::invokeMethod(
        this, [this] { m_controller.onFoldersChanged(); }, Qt::QueuedConnection);
}

// Everything may come in, accessibility requests included: the controller refuses it all but 取消
// and a close request while the command works.
void CQuillmarkDlg::handlePendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CQuillmarkDlg::closeWindow() { close(); }

void CQuillmarkDlg::reject() {
    if (m_controller.onCloseRequest()) QDialog::reject();
}

void CQuillmarkDlg::closeEvent(QCloseEvent* event) {
    if (!m_controller.onCloseRequest()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CQuillmarkDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown) m_controller.onActivated();
    QDialog::changeEvent(event);
}

std::optional<std::vector<std::u16string>> CQuillmarkDlg::pickPaths() { return runSelectDialog(this, m_pickerState); }

void CQuillmarkDlg::showAbout() {
#ifdef Q_OS_WIN
    if (m_inSystemCommand) {
        // No modal loop inside the native callback: the box opens from the event loop instead.
        QMetaObject::invokeMethod(
            this, [this] { showAbout(); }, Qt::QueuedConnection);
        return;
    }
#endif
    CAboutDlg about;
    about.exec();
}

void CQuillmarkDlg::openWebAddress() { openProductWebAddress(); }

void CQuillmarkDlg::requestIdle() {
    if (!m_idle) {
        m_idle = new QTimer(this);
        m_idle->setInterval(0);
        connect(m_idle, &QTimer::timeout, this, [this] {
            if (!m_controller.onIdle()) m_idle->stop();
        });
    }
    if (!m_idle->isActive()) m_idle->start();
}

void CQuillmarkDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_menuBar->setGeometry(0, 0, width(), m_menuBar->height());
    m_controller.onResize(width(), height() - clientTop());
}

void CQuillmarkDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    addSystemMenuItem();
    // The window manager's frame is known only once the window is mapped.
    QTimer::singleShot(0, this, &CQuillmarkDlg::fitOuterSize);
    // A run cut off last time is reported over the window, once it is up.
    QTimer::singleShot(0, this, [this] { m_controller.reportInterruptedRun(); });
}

// The window manager frames the window some time after it is shown, and Qt learns the frame's size
// only then; until it is known (or for about a second, where no window manager frames anything) the
// outer size is tried again.
void CQuillmarkDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (m_shown && !m_outerFitted) fitOuterSize();
}

void CQuillmarkDlg::fitOuterSize() {
    if (m_outerFitted) return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0) {
        constexpr int kTries = 20;
        if (++m_fitTries < kTries) QTimer::singleShot(50, this, &CQuillmarkDlg::fitOuterSize);
        return;
    }
    m_outerFitted = true;
    const QSize inner = QSize(kMainWindowOuterSize.width, kMainWindowOuterSize.height) - frame;
    setMinimumSize(inner);
    resize(inner);
}

bool CQuillmarkDlg::eventFilter(QObject* watched, QEvent* event) {
    // A field claims Ctrl+Z for its own undo before any shortcut sees it; right after a run the key
    // is left to the window's shortcut, the run's undo.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && m_controller.undoKeyUndoesRun()) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Resize && m_list && watched == m_list->viewport()) {
        m_controller.onListClientResized();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys of the keypad, and on some platforms all of them, carry the keypad modifier.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && moveInRadioPair(watched, key->key())) return true;
    const bool up = key->key() == Qt::Key_Up, down = key->key() == Qt::Key_Down;
    if ((up || down) && (watched == control(kNameIncrement) || watched == control(kExtIncrement))) {
        m_controller.onUpDownStep(watched == control(kNameIncrement) ? kNameUpDown : kExtUpDown, up ? +1 : -1);
        return true;
    }
    // A push button with the focus is pressed by Enter, as everywhere on the desktop; Enter elsewhere
    // does nothing, since no button is ever the default.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#ifdef Q_OS_WIN
void CQuillmarkDlg::addSystemMenuItem() {
    const QString text = fromU16(kSystemMenuAbout);
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (!menu || text.isEmpty()) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSystemCommandAbout, reinterpret_cast<const wchar_t*>(text.utf16()));
}

bool CQuillmarkDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND) {
        m_inSystemCommand = true;
        const bool handled = m_controller.onSystemCommand(static_cast<unsigned>(msg->wParam));
        m_inSystemCommand = false;
        if (handled) {
            *result = 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#else
void CQuillmarkDlg::addSystemMenuItem() {}  // no system menu here to add the about item to
#endif

}  // namespace quill
