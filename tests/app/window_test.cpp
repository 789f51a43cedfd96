// The main window as a real widget tree on the offscreen platform: start state, typing, the up-downs,
// the pages, the toolbar commands on real files, the model, resizing and closing. Messages are read
// through the message interceptor, so nothing waits for a person.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QUrl>

#include "actions/run_record.h"
#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "app/qt/about_dlg.h"
#include "app/qt/dialog_font.h"
#include "app/qt/main_tool_bar.h"
#include "app/qt/message_box.h"
#include "app/qt/progress_box.h"
#include "app/qt/quillmark_app.h"
#include "app/qt/quillmark_dlg.h"
#include "app/qt/up_down_control.h"
#include "platform/rename.h"
#include "tests/app/documented_window.h"

namespace quill {
namespace {

// One message taken by the interceptor that SetUp installs. The tests compare the owner pointer
// with the window and do not dereference it, so an entry stays usable after the window it names
// has been replaced.
struct Message {
    QWidget* owner;
    QString caption;
    QString text;
};

// Gives each test its own shown window and records the messages raised in it. The window sits in a
// unique_ptr so that a test can put a second one in its place, as the restart tests do; the
// helpers read dlg at the time of the call, so they work on the new window without more ado.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Installed before the window is built, so a message raised at the window's start is
        // recorded as well. ARunCutOffIsReportedOnceAtTheNextStartAndTakenBack depends on that.
        setMessageInterceptor([this](QWidget* owner, const QString& caption, const QString& text) {
            messages.push_back({owner, caption, text});
        });
        dlg = std::make_unique<CQuillmarkDlg>();
        dlg->show();
        // A failed ASSERT in SetUp makes gtest skip the test body but still run TearDown, so the
        // interceptor is removed either way.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // QApplication::focusWidget() gives null while the application has no active window, so
        // the focus checks need the activation. Running the event loop once delivers events still
        // waiting from the show and the activation.
        dlg->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The order matters: the interceptor captures this fixture, so it stays in place while the
        // window closes and is emptied before the fixture and its messages vector are destroyed.
        dlg.reset();
        setMessageInterceptor({});
    }

    // Names in case-sensitive order, so expected lists are written with capitals first:
    // "REPORT.txt" comes before "other.txt", and "f001" before "x_f000". Folders are left out by
    // QDir::Files.
    static QStringList filesIn(const QTemporaryDir& dir) {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.sort(Qt::CaseSensitive);
        return files;
    }

    // Looks the control up by id and checks its class on the way. A missing control or a wrong
    // class is recorded as a failure with the id and gives null; EXPECT is used because ASSERT
    // works just in functions that return void.
    template <typename T = QWidget>
    T* widget(ControlId id) const {
        T* found = qobject_cast<T*>(dlg->control(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    QLineEdit* edit(ControlId id) const { return widget<QLineEdit>(id); }

    // Joins folder and names with a slash and adds them through the controller, not through the
    // toolbar's command, so no file dialog comes into play. The files need not exist. The shorter
    // overload puts the rows in /nowhere, and a run over them gives 原文件不存在, which some tests count
    // on.
    void addRows(const QString& folder, const QStringList& names) {
        std::vector<std::u16string> paths;
        for (const QString& name : names) paths.push_back((folder + QLatin1Char('/') + name).toStdU16String());
        dlg->controller().appendPaths(paths);
        dlg->controller().pageSwitch();
    }
    void addRows(const QStringList& names) { addRows(QStringLiteral("/nowhere"), names); }

    // Reads the display text from the model and not from the view, so rows scrolled out of sight
    // are included. The list is in the model's current order, which is why the sort and move tests
    // can compare it directly.
    QStringList column(Column c) const {
        QStringList out;
        for (int row = 0; row < dlg->model().rowCount(); ++row) {
            out << dlg->model().index(row, static_cast<int>(c)).data().toString();
        }
        return out;
    }

    // Types text into a field key by key; keyClicks cannot send non-ASCII text.
    static void type(QWidget* target, const QString& text) {
        // Qt::Key_unknown names no editing key, so the field acts on the text the event carries.
        // Every character is a key of its own: 图原文件名 edits the field five times, and the window
        // reacts to each of these changes.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Goes through keys and not through setText(), which would emit no textEdited signal and would
    // drop the field's undo history. The tests that press Ctrl+Z in the field need that history.
    // An empty text leaves the field empty.
    static void replaceText(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        type(field, text);
    }

    // A click with Ctrl toggles a row, so the selection is cleared first and the order of the rows
    // does not matter. A row named twice ends unselected: {4, 2, 7, 2} leaves 4 and 7, which one
    // test uses to deselect by a click.
    void selectRows(std::initializer_list<int> rows) {
        QTableView* list = dlg->listView();
        list->clearSelection();
        for (int row : rows) {
            const QRect cell = list->visualRect(dlg->model().index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }
    // Clicks the tab itself, so the switch takes the way a user's click takes. A failed ASSERT_EQ
    // here leaves this helper, not the test that called it.
    void showPage(int page) {
        QTabBar* bar = dlg->findChild<QTabWidget*>(QStringLiteral("1039"))->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
        ASSERT_EQ(dlg->currentPage(), page);
    }
    // The point is near the left edge because Qt's radio buttons and check boxes take a click just
    // on their indicator and label. The centre of a wide one could miss both.
    void click(ControlId id) {
        QWidget* button = widget(id);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, button->height() / 2));
    }

    std::unique_ptr<CQuillmarkDlg> dlg;
    // In the order they were raised, over the whole test: a run's summary and the summary of its
    // undo are two entries. Tests that count them include those of earlier steps, unless they
    // clear the vector first.
    std::vector<Message> messages;
};

// Compares the fresh window with the tables in documented_window.h: ids, parents, visibility,
// rectangles and keyboard order. The fields and buttons are then checked against their start
// values.
TEST_F(WindowTest, OpensWithPageZeroTheStartValuesAndFocusInTheTemplate) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Quillmark 5.0"));
    // The window's icon is the program's picture, pixel for pixel, however it was read.
    const QImage picture =
        QImage(QStringLiteral(":/quillmark/icon.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(dlg->windowIcon().availableSizes(), QList<QSize>{picture.size()});
    EXPECT_EQ(dlg->windowIcon().pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              picture);
    EXPECT_EQ(dlg->frameGeometry().size(), QSize(763, 503));
    // minimumSize() is measured without the window frame, while 763 by 503 is the outer size. The
    // frame's thickness is worked out here and added before the two are compared.
    const QSize frame = dlg->frameGeometry().size() - dlg->size();
    EXPECT_EQ(dlg->minimumSize() + frame, QSize(763, 503));
    EXPECT_EQ(QApplication::focusWidget(), dlg->control(kNameTemplate));
    EXPECT_EQ(dlg->currentPage(), 0);

    // Keyboard order is the documented template order, and the file-name page keeps its template
    // places (but for the increment field, which the up-down narrows).
    const DialogBaseUnits units = dialogBaseUnits(dlg->font());
    std::vector<int> documentedOrder;
    for (const documented::Control& control : documented::kControls) {
        QWidget* w = dlg->control(control.id);
        ASSERT_NE(w, nullptr) << control.id;
        EXPECT_EQ(w->objectName(), QString::number(control.id));
        EXPECT_EQ(w->parentWidget(), dlg.get()) << control.id;
        // Page -1 in the table marks a control that shows on every page. Page 0 is the file-name
        // page, which is the one open at the start.
        EXPECT_EQ(w->isVisible(), control.page == 0 || control.page == -1) << control.id;
        if (control.page == 0 && control.id != 1034 && control.id != 1036) {
            EXPECT_EQ(dlg->controlRect(control.id), toPixels(control.rect, units)) << control.id;
        }
        documentedOrder.push_back(control.id);
    }
    std::vector<int> focusOrder;
    // The focus chain is a ring, so the walk needs an end: it stops when it has as many ids as the
    // table or when it comes to the window itself. Widgets inside a compound control have another
    // parent and are passed over. A name that is no number reads as 0 and falls outside the range,
    // so it is passed over too.
    for (QWidget* w = dlg->control(1040); focusOrder.size() < documentedOrder.size(); w = w->nextInFocusChain()) {
        if (w == dlg.get()) break;
        if (w->parentWidget() == dlg.get() && w->objectName().toInt() >= 1000 && w->objectName().toInt() < 2000) {
            focusOrder.push_back(w->objectName().toInt());
        }
    }
    EXPECT_EQ(focusOrder, documentedOrder);
    // The words 原文件名 and 原扩展名 in the templates stand for the row's own base name and extension.
    // With these start values and no start number, each new name equals the old one.
    const std::pair<ControlId, const char*> texts[] = {
        {kNameTemplate, "原文件名"}, {kNameStart, ""}, {kNameIncrement, "1"}, {kNameSearch, ""}, {kNameReplacement, ""},
        {kExtTemplate, "原扩展名"},  {kExtStart, ""},  {kExtIncrement, "1"},  {kExtSearch, ""},  {kExtReplacement, ""}};
    for (const auto& [id, text] : texts) EXPECT_EQ(edit(id)->text(), QString::fromUtf8(text)) << id;
    // One comparison covers both directions: the two "before" buttons must be checked, and the
    // other four must not be, the two format choices included.
    for (ControlId id : {kNameBefore, kNameAfter, kExtBefore, kExtAfter, kFormatBaseName, kFormatExtension}) {
        EXPECT_EQ(widget<QAbstractButton>(id)->isChecked(), id == kNameBefore || id == kExtBefore) << id;
    }
    EXPECT_EQ(widget<QLabel>(kNameLabel)->buddy(), dlg->control(kNameTemplate));
}

// Checks the Chinese texts by their exact wording, from the controls to the menus, and with them
// the ids, shortcuts and states of the commands. A changed caption has to be changed in the table
// or here as well.
TEST_F(WindowTest, CaptionsMenuToolbarAndHeaderAreChinese) {
    for (const documented::Control& control : documented::kControls) {
        QWidget* w = dlg->control(control.id);
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (!label && !button) continue;  // edits, up-downs, the tab control and the list have none
        EXPECT_EQ(label ? label->text() : button->text(), QString::fromUtf8(control.caption)) << control.id;
    }
    QTabWidget* tab = widget<QTabWidget>(kTab);
    ASSERT_EQ(tab->count(), 4);
    EXPECT_EQ(tab->tabText(3), QStringLiteral("格式化"));
    // right() is the last pixel column inside the tab, so the strict comparison means that the tab
    // lies wholly within the control and no tab is cut off.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tab->tabBar()->tabRect(i).right() < tab->width()) << i;

    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << dlg->model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("原文件名"), QStringLiteral("新文件名"), QStringLiteral("状态"),
                                    QStringLiteral("路径")}));

    // The bar's actions: the gripper's item first, then the three buttons, no separators.
    QList<QAction*> buttons = dlg->toolBar()->actions();
    ASSERT_EQ(buttons.size(), 4);
    // takeFirst() removes the gripper's action while it is being checked. From here on buttons[0]
    // to buttons[2] are the three commands, in step with faces and names.
    EXPECT_EQ(dlg->toolBar()->widgetForAction(buttons.takeFirst()), dlg->toolBar()->gripper());
    // Each says its key in its tool tip and to a screen reader, and has a face drawn for each scale.
    const char* faces[] = {"添加文件(夹)", "删除文件", "开始处理"};
    const char* names[] = {"添加文件(夹) (Ctrl+O)", "删除文件 (Delete)", "开始处理 (F5)"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // kCommandAddFiles + i needs the three command ids to follow one another in the order of
        // the toolbar. A command put between them would break this check.
        EXPECT_EQ(buttons[i]->objectName(), QString::number(kCommandAddFiles + i));
        EXPECT_EQ(buttons[i]->icon().availableSizes().value(0), QSize(75, 25));
        EXPECT_EQ(buttons[i]->toolTip(), QString::fromUtf8(names[i]));
        QWidget* button = dlg->toolBar()->widgetForAction(buttons[i]);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(names[i]));
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        // The icon must give a face drawn for the scale, not a stretched one, so it is compared
        // pixel by pixel with a new drawing. At 1.5 the size is 112.5 by 37.5, which QSize rounds
        // to 113 by 38. The format is converted first because QImage compares images of different
        // formats as unequal.
        for (const qreal scale : {1.0, 1.5, 2.0, 3.0}) {
            const QPixmap shown = buttons[i]->icon().pixmap(QSize(75, 25), scale);
            EXPECT_EQ(shown.size(), QSize(75, 25) * scale) << scale;
            const QImage drawn =
                MainToolBar::face(QString::fromUtf8(faces[i]), dlg->toolBar()->font(), dlg->toolBar()->palette(), scale)
                    .toImage();
            EXPECT_EQ(shown.toImage().convertToFormat(drawn.format()), drawn) << "a face drawn at " << scale;
        }
    }

    // The edit menu, before the help menu, holds the undo of the last run (disabled until a run) and
    // the check item of the run's order (unchecked).
    ASSERT_EQ(dlg->menuBar()->actions().size(), 2);
    EXPECT_EQ(dlg->menuBar()->actions()[0]->text(), QStringLiteral("编辑(&E)"));
    // This local list hides the fixture's edit() helper for the rest of the test, so fields can no
    // longer be reached by that name below.
    const QList<QAction*> edit = dlg->menuBar()->actions()[0]->menu()->actions();
    ASSERT_EQ(edit.size(), 3);
    // The part of an action's text after the tab character is shown in the menu's shortcut column.
    // The whole string is compared, so the shortcut's wording is checked along with the caption.
    EXPECT_EQ(edit[0]->text(), QStringLiteral("撤销上次处理(&Z)\tCtrl+Z"));
    EXPECT_EQ(edit[0]->objectName(), QStringLiteral("32777"));
    EXPECT_FALSE(edit[0]->isEnabled());
    EXPECT_TRUE(edit[1]->isSeparator());
    EXPECT_EQ(edit[2]->text(), QStringLiteral("自动调整处理顺序(&O)"));
    EXPECT_EQ(edit[2]->objectName(), QStringLiteral("32778"));
    EXPECT_TRUE(edit[2]->isCheckable());
    EXPECT_FALSE(edit[2]->isChecked());
    QMenu* help = dlg->menuBar()->actions()[1]->menu();
    EXPECT_EQ(dlg->menuBar()->actions()[1]->text(), QStringLiteral("帮助(&H)"));
    QStringList entries;
    // Separators become "-", so one comparison checks the entries, their order and the places of
    // the separators.
    for (QAction* a : help->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("使用帮助..."), QStringLiteral("-"), QStringLiteral("www.quillmark.example"),
                           QStringLiteral("-"), QStringLiteral("关于Quillmark...")}));

    // The font covers the captions: its family is one that holds Chinese glyphs.
    const QFontInfo font(dlg->font());
    EXPECT_TRUE(QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::SimplifiedChinese))
        << font.family().toStdString();
    EXPECT_EQ(font.pointSize(), 9);
}

