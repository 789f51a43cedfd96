// The picker's folder model over real temporary folders, checked by Qt's model tester.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include "picker/folder_model.h"
#include "tests/picker/picker_driver.h"
#include "tests/support/unprivileged.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using picker_driver::q;
using picker_driver::waitForListing;

class FolderModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QDir(m_dir.path()).canonicalPath().toStdString();
    }

    // A file of `size` bytes last written `age` hours ago.
    void file(const std::string& name, size_t size, int age) const {
        std::ofstream(m_root + "/" + name, std::ios::binary) << std::string(size, 'x');
        fs::last_write_time(m_root + "/" + name, fs::file_time_type::clock::now() - std::chrono::hours(age));
    }

    std::u16string folder() const { return QString::fromStdString(m_root).toStdU16String(); }

    QStringList names(const FolderModel& model) const {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) out << model.index(row, 0).data().toString();
        return out;
    }

    QTemporaryDir m_dir;
    std::string m_root;
};

TEST_F(FolderModelTest, FoldersFirstThenFilesInTheOrderOfTheSortColumn) {
    fs::create_directory(m_root + "/Zeta");
    fs::create_directory(m_root + "/alpha");
    file("b10.txt", 5000, 1);
    file("b2.txt", 10, 3);
    file("B1.dat", 300, 2);
    file("a.PNG", 0, 4);
    file("noext", 2000, 5);
    for (const char* sub : {"/Zeta", "/alpha"})
        fs::last_write_time(m_root + sub, fs::file_time_type::clock::now() - std::chrono::hours(9));

    FolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFolder(folder());
    ASSERT_TRUE(waitForListing(model));

    struct Case {
        const char* what;
        int column;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {"name: case ignored, digits by value",
         FolderModel::kNameColumn,
         Qt::AscendingOrder,
         {q("alpha"), q("Zeta"), q("a.PNG"), q("B1.dat"), q("b2.txt"), q("b10.txt"), q("noext")}},
        {"name descending: folders still first",
         FolderModel::kNameColumn,
         Qt::DescendingOrder,
         {q("Zeta"), q("alpha"), q("noext"), q("b10.txt"), q("b2.txt"), q("B1.dat"), q("a.PNG")}},
        {"size",
         FolderModel::kSizeColumn,
         Qt::AscendingOrder,
         {q("alpha"), q("Zeta"), q("a.PNG"), q("b2.txt"), q("B1.dat"), q("noext"), q("b10.txt")}},
        {"date, oldest first",
         FolderModel::kModifiedColumn,
         Qt::AscendingOrder,
         {q("alpha"), q("Zeta"), q("noext"), q("a.PNG"), q("b2.txt"), q("B1.dat"), q("b10.txt")}},
        {"type, then name",
         FolderModel::kTypeColumn,
         Qt::AscendingOrder,
         {q("alpha"), q("Zeta"), q("noext"), q("B1.dat"), q("a.PNG"), q("b2.txt"), q("b10.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.sort(c.column, c.order);
        EXPECT_EQ(names(model), c.expected);
    }

    // A selected row stays selected on the same entry across a new sort.
    model.sort(FolderModel::kNameColumn, Qt::AscendingOrder);
    const QPersistentModelIndex b2 = model.index(4, 0);
    model.sort(FolderModel::kSizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(b2.row(), 3);
    EXPECT_EQ(b2.data().toString(), q("b2.txt"));
}

TEST_F(FolderModelTest, ColumnsReadInChinese) {
    fs::create_directory(m_root + "/sub");
    file("empty.txt", 0, 0);
    file("one.jpeg", 1, 0);
    file("over.bin", 1025, 0);
    file("mega", 1024 * 1024 * 3 / 2, 0);
    fs::last_write_time(m_root + "/one.jpeg", fs::file_time_type::clock::now());

    FolderModel model;
    model.setFolder(folder());
    ASSERT_TRUE(waitForListing(model));
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c) headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QString::fromUtf8("名称"), QString::fromUtf8("修改日期"), QString::fromUtf8("类型"),
                                    QString::fromUtf8("大小")}));

    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, FolderModel::kNameColumn).data().toString() + u'|' +
                    model.index(row, FolderModel::kTypeColumn).data().toString() + u'|' +
                    model.index(row, FolderModel::kSizeColumn).data().toString();
    }
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8("sub|文件夹|"), QString::fromUtf8("empty.txt|TXT 文件|0 KB"),
                                 QString::fromUtf8("mega|文件|1,536 KB"), QString::fromUtf8("one.jpeg|JPEG 文件|1 KB"),
                                 QString::fromUtf8("over.bin|BIN 文件|2 KB")}));

    const QString date = model.index(3, FolderModel::kModifiedColumn).data().toString();
    EXPECT_EQ(date, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/M/d H:mm")))
        << "unless the minute turned just now";
}

TEST_F(FolderModelTest, ChineseNamesSortByTheirReading) {
    for (const char* name : {"中文.txt", "八月.txt", "啊.txt"}) file(name, 0, 0);
    FolderModel model;
    model.setFolder(folder());
    ASSERT_TRUE(waitForListing(model));
    // a (啊), ba (八), zhong (中); by their code points it would be 中, 八, 啊.
    EXPECT_EQ(names(model),
              (QStringList{QString::fromUtf8("啊.txt"), QString::fromUtf8("八月.txt"), QString::fromUtf8("中文.txt")}));
}