// Judges the toolbar by its pixels, not just by its geometry: a button could have the right
// rectangle and still show a face that is cut off.
TEST_F(WindowTest, ToolbarShowsEveryWholeFaceSideBySideRightOfTheGripper) {
    MainToolBar* bar = dlg->toolBar();
    EXPECT_EQ(bar->pos(), QPoint(0, dlg->clientTop()));
    EXPECT_EQ(bar->height(), bar->sizeHint().height());
    const QRect gripper = bar->gripper()->geometry();
    EXPECT_TRUE(bar->rect().contains(gripper));
    EXPECT_GT(gripper.width(), 2);

    // What the bar shows: each face's grey ground must appear whole, inside its own button.
    const QImage shown = bar->grab().toImage();
    // Ties image pixels to widget coordinates one to one. At a device pixel ratio of 2 the picture
    // would be twice as large, and the scans below would read the wrong places.
    ASSERT_EQ(shown.size(), bar->size());
    const QRgb ground = qRgb(192, 192, 192);
    const QRgb border = bar->palette().color(QPalette::Mid).rgb();
    int previousRight = gripper.right();
    for (int id : {kCommandAddFiles, kCommandDelete, kCommandRename}) {
        const QRect button = bar->widgetForAction(dlg->command(id))->geometry();
        EXPECT_TRUE(bar->rect().adjusted(0, 0, 0, -1).contains(button)) << id;  // above the border
        EXPECT_GT(button.left(), previousRight) << id;
        // A gap of 0 to 8 pixels is accepted. With the last right edge at 83, the button may start
        // at 84, which touches it, and at 92 at the latest.
        EXPECT_LE(button.left(), previousRight + 1 + 8) << id;  // side by side
        previousRight = button.right();
        QRect face;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = button.left(); x <= button.right(); ++x) {
                // Grows a rectangle around the pixels in the ground colour; the empty rectangle it
                // starts from takes the first pixel's place. A clipped face gives a rectangle
                // smaller than kFaceSize, and the same grey elsewhere in the button's columns
                // would make it larger, so the comparison of sizes catches both.
                if (shown.pixel(x, y) == ground) face |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_EQ(face.size(), MainToolBar::kFaceSize) << id;
        EXPECT_TRUE(button.contains(face)) << id;
        EXPECT_EQ(shown.pixel(button.center().x(), shown.height() - 1), border) << id;
    }
}

// Fills the fields one after another without resetting them, so the expected names of a step hold
// just after the steps before it. The order of the entries in the two tables is part of the test.
TEST_F(WindowTest, TypingInEachInputRecomputesTheColumnOnce) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QSignalSpy changes(&dlg->model(), &QAbstractItemModel::dataChanged);
    struct Step {
        ControlId id;
        const char* text;
        QStringList names;
    };
    // The start 01 keeps its two digits, so the rows get 01 and 02, and with increment 5 they get
    // 01 and 06. Searching for 图 with an empty replacement removes it, and the replacement 文 then
    // stands in its place: 01图a, 01a, 01文a.
    const Step name[] = {
        {kNameTemplate, "图原文件名", {QStringLiteral("图a.txt"), QStringLiteral("图b.txt")}},
        {kNameStart, "01", {QStringLiteral("01图a.txt"), QStringLiteral("02图b.txt")}},
        {kNameIncrement, "5", {QStringLiteral("01图a.txt"), QStringLiteral("06图b.txt")}},
        {kNameSearch, "图", {QStringLiteral("01a.txt"), QStringLiteral("06b.txt")}},
        {kNameReplacement, "文", {QStringLiteral("01文a.txt"), QStringLiteral("06文b.txt")}},
    };
    for (const Step& step : name) {
        replaceText(edit(step.id), QString::fromUtf8(step.text));
        EXPECT_EQ(column(Column::NewName), step.names) << step.id;
    }
    // The last key: exactly one notification, for the whole new-name column.
    changes.clear();
    type(edit(kNameReplacement), QStringLiteral("x"));
    ASSERT_EQ(changes.size(), 1);
    // Column 1 is the new name and the list has rows 0 and 1, so the range runs from cell (0, 1)
    // to cell (1, 1). One signal for each row would fail the size check above.
    EXPECT_EQ(changes[0][0].toModelIndex(), dlg->model().index(0, 1));
    EXPECT_EQ(changes[0][1].toModelIndex(), dlg->model().index(1, 1));
    // With the "after" button checked the number goes behind the base name but stays before the
    // dot: 01文xa.txt becomes 文xa01.txt.
    QTest::mouseClick(widget(kNameAfter), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(column(Column::NewName), (QStringList{QStringLiteral("文xa01.txt"), QStringLiteral("文xb06.txt")}));

    showPage(1);
    // The names start from the rows' own again, though the fields of the file-name page are still
    // filled: the open page decides which fields count. Start 1 with increment -1 gives 1 and 0.
    // The search takes in every match, so both letters t of 1txt go and leave 1x, and the
    // replacement makes it 1旧x旧.
    const Step ext[] = {
        {kExtTemplate, "原扩展名", {QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
        {kExtStart, "1", {QStringLiteral("a.1txt"), QStringLiteral("b.2txt")}},
        {kExtIncrement, "-1", {QStringLiteral("a.1txt"), QStringLiteral("b.0txt")}},
        {kExtSearch, "t", {QStringLiteral("a.1x"), QStringLiteral("b.0x")}},
        {kExtReplacement, "旧", {QStringLiteral("a.1旧x旧"), QStringLiteral("b.0旧x旧")}},
    };
    for (const Step& step : ext) {
        replaceText(edit(step.id), QString::fromUtf8(step.text));
        EXPECT_EQ(column(Column::NewName), step.names) << step.id;
    }
}

TEST_F(WindowTest, UpDownArrowsAndArrowKeysStepTheIncrement) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kNameStart), QStringLiteral("1"));
    auto* upDown = widget<UpDownControl>(kNameUpDown);
    // Two pixels from the top is in the upper arrow, and two pixels from the bottom, further down,
    // in the lower one. The increment goes from 1 to 2, so the second row's number becomes 1 + 2 =
    // 3, and the lower arrow takes the increment back to 1.
    QTest::mouseClick(upDown, Qt::LeftButton, Qt::NoModifier, QPoint(upDown->width() / 2, 2));
    EXPECT_EQ(edit(kNameIncrement)->text(), QStringLiteral("2"));
    EXPECT_EQ(column(Column::NewName), (QStringList{QStringLiteral("1a.txt"), QStringLiteral("3b.txt")}));
    QTest::mouseClick(upDown, Qt::LeftButton, Qt::NoModifier, QPoint(upDown->width() / 2, upDown->height() - 2));
    EXPECT_EQ(edit(kNameIncrement)->text(), QStringLiteral("1"));

    // The field narrows so that the up-down sits inside its right end.
    EXPECT_EQ(edit(kNameIncrement)->geometry().right() + 1, upDown->geometry().left());
    EXPECT_EQ(edit(kNameIncrement)->geometry().top(), upDown->geometry().top());
    EXPECT_EQ(edit(kNameIncrement)->height(), upDown->height());

    edit(kNameIncrement)->setFocus();
    // The value is set directly to stand just below a thousand, where a grouped number such as
    // 1,000 would show itself. After two steps the increment is 1001, and the second row gets 1 +
    // 1001 = 1002, which proves that the text was read back as a number.
    edit(kNameIncrement)->setText(QStringLiteral("999"));
    QTest::keyClick(edit(kNameIncrement), Qt::Key_Up);
    EXPECT_EQ(edit(kNameIncrement)->text(), QStringLiteral("1000"));  // no grouping: it reads back as 1000
    QTest::keyClick(edit(kNameIncrement), Qt::Key_Up);
    EXPECT_EQ(edit(kNameIncrement)->text(), QStringLiteral("1001"));
    EXPECT_EQ(column(Column::NewName), (QStringList{QStringLiteral("1a.txt"), QStringLiteral("1002b.txt")}));

    showPage(1);
    replaceText(edit(kExtStart), QStringLiteral("1"));
    auto* extUpDown = widget<UpDownControl>(kExtUpDown);
    QTest::mouseClick(extUpDown, Qt::LeftButton, Qt::NoModifier, QPoint(extUpDown->width() / 2, 2));
    EXPECT_EQ(edit(kExtIncrement)->text(), QStringLiteral("2"));
    EXPECT_EQ(column(Column::NewName), (QStringList{QStringLiteral("a.1txt"), QStringLiteral("b.3txt")}));
}

// The fields keep their texts while other pages are open. Leaving the file-name page sets the new
// names back to the rows' own, and coming back brings the numbered ones again.
TEST_F(WindowTest, PageSwitchesShowOnePageAndResetOrRecompute) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kNameStart), QStringLiteral("1"));
    const QStringList numbered{QStringLiteral("1a.txt"), QStringLiteral("2b.txt")};
    const QStringList own{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    ASSERT_EQ(column(Column::NewName), numbered);

    // The test starts on page 0 and no page follows itself here, so each visit is a real switch.
    // Page 1 shows the rows' own names because its fields still have their start values; pages 2
    // and 3 have no fields that form a name.
    const std::pair<int, QStringList> visits[] = {{2, own}, {0, numbered}, {3, own}, {1, own}, {0, numbered}};
    for (const auto& [page, names] : visits) {
        showPage(page);
        for (const documented::Control& control : documented::kControls) {
            const bool shown = control.page == page || control.page == -1;
            EXPECT_EQ(dlg->control(control.id)->isVisible(), shown) << "page " << page << " control " << control.id;
        }
        EXPECT_EQ(column(Column::NewName), names) << page;
    }
    // Every page stands where the file-name page stands.
    for (size_t row = 0; row < documented::kPages[0].size(); ++row) {
        // Pairs the controls of the first two pages by their place in the table, so both lists
        // must name matching controls in the same order.
        EXPECT_EQ(dlg->control(documented::kPages[1][row])->geometry(),
                  dlg->control(documented::kPages[0][row])->geometry());
    }
    const Rect label = dlg->controlRect(kNameLabel);
    EXPECT_EQ(dlg->controlRect(kSetReadOnly).topLeft(), label.topLeft());
    EXPECT_EQ(dlg->controlRect(kFormatBaseName).topLeft(), label.topLeft());
    // The attribute buttons form a column that starts at the label's corner, with cells of the
    // first button's size. The last rectangle of that column must be where the last button stands.
    EXPECT_EQ(dlg->controlRect(kClearArchive),
              attributeColumn(label.topLeft(), dlg->controlRect(kSetReadOnly).size()).back());
}

TEST_F(WindowTest, ControlTabAndControlPageKeysStepThroughThePagesAndRecompute) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kNameStart), QStringLiteral("1"));
    // The extension page is hidden at this point. The key events go straight to the widget, so the
    // field can be filled without opening its page, and the names it gives appear with the first
    // step below.
    replaceText(edit(kExtStart), QStringLiteral("7"));
    const QStringList numbered{QStringLiteral("1a.txt"), QStringLiteral("2b.txt")};
    const QStringList extNumbered{QStringLiteral("a.7txt"), QStringLiteral("b.8txt")};
    const QStringList own{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    edit(kNameTemplate)->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
        QStringList names;
    };
    // The steps build on each other and go through pages 1, 2, 3, 0, 3, 2, 1, 0, so both ends of
    // the ring are crossed by Tab. Backwards the test sends Backtab as well as Tab with Shift,
    // since the key can arrive in either form.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1, extNumbered},
        {Qt::Key_PageDown, Qt::ControlModifier, 2, own},
        {Qt::Key_Tab, Qt::ControlModifier, 3, own},
        {Qt::Key_Tab, Qt::ControlModifier, 0, numbered},  // round to the first page
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3, own},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 2, own},
        {Qt::Key_PageUp, Qt::ControlModifier, 1, extNumbered},
        {Qt::Key_PageUp, Qt::ControlModifier, 0, numbered},
    };
    // After a switch the page's first input has the focus, so typing and Ctrl+A stay out of the list.
    const ControlId firstInputs[] = {kNameTemplate, kExtTemplate, kSetReadOnly, kFormatBaseName};
    // The walk starts in the list, so the first key has to work there too, and not just from an
    // input of the page.
    dlg->listView()->setFocus();
    for (const Step& step : steps) {
        // The key goes to the widget that has the focus at that moment, as a keyboard would send
        // it. Without one, the window itself takes it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
        QTest::keyClick(target, step.key, step.modifiers);
        // An ASSERT, because the page is used as an index below and the later steps count from it.
        // One wrong page would make all the following failures meaningless.
        ASSERT_EQ(dlg->currentPage(), step.page) << step.key;
        EXPECT_EQ(QApplication::focusWidget(), dlg->control(firstInputs[step.page])) << step.page;
        for (const documented::Control& control : documented::kControls) {
            EXPECT_EQ(dlg->control(control.id)->isVisible(), control.page == step.page || control.page == -1)
                << "page " << step.page << " control " << control.id;
        }
        EXPECT_EQ(column(Column::NewName), step.names) << step.page;
    }
    // A click on a tab as well; the field's text is selected, as Tab selects it.
    dlg->listView()->setFocus();
    showPage(1);
    EXPECT_EQ(QApplication::focusWidget(), edit(kExtTemplate));
    EXPECT_EQ(edit(kExtTemplate)->selectedText(), edit(kExtTemplate)->text());
}

// Two radio buttons act as one Tab stop, the checked one, and the arrow keys move both the focus
// and the check. The same steps run for the pairs on the first two pages.
TEST_F(WindowTest, TabReachesTheCheckedRadioButtonAndArrowsCheckTheOther) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kExtStart), QStringLiteral("1"));
    replaceText(edit(kNameStart), QStringLiteral("1"));
    struct Pair {
        int page;
        ControlId increment, before, after, search;
        QStringList beforeNames, afterNames;
    };
    // Both start fields hold 1, so the rows are numbered 1 and 2. The names show which button
    // counts: 1a.txt against a1.txt for the base name, and a.1txt against a.txt1 for the
    // extension.
    const Pair pairs[] = {
        {0,
         kNameIncrement,
         kNameBefore,
         kNameAfter,
         kNameSearch,
         {QStringLiteral("1a.txt"), QStringLiteral("2b.txt")},
         {QStringLiteral("a1.txt"), QStringLiteral("b2.txt")}},
        {1,
         kExtIncrement,
         kExtBefore,
         kExtAfter,
         kExtSearch,
         {QStringLiteral("a.1txt"), QStringLiteral("b.2txt")},
         {QStringLiteral("a.txt1"), QStringLiteral("b.txt2")}},
    };
    // Puts the focus on a widget, presses Tab there and returns where the focus went. With Shift
    // the key sent is Backtab, the form in which Qt passes Shift+Tab on.
    const auto tabFrom = [](QWidget* from, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        from->setFocus();
        QTest::keyClick(from, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    };
    for (const Pair& pair : pairs) {
        showPage(pair.page);
        ASSERT_EQ(column(Column::NewName), pair.beforeNames) << pair.page;
        QWidget* before = dlg->control(pair.before);
        QWidget* after = dlg->control(pair.after);
        // Tab goes from the increment to the checked button and on past the other one.
        EXPECT_EQ(tabFrom(edit(pair.increment)), before) << pair.page;
        EXPECT_EQ(tabFrom(before), dlg->control(pair.search)) << pair.page;
        EXPECT_EQ(tabFrom(dlg->control(pair.search), Qt::ShiftModifier), before) << pair.page;

        QTest::keyClick(before, Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), after) << pair.page;
        EXPECT_TRUE(widget<QAbstractButton>(pair.after)->isChecked()) << pair.page;
        EXPECT_FALSE(widget<QAbstractButton>(pair.before)->isChecked()) << pair.page;
        EXPECT_EQ(column(Column::NewName), pair.afterNames) << pair.page;
        // Now the other button is the pair's Tab stop.
        EXPECT_EQ(tabFrom(edit(pair.increment)), after) << pair.page;
        EXPECT_EQ(tabFrom(after), dlg->control(pair.search)) << pair.page;

        QTest::keyClick(after, Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), before) << pair.page;
        EXPECT_TRUE(widget<QAbstractButton>(pair.before)->isChecked()) << pair.page;
        EXPECT_EQ(column(Column::NewName), pair.beforeNames) << pair.page;
    }
    // The other pair was not touched by the first pair's keys.
    EXPECT_TRUE(widget<QAbstractButton>(kNameBefore)->isChecked());
}