TEST_F(FolderModelTest, ANewFolderEmptiesTheViewAndOnlyTheLastListingArrives) {
    fs::create_directory(m_root + "/one");
    fs::create_directory(m_root + "/two");
    file("one/x", 0, 0);
    file("two/y", 0, 0);

    FolderModel model;
    QSignalSpy loaded(&model, &FolderModel::folderLoaded);
    model.setFolder(folder() + u"/one");
    model.setFolder(folder() + u"/two");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(waitForListing(model));
    EXPECT_EQ(names(model), QStringList{q("y")});
    // The listing of "one" may end first; it is dropped all the same.
    QCoreApplication::processEvents();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0][0].toString(), QString::fromStdU16String(folder() + u"/two"));

    // A folder that cannot be read is listed as empty.
    model.setFolder(folder() + u"/missing");
    ASSERT_TRUE(waitForListing(model));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(loaded.size(), 2);
}

// The sort column or order changed while the folder is still being listed: the rows arrive in the
// order the model has by then. The listing runs on the global thread pool, held to one thread here
// so that each case can stop it at a known point: before it starts (a task ahead of it waits), or
// after it has read and sorted the folder but before its rows are delivered (a task behind it has
// run, and the interface thread has not taken the queued delivery yet).
TEST_F(FolderModelTest, ASortChangedWhileListingGivesTheNewOrderWhenTheRowsArrive) {
    fs::create_directory(m_root + "/sub");
    file("b10.txt", 5000, 1);
    file("b2.txt", 10, 3);
    file("a.PNG", 0, 2);
    file("noext", 2000, 4);

    enum class Held { BeforeTheListing, BeforeTheDelivery };
    using Sort = std::pair<int, Qt::SortOrder>;
    const struct {
        const char* what;
        Held held;
        std::vector<Sort> sorts;
        QStringList expected;
    } cases[] = {
        {"by size, before the listing starts",
         Held::BeforeTheListing,
         {{FolderModel::kSizeColumn, Qt::AscendingOrder}},
         {q("sub"), q("a.PNG"), q("b2.txt"), q("noext"), q("b10.txt")}},
        {"by size, once the listing is read",
         Held::BeforeTheDelivery,
         {{FolderModel::kSizeColumn, Qt::AscendingOrder}},
         {q("sub"), q("a.PNG"), q("b2.txt"), q("noext"), q("b10.txt")}},
        {"the order alone, once the listing is read",
         Held::BeforeTheDelivery,
         {{FolderModel::kNameColumn, Qt::DescendingOrder}},
         {q("sub"), q("noext"), q("b10.txt"), q("b2.txt"), q("a.PNG")}},
        {"twice: the last one holds",
         Held::BeforeTheListing,
         {{FolderModel::kSizeColumn, Qt::AscendingOrder}, {FolderModel::kModifiedColumn, Qt::DescendingOrder}},
         {q("sub"), q("b10.txt"), q("a.PNG"), q("b2.txt"), q("noext")}},
        {"away and back to the order of the listing",
         Held::BeforeTheDelivery,
         {{FolderModel::kTypeColumn, Qt::AscendingOrder}, {FolderModel::kNameColumn, Qt::AscendingOrder}},
         {q("sub"), q("a.PNG"), q("b2.txt"), q("b10.txt"), q("noext")}},
    };

    // One pool thread for the test, given back however the test ends; a held task is let go first.
    struct OnePoolThread {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore go;
        OnePoolThread() { pool->setMaxThreadCount(1); }
        ~OnePoolThread() {
            go.release(1000);
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        }
    } one;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FolderModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSemaphore done;
        QThreadPool* pool = one.pool;
        if (c.held == Held::BeforeTheListing) pool->start([&one] { one.go.acquire(); });
        model.setFolder(folder());
        if (c.held == Held::BeforeTheDelivery) {
            pool->start([&done] { done.release(); });
            done.acquire();
        }
        ASSERT_TRUE(model.isLoading());
        for (const Sort& sort : c.sorts) model.sort(sort.first, sort.second);
        EXPECT_EQ(model.rowCount(), 0);
        if (c.held == Held::BeforeTheListing) one.go.release();
        ASSERT_TRUE(waitForListing(model));
        EXPECT_EQ(names(model), c.expected);
    }
}

// A folder the user may not read is shown empty once its listing has ended, as a missing one is:
// the view never stays waiting. Run as nobody, since root reads every folder.
TEST_F(FolderModelTest, AFolderTheUserMayNotReadEndsItsListingEmpty) {
    QUILL_RERUN_UNPRIVILEGED();
    for (const char* sub : {"searchOnly", "none", "closed/inner"}) {
        fs::create_directories(m_root + "/" + sub);
        file(std::string(sub) + "/x", 0, 0);
    }
    ASSERT_EQ(::chmod((m_root + "/searchOnly").c_str(), 0311), 0);
    ASSERT_EQ(::chmod((m_root + "/none").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((m_root + "/closed").c_str(), 0600), 0);
    FolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy loaded(&model, &FolderModel::folderLoaded);
    for (const char16_t* sub : {u"/searchOnly", u"/none", u"/closed/inner"}) {
        SCOPED_TRACE(QString::fromStdU16String(sub).toStdString());
        model.setFolder(folder() + sub);
        ASSERT_TRUE(waitForListing(model));
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(model.isLoading());
    }
    EXPECT_EQ(loaded.size(), 3);
    for (const char* sub : {"/searchOnly", "/none", "/closed"}) ::chmod((m_root + sub).c_str(), 0700);
}

}  // namespace
}  // namespace quill