// First the delete without a selection, which gives a message and leaves the five rows alone, then
// two deletes that check which rows go and where the current row ends up.
TEST_F(WindowTest, DeleteRemovesExactlyTheSelectedRows) {
    addRows({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    dlg->command(kCommandDelete)->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("请先选中要删除的文件!"));
    EXPECT_EQ(messages[0].owner, dlg.get());
    EXPECT_EQ(messages[0].caption, programName());
    EXPECT_EQ(dlg->model().rowCount(), 5);

    // Clicked from the bottom up, so the order of the clicks must not matter. Of the rows 0 to 4,
    // the rows 1 and 3 go, and 2 moves up to index 1, which becomes the current row.
    selectRows({3, 1});
    dlg->command(kCommandDelete)->trigger();
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4")}));
    EXPECT_TRUE(dlg->selectedRows().empty());
    EXPECT_EQ(messages.size(), 1u);
    // The focus goes to the row that took the first removed row's place, or the last row where none did.
    EXPECT_EQ(dlg->listView()->currentIndex().row(), 1);
    // Index 2 is the last of the three rows. After it goes no row takes its place, so the current
    // index falls back to 1. It is the current row without being selected.
    selectRows({2});
    dlg->command(kCommandDelete)->trigger();
    EXPECT_EQ(dlg->listView()->currentIndex().row(), 1);
    EXPECT_TRUE(dlg->listView()->selectionModel()->selectedIndexes().isEmpty());
}

// A new order is not a delete: the view stays where it was when the selected row lands in it.
TEST_F(WindowTest, ASortThatBringsTheSelectedRowIntoViewDoesNotScroll) {
    QStringList names;
    for (int i = 0; i < 200; ++i) names << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    addRows(names);
    QTableView* list = dlg->listView();
    // Selects through the selection model and not by a click: select() does not move the current
    // index, and row 190 lies far below the visible part.
    list->selectionModel()->select(dlg->model().index(190, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int name = static_cast<int>(Column::OriginalName);
    dlg->controller().onHeaderClicked(name);  // already in this order
    list->scrollToTop();                      // the selected row out of view
    dlg->controller().onHeaderClicked(name);  // reversed: f190 comes ninth
    // With 200 rows, the one at index 190 lands at 199 - 190 = 9 when the order is reversed. The
    // current index must follow it there, and row 0 must still be at the top of the view.
    EXPECT_EQ(dlg->selectedRows(), (Selection{9}));
    EXPECT_EQ(list->currentIndex().row(), 9);
    EXPECT_EQ(list->rowAt(0), 0);
}

TEST_F(WindowTest, HeaderClicksSortWithTheIndicatorAndASecondClickReverses) {
    addRows(
        {QStringLiteral("IMG_10.jpg"), QStringLiteral("b.txt"), QStringLiteral("IMG_2.jpg"), QStringLiteral("a.txt")});
    replaceText(edit(kNameStart), QStringLiteral("1"));
    replaceText(edit(kNameTemplate), QStringLiteral("f"));
    selectRows({1});  // b.txt
    QHeaderView* header = dlg->listView()->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Clicks ten pixels into a section, or in its middle when it is narrower than twenty. The path
    // column is two pixels wide, so its click falls one pixel in, where a fixed offset would hit
    // beside it.
    auto clickHeader = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + std::min(header->sectionSize(section) / 2, 10),
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // The order ignores case, so b.txt comes before IMG, and compares runs of digits as numbers,
    // so IMG_2 comes before IMG_10. Plain character order would give a different list on both
    // counts.
    const QStringList ascending = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("IMG_2.jpg"),
                                   QStringLiteral("IMG_10.jpg")};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    clickHeader(static_cast<int>(Column::OriginalName));
    EXPECT_EQ(column(Column::OriginalName), ascending);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The selection belongs to the file and not to the row number. b.txt is second of four in the
    // ascending order, index 1, and third in the reversed one, index 2.
    EXPECT_EQ(dlg->selectedRows(), (Selection{1}));
    // The numbers follow the rows.
    EXPECT_EQ(column(Column::NewName), (QStringList{QStringLiteral("1f.txt"), QStringLiteral("2f.txt"),
                                                    QStringLiteral("3f.jpg"), QStringLiteral("4f.jpg")}));

    clickHeader(static_cast<int>(Column::OriginalName));
    EXPECT_EQ(column(Column::OriginalName), descending);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(dlg->selectedRows(), (Selection{2}));

    // The path column is two pixels wide and does not sort; the arrow stays where the order is.
    clickHeader(static_cast<int>(Column::Folder));
    EXPECT_EQ(column(Column::OriginalName), descending);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another column starts with ascending order again, although the last sort was descending.
    // Just a second click on the same column reverses.
    clickHeader(static_cast<int>(Column::NewName));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(WindowTest, ContextMenuAndAltArrowsOrderAndMoveTheSelectedRows) {
    addRows({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")});
    QTableView* list = dlg->listView();
    QMenu* menu = dlg->listMenu();
    list->setFocus();
    list->clearSelection();

    // Shift+F10 opens the menu; with nothing selected the moves and delete cannot be chosen.
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QStringList texts;
    for (QAction* action : menu->actions()) {
        // An action's text can carry its shortcut behind a tab character. The part before it is
        // kept, so the list compares captions alone.
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("按名称排序"), QStringLiteral("按修改日期排序"), QStringLiteral("按大小排序"),
                           QStringLiteral("按类型排序"), QStringLiteral("按路径排序"), QStringLiteral("反向"),
                           QStringLiteral("上移"), QStringLiteral("下移"), QStringLiteral("删除")}));
    // The menu's actions have their command id as object name. Looking them up by id keeps the
    // test apart from the order of the entries.
    auto item = [&](int id) { return menu->findChild<QAction*>(QString::number(id)); };
    EXPECT_FALSE(item(kCommandMoveUp)->isEnabled());
    EXPECT_FALSE(item(kCommandDelete)->isEnabled());
    EXPECT_TRUE(item(kCommandSortByName)->isEnabled());
    // trigger() runs the command without a click in the menu, so the menu stays open and has to be
    // hidden by hand before the list is used again.
    item(kCommandSortByName)->trigger();
    menu->hide();
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(list->horizontalHeader()->sortIndicatorSection(), 0);

    // A right click on a row opens it too.
    selectRows({2, 3});
    const QPoint onRow = list->visualRect(dlg->model().index(2, 0)).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onRow, list->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(list->viewport(), &rightClick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(item(kCommandMoveUp)->isEnabled());
    item(kCommandMoveUp)->trigger();
    menu->hide();
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{1, 2}));
    EXPECT_FALSE(list->horizontalHeader()->isSortIndicatorShown());

    // Alt+Up and Alt+Down move the selection as a block, and it stays selected.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{0, 1}));
    // The block c, d is already at the top, so this key must change nothing. The two steps down
    // that follow then give a, c, d, b and a, b, c, d; had the key above wrapped round, the last
    // list would differ.
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);  // at the top: nothing moves
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(dlg->selectedRows(), (Selection{2, 3}));
    EXPECT_EQ(list->currentIndex().row(), 3);

    // The menu key, through the window system as a keyboard gives it.
    QTest::keyClick(dlg->windowHandle(), Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    menu->hide();

    // Delete from the menu removes the selected rows, as the toolbar's button does.
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    item(kCommandDelete)->trigger();
    menu->hide();
    EXPECT_EQ(column(Column::OriginalName), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(WindowTest, RenameRunRenamesRealFilesWithEveryControlDisabledMeanwhile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files give the three outcomes in one run: a and b can be renamed, taken.txt has its
    // target x_taken.txt on disk already, and gone.txt is listed below but not created.
    for (const char* name : {"a.txt", "b.txt", "taken.txt", "x_taken.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    addRows(dir.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("gone.txt"),
                         QStringLiteral("taken.txt")});
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));

    std::vector<ControlId> enabledDuringRun;
    // The run calls this function for the rows it renames, which makes it a window into the middle
    // of the run: it notes the controls that are still enabled, then does the real rename so that
    // the files and states come out as usual.
    dlg->controller().setRenameFunction([&](auto, auto folder, auto oldName, auto newName) {
        for (ControlId id : documented::kRunDisableOrder) {
            if (dlg->control(id)->isEnabled()) enabledDuringRun.push_back(id);
        }
        return platform::renameNoReplace(folder, oldName, newName);
    });
    dlg->command(kCommandRename)->trigger();

    EXPECT_TRUE(enabledDuringRun.empty());
    for (ControlId id : documented::kRunDisableOrder) EXPECT_TRUE(dlg->control(id)->isEnabled()) << id;
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("taken.txt"), QStringLiteral("x_a.txt"),
                                         QStringLiteral("x_b.txt"), QStringLiteral("x_taken.txt")}));
    // A renamed row takes its new name as its original one, ready for the next run. The two rows
    // that failed keep theirs.
    EXPECT_EQ(column(Column::OriginalName), (QStringList{QStringLiteral("x_a.txt"), QStringLiteral("x_b.txt"),
                                                         QStringLiteral("gone.txt"), QStringLiteral("taken.txt")}));
    EXPECT_EQ(column(Column::Status), (QStringList{QStringLiteral("已处理"), QStringLiteral("已处理"),
                                                   QStringLiteral("原文件不存在"), QStringLiteral("新文件已存在")}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("总共:4个文件\n已处理:2个文件\n错误:2个文件\n"));
    EXPECT_EQ(messages[0].owner, dlg.get());
}

// Files in a folder of the test's own, listed as rows in the order given.
class WindowWithFiles : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    // WriteOnly empties a file that is there already, so the same call creates a file or replaces
    // its content. The tests give files their own name as content to see later which file went
    // where.
    void write(const QString& name, const QByteArray& content = {}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The text "(none)" stands for a file that cannot be opened, so a missing file is not taken
    // for an empty one.
    QByteArray read(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    // The new-name cells' marks: the predicted status text, or "" for a row the run would rename.
    QStringList marks(int role = Qt::ToolTipRole) const {
        QStringList out;
        for (int row = 0; row < dlg->model().rowCount(); ++row) {
            out << dlg->model().index(row, static_cast<int>(Column::NewName)).data(role).toString();
        }
        return out;
    }
    // Fetched from the window at each call, so it stays right when a test has put a new window in
    // place.
    QAction* undo() const { return dlg->command(kCommandUndo); }

    // Deleted with its contents when the fixture is destroyed. gtest does that after TearDown, so
    // the window has gone by then.
    QTemporaryDir dir;
};

TEST_F(WindowWithFiles, RowsPredictedToFailAreMarkedAfterEveryRecomputation) {
    for (const char* name : {"a.txt", "b.txt", "taken.txt", "x_taken.txt"}) write(QString::fromUtf8(name));
    addRows(dir.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("gone.txt"),
                         QStringLiteral("taken.txt")});
    // Attached before the typing, so the signals that bring the marks are caught. The spy is read
    // further down to see that the view is told of them.
    QSignalSpy marked(&dlg->model(), &QAbstractItemModel::dataChanged);
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    const QStringList expected{QString(), QString(), QStringLiteral("原文件不存在"), QStringLiteral("新文件已存在")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return marks() == expected; }, 10000)) << marks().join(u',').toStdString();
    EXPECT_EQ(marks(Qt::AccessibleDescriptionRole), expected);
    const QModelIndex failing = dlg->model().index(3, static_cast<int>(Column::NewName));
    EXPECT_EQ(failing.data(Qt::ForegroundRole).value<QBrush>().color(), FileListModel::failureColour());
    // A row without a mark gives no colour at all, so the view draws it in the palette's text
    // colour.
    EXPECT_FALSE(dlg->model().index(0, static_cast<int>(Column::NewName)).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(column(Column::Status), QStringList(4, QStringLiteral("未处理")))
        << "the status column waits for the run";
    bool markSignal = false;
    for (const QList<QVariant>& args : marked) {
        // The third argument of dataChanged lists the roles that changed. At least one signal must
        // name the tool tip, since the marks arrive after the signal for the names.
        markSignal = markSignal || args[2].value<QList<int>>().contains(Qt::ToolTipRole);
    }
    EXPECT_TRUE(markSignal);

    // A swap fails both ways; on the extension page the names go back and the marks with them.
    replaceText(edit(kNameTemplate), QStringLiteral("y_原文件名"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks() == QStringList{{}, {}, QStringLiteral("原文件不存在"), {}};
        },
        10000));
    showPage(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks() == QStringList{{}, {}, QStringLiteral("原文件不存在"), {}};
        },
        10000));

    // The colour reads on light and dark bases alike.
    const QPalette original = QApplication::palette();
    for (const QColor base : {QColor(Qt::white), QColor(0x20, 0x20, 0x20)}) {
        QPalette palette = original;
        palette.setColor(QPalette::Base, base);
        QApplication::setPalette(palette);
        // White has lightness 255 and the dark base 32. A distance above 90 from both means a
        // value below 165 on the light base and above 122 on the dark one. The colour is asked for
        // again after each change of the palette.
        const int contrast = std::abs(FileListModel::failureColour().lightness() - base.lightness());
        EXPECT_GT(contrast, 90) << base.name().toStdString();
    }
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setPalette(original);
}

// Shifting f1 f2 f3 to f2 f3 f4: in list order the first two fail and their tips name the edit menu's
// option; checked, the marks clear and the run renames all three, the last first.
TEST_F(WindowWithFiles, TheOrderOptionOfTheEditMenuFreesEachTargetFirst) {
    // Each file holds its own first name, so its content tells later which file has come to which
    // name.
    for (const char* name : {"f1", "f2", "f3"}) write(QString::fromUtf8(name), name);
    addRows(dir.path(), {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")});
    replaceText(edit(kNameTemplate), QStringLiteral("f"));
    replaceText(edit(kNameStart), QStringLiteral("2"));
    QTest::mouseClick(widget(kNameAfter), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Start 2 behind the name f gives the targets f2, f3 and f4. The first two are still held by
    // the rows after them and get this tip; f4 is free, so the third row has no mark.
    const QString tip =
        QStringLiteral("新文件已存在：后面的行会腾出这个名称（可在“编辑”菜单中选择“自动调整处理顺序”）");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks() == QStringList{tip, tip, {}};
        },
        10000))
        << marks().join(u',').toStdString();
    EXPECT_EQ(marks(Qt::AccessibleDescriptionRole), (QStringList{tip, tip, {}}));

    QAction* resolve = dlg->command(kCommandResolveOrder);
    ASSERT_TRUE(resolve);
    resolve->trigger();
    EXPECT_TRUE(resolve->isChecked());
    EXPECT_TRUE(dlg->controller().resolvesOrder());
    EXPECT_TRUE(QTest::qWaitFor([&] { return marks() == QStringList(3, QString()); }, 10000))
        << marks().join(u',').toStdString();
    // The item chosen while the run works changes nothing, in the run or on the menu.
    bool triggered = false;
    dlg->controller().setRenameFunction([&](auto, auto folder, auto oldName, auto newName) {
        // Just the first call triggers the item. A checkable action flips each time, so a later
        // call could hide that an earlier one had taken effect.
        if (!triggered) resolve->trigger();
        triggered = true;
        return platform::renameNoReplace(folder, oldName, newName);
    });
    QTest::keyClick(edit(kNameTemplate), Qt::Key_F5);
    EXPECT_TRUE(triggered);
    EXPECT_EQ(column(Column::Status), QStringList(3, QStringLiteral("已处理")));
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("f2"), QStringLiteral("f3"), QStringLiteral("f4")}));
    // f4 must hold the content of f3 and f2 that of f1. The names alone would look the same if one
    // file had been written over another.
    EXPECT_EQ(read(QStringLiteral("f4")), QByteArray("f3"));
    EXPECT_EQ(read(QStringLiteral("f2")), QByteArray("f1"));
    EXPECT_TRUE(resolve->isChecked()) << "kept while the window is open";

    // Undo takes the run back in resolved order too; unchecked, the list order holds again.
    undo()->trigger();
    EXPECT_EQ(read(QStringLiteral("f1")), QByteArray("f1"));
    EXPECT_EQ(read(QStringLiteral("f3")), QByteArray("f3"));
    resolve->trigger();
    EXPECT_FALSE(resolve->isChecked());
    EXPECT_FALSE(dlg->controller().resolvesOrder());
}

// Files deleted and created by another program while the window stays active: the watched folders
// bring the marks up to date without an activation.
TEST_F(WindowWithFiles, MarksFollowChangesOnDiskWhileTheWindowStaysActive) {
    for (const char* name : {"a.txt", "b.txt"}) write(QString::fromUtf8(name));
    addRows(dir.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == QStringList{{}, {}}; }, 10000));
    // Checked first, so that a folder that cannot be watched shows itself here and not as a wait
    // that runs out below.
    ASSERT_EQ(dlg->controller().folderWatchOutcome(), platform::FolderWatch::Outcome::Watching);

    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks() == QStringList{QStringLiteral("原文件不存在"), {}};
        },
        10000))
        << marks().join(u',').toStdString();
    // Creates the target of the second row, so b.txt gets the mark for a taken name, while the
    // first row keeps the one for its missing file.
    write(QStringLiteral("x_b.txt"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks() == QStringList{QStringLiteral("原文件不存在"), QStringLiteral("新文件已存在")};
        },
        10000))
        << marks().join(u',').toStdString();
}

// Right after a run Ctrl+Z undoes it wherever the focus is, the field the user typed in included.
TEST_F(WindowWithFiles, CtrlZRightAfterARunUndoesTheRunEvenInAField) {
    write(QStringLiteral("a.txt"));
    addRows(dir.path(), {QStringLiteral("a.txt")});
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    QTest::keyClick(edit(kNameTemplate), Qt::Key_F5);
    ASSERT_EQ(filesIn(dir), QStringList{QStringLiteral("x_a.txt")});
    // Makes sure that the run gave the focus back to the field. Without that, the next key would
    // not test the case where a focused field could take Ctrl+Z for itself.
    ASSERT_EQ(QApplication::focusWidget(), edit(kNameTemplate));
    QTest::keyClick(edit(kNameTemplate), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(edit(kNameTemplate)->text(), QStringLiteral("x_原文件名")) << "the field kept its text";
    // Two summaries: one for the run and one for its undo.
    EXPECT_EQ(messages.size(), 2u);
    // With nothing left to undo, the key is the field's again.
    QTest::keyClick(edit(kNameTemplate), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(edit(kNameTemplate)->text(), QStringLiteral("x_原文件名"));
}

// Covers an undo that can be done in part: three files were renamed, one row has left the list
// since, and one old name is in use again.
TEST_F(WindowWithFiles, UndoTakesTheLastRunBackNewestFirstWithoutReplacing) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write(QString::fromUtf8(name), name);
    addRows(dir.path(),
            {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("gone.txt")});
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    EXPECT_FALSE(undo()->isEnabled());
    dlg->command(kCommandRename)->trigger();
    ASSERT_TRUE(undo()->isEnabled());
    ASSERT_EQ(filesIn(dir),
              (QStringList{QStringLiteral("x_a.txt"), QStringLiteral("x_b.txt"), QStringLiteral("x_c.txt")}));

    // Once the user has typed into a field, Ctrl+Z there is the field's own undo; the row of b leaves
    // the list; a.txt is taken again.
    edit(kNameTemplate)->setFocus();
    type(edit(kNameTemplate), QStringLiteral("y"));
    QTest::keyClick(edit(kNameTemplate), Qt::Key_Z, Qt::ControlModifier);
    // Just says that the field changed; how much one step of its own undo takes back is left open.
    // The count of messages below shows that the run was not undone.
    EXPECT_NE(edit(kNameTemplate)->text(), QStringLiteral("x_原文件名y"));
    EXPECT_EQ(messages.size(), 1u);
    selectRows({1});
    dlg->command(kCommandDelete)->trigger();
    // A new file takes the old name of the first row. The undo must leave it alone, so x_a.txt
    // cannot go back.
    write(QStringLiteral("a.txt"), "new");
    dlg->listView()->setFocus();
    QTest::keyClick(dlg->listView(), Qt::Key_Z, Qt::ControlModifier);

    // The record holds files, not rows: b is taken back though its row left the list.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                         QStringLiteral("x_a.txt")}));
    EXPECT_EQ(read(QStringLiteral("a.txt")), "new");
    EXPECT_EQ(read(QStringLiteral("x_a.txt")), "a.txt");
    EXPECT_EQ(column(Column::OriginalName),
              (QStringList{QStringLiteral("x_a.txt"), QStringLiteral("c.txt"), QStringLiteral("gone.txt")}));
    // The first row shows why it could not go back, c.txt was taken back, and gone.txt keeps the
    // state of the run because the undo has nothing to do for it.
    EXPECT_EQ(column(Column::Status),
              (QStringList{QStringLiteral("新文件已存在"), QStringLiteral("已处理"), QStringLiteral("原文件不存在")}));
    ASSERT_EQ(messages.size(), 2u);
    // The total counts the three renames on record and not the rows in the list: b and c went
    // back, a did not, and gone.txt was not renamed in the first place.
    EXPECT_EQ(messages[1].text, QStringLiteral("总共:3个文件\n已处理:2个文件\n错误:1个文件\n"));
    EXPECT_FALSE(undo()->isEnabled()) << "no run on record is left to take back";
}

// The record outlives the window: a new window takes back the last run, then the one before; after
// each undo the new names are the ones the fields give.
TEST_F(WindowWithFiles, UndoTakesBackRunAfterRunAcrossRestarts) {
    write(QStringLiteral("a.txt"), "a");
    write(QStringLiteral("b.txt"), "b");
    addRows(dir.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    dlg->command(kCommandRename)->trigger();
    replaceText(edit(kNameTemplate), QStringLiteral("y_原文件名"));
    dlg->command(kCommandRename)->trigger();
    ASSERT_EQ(filesIn(dir), (QStringList{QStringLiteral("y_x_a.txt"), QStringLiteral("y_x_b.txt")}));
    // A run that renames nothing (every target is taken now) leaves the record as it was.
    replaceText(edit(kNameTemplate), QStringLiteral("原文件名"));
    dlg->command(kCommandRename)->trigger();

    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist. The messages go on into the same vector.
    dlg = std::make_unique<CQuillmarkDlg>();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    ASSERT_TRUE(undo()->isEnabled());
    // Just one of the two files is listed. The undo must take back both on disk, while the list
    // shows the one it has.
    addRows(dir.path(), {QStringLiteral("y_x_a.txt")});
    // The typed z has no placeholder, so the new name after the undo must be z.txt. That shows it
    // was computed again from the fields and not taken from the record.
    replaceText(edit(kNameTemplate), QStringLiteral("z"));
    dlg->command(kCommandUndo)->trigger();
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("x_a.txt"), QStringLiteral("x_b.txt")}));
    EXPECT_EQ(column(Column::OriginalName), QStringList{QStringLiteral("x_a.txt")});
    EXPECT_EQ(column(Column::Status), QStringList{QStringLiteral("已处理")});
    EXPECT_EQ(column(Column::NewName), QStringList{QStringLiteral("z.txt")}) << "computed from the fields";
    ASSERT_TRUE(undo()->isEnabled());
    dlg->command(kCommandUndo)->trigger();
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(column(Column::OriginalName), QStringList{QStringLiteral("a.txt")});
    EXPECT_FALSE(undo()->isEnabled());
    EXPECT_EQ(messages.back().text, QStringLiteral("总共:2个文件\n已处理:2个文件\n错误:0个文件\n"));
}

// A run cut off (the window killed mid-run) is said once at the next start, and undo takes it back.
TEST_F(WindowWithFiles, ARunCutOffIsReportedOnceAtTheNextStartAndTakenBack) {
    for (const char* name : {"a", "b", "c"}) write(QString::fromLatin1(name));
    // The run is made without a window: a list filled by hand goes through runRecorded, with the
    // record in the state folder where the windows started further down look for it.
    FileList list;
    for (const char16_t* name : {u"a", u"b", u"c"})
        list.appendRow(name, (dir.path() + QLatin1Char('/')).toStdU16String());
    for (size_t row = 0; row < 3; ++row) list.setNewName(row, std::u16string(list.originalName(row)) + u"2");
    const std::u16string folder = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME") + "/quillmark/").toStdU16String();
    // The run stops before its third rename; its last lines are then cut, as a kill would leave them.
    const RecordedRun run = runRecorded(
        list, RecordPlace{folder, {}}, u"quillmark", u"rename", {},
        [](size_t row, auto folderCell, auto oldName, auto newName) -> std::optional<platform::RenameOutcome> {
            // An empty result stops the run at that row. Files a and b are renamed by then and c
            // is not, which is why the message speaks of 2 files.
            if (row == 2) return std::nullopt;
            return platform::renameNoReplace(folderCell, oldName, newName);
        });
    ASSERT_FALSE(run.recordPath.empty());
    QFile record(QString::fromStdU16String(run.recordPath));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    QByteArray text = record.readAll();
    record.close();
    // Cuts the text from the last {"done" to its end: the number of bytes to chop is the size less
    // that position. What stays holds the renames without their outcomes.
    text.chop(text.size() - text.lastIndexOf("{\"done\""));  // nor did the outcomes reach the disk
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write(text);
    record.close();

    messages.clear();
    // The first start has to report the cut run and the second must keep quiet, while undo is
    // offered at both. One message after two starts proves it.
    for (int start = 0; start < 2; ++start) {
        dlg = std::make_unique<CQuillmarkDlg>();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        QTRY_VERIFY(undo()->isEnabled());
        QApplication::processEvents();
    }
    ASSERT_EQ(messages.size(), 1u) << "said once";
    EXPECT_EQ(messages[0].text, QString::fromStdU16String(interruptedRunText(2)));
    dlg->command(kCommandUndo)->trigger();
    // The undo gives a and b their old names back. c was not reached by the run and must still
    // have its own name.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(undo()->isEnabled());
}

TEST_F(WindowWithFiles, ALongRunShowsItsProgressAndEndsAsAShortOneWould) {
    constexpr int kRows = 40;
    QStringList names;
    for (int i = 0; i < kRows; ++i) {
        names << QStringLiteral("f%1").arg(i);
        write(names.back());
    }
    addRows(dir.path(), names);
    replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));

    // Quick commands show none: the delay has not passed.
    dlg->command(kCommandRename)->trigger();
    EXPECT_EQ(dlg->progressBox(), nullptr);
    dlg->command(kCommandUndo)->trigger();

    dlg->controller().setProgressDelay(std::chrono::milliseconds(0));
    QStringList seen;
    dlg->controller().setRenameFunction([&](auto, auto folder, auto oldName, auto newName) {
        // Looks at the box just before the rename of the current row, so it shows how many rows
        // were finished until then.
        const auto* box = dlg->progressBox();
        if (box && box->isVisible()) seen << box->lineText();
        return platform::renameNoReplace(folder, oldName, newName);
    });
    dlg->command(kCommandRename)->trigger();
    // The first call comes before a row is done and finds no box. Calls 2 to 40 find one, which
    // makes 39 lines, and the first of them says 1 / 40.
    ASSERT_EQ(seen.size(), kRows - 1) << "shown from the first row on";
    EXPECT_EQ(seen.front(), QStringLiteral("已完成 1 / 40"));
    for (const QString& line : seen)
        EXPECT_TRUE(line.startsWith(QStringLiteral("已完成 ")) && line.endsWith(QStringLiteral(" / 40")));
    EXPECT_FALSE(dlg->progressBox()->isVisible());
    EXPECT_EQ(column(Column::Status), QStringList(kRows, QStringLiteral("已处理")));
    // The first run, its undo and the second run gave one summary each, so the last one has index
    // 2.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, QStringLiteral("总共:40个文件\n已处理:40个文件\n错误:0个文件\n"));
}

// A long run on real files, and what `disturb` does from the event loop once a few rows are done:
// the renames after that wait a millisecond each until it has run, so it comes while the run works.
class WindowDuringARun : public WindowWithFiles {
protected:
    static constexpr int kRows = 300;
    void SetUp() override {
        WindowWithFiles::SetUp();
        // Three digits with leading zeros make the order of the names the order of the sorted
        // folder, f000 to f299, so the two can be compared as they are. The content is the first
        // name, so x_f123 must hold f123.
        for (int i = 0; i < kRows; ++i) {
            names << QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
            write(names.back(), names.back().toUtf8());
        }
        addRows(dir.path(), names);
        replaceText(edit(kNameTemplate), QStringLiteral("x_原文件名"));
    }
    // The fifth rename posts a timer of zero length, which fires when the run next lets the event
    // loop work. disturbedAtRow then holds the number of renames made so far. The installed
    // function refers to the variables of this call, so a test that renames again afterwards must
    // set another function first, as the cancel test does.
    void runDisturbedBy(std::function<void()> disturb) {
        int calls = 0;
        bool posted = false;
        dlg->controller().setRenameFunction([&](auto, auto folder, auto oldName, auto newName) {
            if (++calls == 5) {
                posted = true;
                QTimer::singleShot(0, dlg.get(), [&] {
                    disturb();
                    disturbedAtRow = calls;
                });
            } else if (posted && disturbedAtRow == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return platform::renameNoReplace(folder, oldName, newName);
        });
        dlg->command(kCommandRename)->trigger();
        // Zero means that the action has not run. The check keeps a test from passing because
        // nothing ever disturbed the run.
        ASSERT_GT(disturbedAtRow, 0) << "the event loop ran during the run";
    }
    // Gives count names from index from on, with the prefix before them; an empty prefix gives the
    // plain names. from + count must stay within the 300 names.
    QStringList prefixed(const QString& prefix, int from = 0, int count = kRows) const {
        QStringList out;
        for (int i = from; i < from + count; ++i) out << prefix + names[i];
        return out;
    }

    QStringList names;
    int disturbedAtRow = 0;
};

// What a screen reader's bridge and other windows can do while the run works: set the template
// through the field's editable-text interface, press the 文件属性 tab through its action, trigger
// the about item, delete rows, start another run. None of it reaches the rows: every file gets the
// name the run started with, and afterwards the window shows what its fields and page say.
TEST_F(WindowDuringARun, TakesNoInputFromAccessibilityOrCommands) {
    // Gives the delete command something to remove. If it got through during the run, three rows
    // would be missing afterwards.
    selectRows({0, 1, 2});
    bool aboutOpened = false;
    runDisturbedBy([&] {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit(kNameTemplate));
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(),
                                                    QStringLiteral("y_原文件名"));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dlg->findChild<QTabBar*>());
        // Finds the tab by its name and uses its press action, as a screen reader would, without a
        // mouse event.
        for (int i = 0; i < bar->childCount(); ++i) {
            QAccessibleInterface* tab = bar->child(i);
            if (tab->text(QAccessible::Name) == QStringLiteral("文件属性"))
                tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // An about box that opened anyway would hold the run: the timer closes it and says so.
        QTimer::singleShot(0, dlg.get(), [&] {
            if (auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                aboutOpened = true;
                about->reject();
            }
        });
        // Triggers the actions themselves, so the buttons and menus being disabled does not help:
        // the commands must refuse on their own while the run works.
        for (int id : {kCommandAbout, kCommandDelete, kCommandRename, kCommandUndo}) dlg->command(id)->trigger();
    });
    EXPECT_FALSE(aboutOpened);
    EXPECT_EQ(filesIn(dir), prefixed(QStringLiteral("x_")));
    EXPECT_EQ(read(QStringLiteral("x_f123")), "f123");
    EXPECT_EQ(column(Column::Status), QStringList(kRows, QStringLiteral("已处理")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("总共:300个文件\n已处理:300个文件\n错误:0个文件\n"));
    EXPECT_EQ(edit(kNameTemplate)->text(), QStringLiteral("y_原文件名"));
    EXPECT_EQ(dlg->currentPage(), 2);
    EXPECT_TRUE(widget(kSetReadOnly)->isVisible()) << "the page switch came after the run";
    // On page 2 the new names are the rows' own, which by now begin with x_. Back on page 0 the
    // template set during the run counts, so its y_ comes before them: y_x_f000.
    EXPECT_EQ(column(Column::NewName), prefixed(QStringLiteral("x_")));
    showPage(0);
    EXPECT_EQ(column(Column::NewName), prefixed(QStringLiteral("y_x_")));
}

// 取消 stops the run after the row it is on; the rows after it keep their files and "未处理", the
// summary counts the rows reached, and the undo takes back just those.
TEST_F(WindowDuringARun, CancelStopsAfterTheCurrentRowAndThatPartCanBeUndone) {
    dlg->controller().setProgressDelay(std::chrono::milliseconds(0));
    runDisturbedBy([&] {
        ASSERT_TRUE(dlg->progressBox() && dlg->progressBox()->isVisible());
        QTest::mouseClick(dlg->progressBox()->cancelButton(), Qt::LeftButton);
    });
    // The number of renames made when the box was cancelled. With 7, for example, the files f000
    // to f006 have the prefix, and the 293 from f007 on keep their names.
    const int reached = disturbedAtRow;
    QStringList expected = prefixed(QStringLiteral("x_"), 0, reached) + prefixed({}, reached, kRows - reached);
    // The list was put together with the x_ names in front, but filesIn gives the plain names
    // first, so it has to be sorted before they are compared.
    expected.sort(Qt::CaseSensitive);
    EXPECT_EQ(filesIn(dir), expected);
    EXPECT_EQ(column(Column::Status),
              QStringList(reached, QStringLiteral("已处理")) + QStringList(kRows - reached, QStringLiteral("未处理")));
    ASSERT_EQ(messages.size(), 1u);
    // arg() fills both places marked %1, so the total and the processed count must both be the
    // number of rows reached, not the 300 in the list.
    EXPECT_EQ(messages[0].text,
              QStringLiteral("已取消,其余的文件未处理。\n总共:%1个文件\n已处理:%1个文件\n错误:0个文件\n").arg(reached));
    EXPECT_FALSE(dlg->progressBox()->isVisible());
    EXPECT_TRUE(dlg->toolBar()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit(kNameTemplate); }))
        << "the focus is back where it was";

    // Takes out the function installed by runDisturbedBy, which refers to variables that no longer
    // exist. The undo then renames the real files in the usual way.
    dlg->controller().setRenameFunction({});
    undo()->trigger();
    EXPECT_EQ(filesIn(dir), names);
    EXPECT_EQ(messages.back().text, QStringLiteral("总共:%1个文件\n已处理:%1个文件\n错误:0个文件\n").arg(reached));
}

// Esc in the window during a run shows the box at once with its question (the close box again
// changes nothing more); Esc in the box stops the run, and the window closes after the summary.
TEST_F(WindowDuringARun, ACloseRequestAsksInTheBoxAndClosesAfterTheSummary) {
    QString question;
    runDisturbedBy([&] {
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_TRUE(dlg->isVisible());
        // close() returns false when the window refuses to close. The request is kept and carried
        // out after the run.
        EXPECT_FALSE(dlg->close());
        ASSERT_TRUE(dlg->progressBox() && dlg->progressBox()->isVisible()) << "shown before its delay";
        // Copied while the box is open; the comparison comes after the run, when the box has done
        // its work.
        question = dlg->progressBox()->questionText();
        QTest::keyClick(dlg->progressBox(), Qt::Key_Escape);
    });
    EXPECT_EQ(question, QStringLiteral("处理结束后窗口将关闭。要现在停止吗?请按“取消”。"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("已取消,")));
    EXPECT_FALSE(dlg->isVisible());
    // Fewer than 300 files with the prefix show that the run really stopped early and did not
    // finish before it closed the window.
    EXPECT_LT(filesIn(dir).filter(QStringLiteral("x_")).size(), kRows);
}

// The rows lie in a folder that does not exist, so every rename fails, but the run still disables
// the controls and ends with its summary. That is all the focus check needs.
TEST_F(WindowTest, FocusComesBackAfterARenameRunAndAfterTheOneACaseCommandStarts) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    edit(kNameStart)->setFocus();
    dlg->command(kCommandRename)->trigger();
    EXPECT_EQ(QApplication::focusWidget(), dlg->control(kNameStart));

    showPage(3);
    click(kFormatBaseName);
    selectRows({0});
    click(kUpperCase);  // a click gives the button the focus, then the run takes it
    // One summary for the run from the toolbar and one for the run that the case button started.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(column(Column::Status).first(), QStringLiteral("原文件不存在"));
    EXPECT_EQ(QApplication::focusWidget(), dlg->control(kUpperCase));
}

TEST_F(WindowTest, RenameRunOnAnEmptyListShowsNothing) {
    dlg->command(kCommandRename)->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dlg->toolBar()->isEnabled());
}

TEST_F(WindowTest, AttributeButtonsChangeTheSelectedFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    addRows(dir.path(), {QStringLiteral("a.txt")});
    showPage(2);
    // The first click has no row selected and must give the message. The same click after the
    // selection changes the file.
    click(kSetReadOnly);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text, QStringLiteral("请先选中要修改属性的文件"));

    selectRows({0});
    click(kSetReadOnly);
    EXPECT_EQ(messages.back().text, QStringLiteral("设置属性成功"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Read-only means that no one may write: the bits for owner, group and others must all be off.
    // After clearing, just the owner's write bit is asked for.
    EXPECT_EQ(info.st_mode & 0222, 0u);
    click(kClearReadOnly);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    // Changing attributes is not a run, so the row's state stays as it was.
    EXPECT_EQ(column(Column::Status), QStringList{QStringLiteral("未处理")});
}

TEST_F(WindowTest, CaseButtonsAskForAPartAndASelectionThenRename) {
    QTemporaryDir dir;
    for (const char* name : {"report.txt", "other.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    addRows(dir.path(), {QStringLiteral("report.txt"), QStringLiteral("other.txt")});
    showPage(3);
    // Three clicks meet the two conditions in turn: first no part is chosen, then a part but no
    // row, and each gives its own message. The states show that neither started a run.
    click(kUpperCase);
    click(kFormatBaseName);
    click(kUpperCase);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("请先选中要 格式化文件名 还是要 格式化扩展名"));
    EXPECT_EQ(messages[1].text, QStringLiteral("请先选中要格式化的文件"));
    EXPECT_EQ(column(Column::Status), (QStringList{QStringLiteral("未处理"), QStringLiteral("未处理")}));

    selectRows({0});
    click(kUpperCase);
    ASSERT_EQ(messages.size(), 3u);
    // The run started by the button goes over the whole list, so the summary says 2 although one
    // row was selected. other.txt counts as processed and keeps its name.
    EXPECT_EQ(messages[2].text, QStringLiteral("总共:2个文件\n已处理:2个文件\n错误:0个文件\n"));
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("REPORT.txt"), QStringLiteral("other.txt")}));
}

TEST_F(WindowTest, ResizeMovesTheListAndTheTabBottomAndResetsColumnWidths) {
    QTableView* list = dlg->listView();
    QWidget* tab = dlg->control(kTab);
    const QRect listBefore = list->geometry(), tabBefore = tab->geometry();
    const QRect labelBefore = dlg->control(kNameLabel)->geometry(), barBefore = dlg->toolBar()->geometry();
    const int clientWidth = dlg->width();
    EXPECT_EQ(listBefore.right() + 1, clientWidth - 5);
    // The widths on screen are compared with columnWidths() for the viewport's width, which is the
    // room the columns really have, without the list's frame.
    const auto widthsAt = [&] {
        std::array<int, 4> widths{};
        for (int c = 0; c < 4; ++c) widths[static_cast<size_t>(c)] = list->horizontalHeader()->sectionSize(c);
        return widths;
    };
    EXPECT_EQ(widthsAt(), columnWidths(list->viewport()->width()));

    // Gives the first column a width the layout would not choose. After the window is resized the
    // computed widths must be back.
    list->horizontalHeader()->resizeSection(0, 300);  // as if dragged
    dlg->resize(dlg->width() + 100, dlg->height() + 100);
    EXPECT_EQ(list->geometry().right(), listBefore.right() + 100);
    EXPECT_EQ(list->geometry().bottom(), listBefore.bottom() + 100);
    EXPECT_EQ(list->geometry().topLeft(), listBefore.topLeft());
    EXPECT_EQ(tab->geometry().bottom(), tabBefore.bottom() + 100);
    EXPECT_EQ(tab->width(), tabBefore.width());
    EXPECT_EQ(dlg->control(kNameLabel)->geometry(), labelBefore);
    EXPECT_EQ(dlg->toolBar()->geometry(), barBefore);
    EXPECT_EQ(widthsAt(), columnWidths(list->viewport()->width()));

    // Qt holds resize() at the minimum size, so a request for 200 by 100 leaves the outer size of
    // the start.
    dlg->resize(200, 100);  // below the minimum: held at the first size
    EXPECT_EQ(dlg->frameGeometry().size(), QSize(763, 503));
}

// Rows enough for a vertical scroll bar: the columns take the narrower client area, so no horizontal
// one shows, and End goes to the last row without scrolling sideways.
TEST_F(WindowTest, ColumnsFitBesideTheVerticalScrollBarAndEndGoesToTheLastRow) {
    QTableView* list = dlg->listView();
    const int fullWidth = list->viewport()->width();
    QStringList names;
    for (int i = 0; i < 200; ++i) names << QStringLiteral("%1.txt").arg(i);
    addRows(names);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }, 5000));
    QApplication::processEvents();
    EXPECT_LT(list->viewport()->width(), fullWidth);
    int sum = 0;
    for (int c = 0; c < 4; ++c) sum += list->horizontalHeader()->sectionSize(c);
    EXPECT_LE(sum, list->viewport()->width());
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), columnWidths(list->viewport()->width())[0]);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());

    list->setFocus();
    // End also selects the row it goes to. Shift+Home then extends from row 199 up to row 0, which
    // makes all 200 rows.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 199);
    EXPECT_EQ(list->currentIndex().column(), 0);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(dlg->selectedRows(), Selection{199});
    QTest::keyClick(list, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(dlg->selectedRows().size(), 200u);
}

// The toolbar's buttons are reached by the keyboard: a focused one is pressed by Enter or Space.
TEST_F(WindowTest, AFocusedToolbarButtonIsPressedByEnterAndSpace) {
    QWidget* deleteButton = dlg->toolBar()->widgetForAction(dlg->command(kCommandDelete));
    // Nothing is selected in the list, so each press of the delete button gives its message. Two
    // messages stand for two keys that worked.
    deleteButton->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), deleteButton);
    QTest::keyClick(deleteButton, Qt::Key_Return);
    QTest::keyClick(deleteButton, Qt::Key_Space);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("请先选中要删除的文件!"));
}

// A message box shows its whole caption and only a close button, in the window's font.
TEST_F(WindowTest, AMessageBoxIsWideEnoughForItsCaptionAndHasOnlyAClose) {
    const QString caption = QStringLiteral("quillmark");
    // The test owns the box, so it is destroyed at the end of the body, before TearDown destroys
    // the window it was made for.
    const std::unique_ptr<QMessageBox> box = createMessageBox(dlg.get(), caption, QStringLiteral("短"));
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box->font(), dlg->font());
    // Measures the caption in the font Qt uses for title bars and adds twice the bar's height as
    // room beside it. The text is a single character, so the width cannot come from the message.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption);
    EXPECT_GT(box->width(), captionWidth + 2 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    box->close();
}

// Enter in a QDialog can press a default button. Here neither of the two Enter keys may do so from
// a field, or a message would appear or the window would close. Esc still closes it, with Rejected
// as the result.
TEST_F(WindowTest, EnterInAFieldKeepsTheWindowOpenAndEscClosesIt) {
    click(kNameBefore);
    edit(kNameTemplate)->setFocus();
    QTest::keyClick(edit(kNameTemplate), Qt::Key_Return);
    QTest::keyClick(edit(kNameTemplate), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(messages.empty());

    QTest::keyClick(edit(kNameTemplate), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

// With no row selected each press shows the same message, so the two messages prove that both
// Enter keys press the focused button.
TEST_F(WindowTest, EnterOnAFocusedButtonPressesIt) {
    showPage(2);
    widget(kSetHidden)->setFocus();
    QTest::keyClick(widget(kSetHidden), Qt::Key_Return);
    QTest::keyClick(widget(kSetHidden), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(messages.size(), 2u);
    for (const Message& message : messages) EXPECT_EQ(message.text, QStringLiteral("请先选中要修改属性的文件"));
    EXPECT_TRUE(dlg->isVisible());
}

TEST(UpDownControlTest, HeldArrowRepeatsUntilTheControlIsHiddenDisabledOrLosesTheMouse) {
    QWidget window;
    std::vector<UpDownControl*> upDowns;  // held on, then hidden, disabled, robbed of the mouse
    std::vector<std::unique_ptr<QSignalSpy>> steps;
    for (int i = 0; i < 4; ++i) {
        upDowns.push_back(new UpDownControl(&window));
        upDowns.back()->setGeometry(20 * i, 0, 16, 22);
        steps.push_back(std::make_unique<QSignalSpy>(upDowns.back(), &UpDownControl::stepped));
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (UpDownControl* upDown : upDowns) {
        // A press without a release keeps the arrow held. The point (8, 2) is in the upper half of
        // the control, and the event goes straight to it, so four controls can be held at the same
        // time.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 2), upDown->mapToGlobal(QPointF(8, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(upDown, &press);
    }
    upDowns[1]->hide();
    upDowns[2]->setEnabled(false);
    QEvent ungrab(QEvent::UngrabMouse);
    QApplication::sendEvent(upDowns[3], &ungrab);
    // Until the untouched one has repeated a few times, however slow the machine; the others had the
    // same time to repeat and must not have.
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps[0]->count() > 3; }, 10000));
    // The press itself makes one step. A count above 1 would mean that the control went on
    // repeating after it was hidden, disabled or lost the mouse.
    for (size_t i = 1; i < upDowns.size(); ++i) EXPECT_EQ(steps[i]->count(), 1) << i;
}

// Takes the place of the browser. QDesktopServices calls the handler's slot by its name, so the
// class needs Q_OBJECT, and a class with Q_OBJECT in a .cpp file needs the moc file included at
// the end.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(WindowTest, HelpCommandsOpenTheWebAddressSilently) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    dlg->command(kCommandHelp)->trigger();
    dlg->command(kCommandWebAddress)->trigger();
    // The handler is a local object, so it has to be taken out before it goes out of scope.
    // Otherwise Qt would keep a pointer to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("http://www.quillmark.example")),
                                         QUrl(QStringLiteral("http://www.quillmark.example"))}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, AboutBoxOpensModallyWithItsLines) {
    QStringList lines;
    QString title;
    // The about command does not return until its box is closed. The timer is therefore started
    // before the command and does its work inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        // The first turn of the box's loop may come before it is the active modal window; wait for it,
        // and close any box that never gets there, so that the run ends either way.
        CAboutDlg* about = nullptr;
        const bool active = QTest::qWaitFor(
            [&] { return (about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) != nullptr; }, 10000);
        if (!active) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<CAboutDlg*>(top)) box->reject();
            }
            return;
        }
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) lines << label->text();
        QTest::keyClick(about, Qt::Key_Return);  // OK is the default button
    });
    dlg->command(kCommandAbout)->trigger();
    EXPECT_EQ(title, QStringLiteral("关于 Quillmark"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Version: 5.0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Date: 2010.05.03 16:33:00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("网址: www.quillmark.example")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, ModelPassesTheItemModelTesterThroughEveryChange) {
    // In Fatal mode the tester ends the program at the first broken rule of the model, such as a
    // wrong row count after a removal. The steps below need no checks of their own for that.
    QAbstractItemModelTester tester(&dlg->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList names;
    for (int i = 0; i < 80; ++i) names << QStringLiteral("f%1.txt").arg(i);
    addRows(names);
    replaceText(edit(kNameStart), QStringLiteral("7"));
    // Of the 80 rows, f0, f1, f5 and f79 go. 76 are left, and f2 is the first of them.
    selectRows({0, 1, 5, 79});
    dlg->command(kCommandDelete)->trigger();
    EXPECT_EQ(dlg->model().rowCount(), 76);
    EXPECT_EQ(column(Column::OriginalName).first(), QStringLiteral("f2.txt"));

    QTableView* list = dlg->listView();
    // Selects every second row, 38 of the 76, so that no two selected rows touch. f2 at row 0 goes
    // and f3 becomes the first.
    for (int row = 0; row < 76; row += 2) {
        list->selectionModel()->select(dlg->model().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    dlg->command(kCommandDelete)->trigger();  // many separate runs: one reset
    EXPECT_EQ(dlg->model().rowCount(), 38);
    EXPECT_EQ(column(Column::OriginalName).first(), QStringLiteral("f3.txt"));
    dlg->command(kCommandRename)->trigger();
    EXPECT_EQ(column(Column::Status).first(), QStringLiteral("原文件不存在"));
}

// The selected rows the window reads are kept from the selection's signals: after every kind of change
// they are the rows the selection model itself holds, and the delete removes exactly those.
TEST_F(WindowTest, SelectedRowsFollowEveryChangeOfTheSelectionAndTheRows) {
    QStringList names;
    for (int i = 0; i < 100; ++i) names << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    addRows(names);
    QTableView* list = dlg->listView();
    QItemSelectionModel* selection = list->selectionModel();
    // Asks the selection model directly. It lists cells, so a selected row turns up once for each
    // of its columns; sorting and removing repeats gives the row numbers in ascending order, the
    // form selectedRows() is compared in.
    auto held = [&] {
        Selection rows;
        for (const QModelIndex& index : selection->selectedIndexes()) rows.push_back(static_cast<size_t>(index.row()));
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    };
    // Adds to what is selected already and does not clear it first, which the step with many
    // separate runs makes use of.
    auto selectEvery = [&](int step) {
        for (int row = 0; row < dlg->model().rowCount(); row += step) {
            selection->select(dlg->model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    // The steps run one after another on the same window, and each starts from the rows and the
    // selection that the one before it left. Moving or removing a step changes what the later ones
    // test.
    const struct {
        const char* step;
        std::function<void()> change;
    } steps[] = {
        {"clicks",
         [&] {
             selectRows({4, 2, 7});
         }},
        {"a click deselects",
         [&] {
             selectRows({4, 2, 7, 2});
         }},
        {"shift+down extends",
         [&] {
             list->setFocus();
             QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"select all", [&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); }},
        {"clear", [&] { list->clearSelection(); }},
        {"a run deleted under a selection after it",
         [&] {
             selectRows({10, 11, 12, 40, 41});
             selection->select(dlg->model().index(11, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
             selection->select(dlg->model().index(41, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
             dlg->command(kCommandDelete)->trigger();  // 10, 12 and 40 go
             selectRows({20, 30});
         }},
        {"rows appended",
         [&] {
             addRows({QStringLiteral("new1.txt"), QStringLiteral("new2.txt")});
         }},
        {"many runs deleted: one reset",
         [&] {
             // Three rows went and two came, so there are 99. Every third one makes 33; row 30 is
             // among them and row 20 is not, so 34 rows go and 65 are left.
             selectEvery(3);
             dlg->command(kCommandDelete)->trigger();
         }},
        {"a selection after the reset", [&] { selectEvery(5); }},
        {"sorted by a header click",
         [&] {
             QHeaderView* header = list->horizontalHeader();
             const int column = static_cast<int>(Column::OriginalName);
             QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
             QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
         }},
        {"moved down", [&] { dlg->command(kCommandMoveDown)->trigger(); }},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(dlg->selectedRows(), held()) << step.step;
    }
    EXPECT_FALSE(held().empty()) << "the last steps keep a selection";

    // Copied, because the delete empties the selection and the expected list still needs the rows.
    const Selection before = held();
    const int rows = dlg->model().rowCount();
    QStringList kept = column(Column::OriginalName);
    // Removes from the highest row down, so that the lower numbers still fit: with 2 and 5, taking
    // 2 first would move the row wanted from 5 to 4.
    for (auto row = before.rbegin(); row != before.rend(); ++row) kept.removeAt(static_cast<qsizetype>(*row));
    dlg->command(kCommandDelete)->trigger();
    EXPECT_EQ(dlg->model().rowCount(), rows - static_cast<int>(before.size()));
    EXPECT_EQ(column(Column::OriginalName), kept);
    EXPECT_TRUE(dlg->selectedRows().empty());
    EXPECT_TRUE(held().empty());
}

// A selected row is drawn selected in every column, and a change of the selection repaints the whole
// row: read from what the window shows, not from a fresh rendering.
TEST_F(WindowTest, ASelectedRowIsShownSelectedAcrossEveryColumn) {
    addRows({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    QTableView* list = dlg->listView();
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // Just inside a cell's top-left corner, clear of its text; the style may shade the highlight a little.
    auto shownSelected = [&](int row, int column) {
        const QRect cell = list->visualRect(dlg->model().index(row, column));
        const QPoint at = list->viewport()->mapTo(dlg.get(), cell.topLeft() + QPoint(2, 2));
        const QColor shown = dlg->screen()->grabWindow(dlg->winId()).toImage().pixelColor(at);
        // Adds the differences of the three colour channels. Below 24 counts as the highlight, so
        // 8 + 8 + 7 = 23 still passes.
        return std::abs(shown.red() - highlight.red()) + std::abs(shown.green() - highlight.green()) +
                   std::abs(shown.blue() - highlight.blue()) <
               24;
    };
    auto shownAs = [&](int row, bool selected) {
        // Repainting comes after the change of the selection, so the picture is taken again and
        // again until all the columns agree or the wait runs out.
        return QTest::qWaitFor([&] {
            for (int column = 0; column < dlg->model().columnCount(); ++column) {
                const QRect cell = list->visualRect(dlg->model().index(row, column));
                if (cell.width() < 5 || cell.left() >= list->viewport()->width()) continue;  // a folded column
                if (shownSelected(row, column) != selected) return false;
            }
            return true;
        });
    };
    const int last = dlg->model().columnCount() - 1;
    selectRows({1});
    EXPECT_TRUE(shownAs(1, true));
    EXPECT_TRUE(shownAs(0, false));
    EXPECT_TRUE(shownAs(2, false));
    // Clicked in the last column, the row is selected as a whole and the first one no longer is.
    const QRect cell = list->visualRect(dlg->model().index(2, last));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_TRUE(shownAs(2, true));
    EXPECT_TRUE(shownAs(1, false));
    EXPECT_EQ(dlg->selectedRows(), Selection{2});
}

TEST(Translations, StandardButtonsReadInChinese) {
    QTranslator translator;
    ASSERT_TRUE(installChineseTranslations(translator));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    // Takes the local translator out of the application again, so that the tests after this one
    // run without it.
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace quill

#include "window_test.moc"
