/*
 * Serves one folder's entries to Qt views as a table, with the listing and first sort done on a
 * pool thread so that setFolder returns without waiting for the disk. setFolder empties the table
 * and starts a job; the job posts its result as a queued call, and takeListing installs it and
 * emits folderLoaded. A generation number raised by each setFolder lets results for an earlier
 * folder be dropped. Rows are indirect: m_order maps a view row to an index into the listing's
 * entries, so a sort replaces m_order and leaves the entries and their name keys in place.
 */
#include "picker/folder_model.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <QCollator>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>
#include <QThreadPool>

#include "rules/name_split.h"

namespace quill {
namespace {

using platform::FolderEntry;

// Names sort as a file manager sorts them, by the rules of the interface's language (Chinese by its
// reading), letters without regard to case, runs of digits by their value ("a2" before "a10").
QCollator nameCollator() {
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

std::u16string_view extensionOf(const FolderEntry& entry) {
    if (entry.isFolder) return {};
    const std::u16string_view extension = splitName(entry.name).extension;
    // The empty case is kept apart because substr(1) on an empty view throws.
    return extension.empty() ? extension : extension.substr(1);
}

// Folds only ASCII letters, so "TXT" equals "txt"; when one extension begins the other, the
// shorter comes first ("doc" before "docx"). Two folders compare equal here, which leaves their
// order to the name.
int compareTypes(const FolderEntry& a, const FolderEntry& b) {
    const std::u16string_view x = extensionOf(a), y = extensionOf(b);
    const size_t common = std::min(x.size(), y.size());
    for (size_t i = 0; i < common; ++i) {
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
        if (upper(x[i]) != upper(y[i])) return upper(x[i]) < upper(y[i]) ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

template <typename T>
int compareValues(T a, T b) {
    return a == b ? 0 : a < b ? -1 : 1;
}

// Folders first, then files; within each, by the column, then by name; names the collation cannot
// tell apart by their units, so the order never depends on the listing's.
std::vector<uint32_t> sortedOrder(const FolderModel::Listing& listing, int column, Qt::SortOrder order) {
    std::vector<uint32_t> rows(listing.entries.size());
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
    const bool descending = order == Qt::DescendingOrder;
    std::sort(rows.begin(), rows.end(), [&](uint32_t i, uint32_t j) {
        const FolderEntry& a = listing.entries[i];
        const FolderEntry& b = listing.entries[j];
        // Decided before the direction is applied, so folders stay on top in descending order too.
        if (a.isFolder != b.isFolder) return a.isFolder;
        int c = 0;
        switch (column) {
            case FolderModel::kModifiedColumn: c = compareValues(a.modified, b.modified); break;
            case FolderModel::kTypeColumn: c = compareTypes(a, b); break;
            case FolderModel::kSizeColumn: c = compareValues(a.size, b.size); break;
            default: break;
        }
        // nameKeys runs parallel to entries, so one index serves both. Sorting by name arrives
        // here with c still 0.
        if (c == 0) c = listing.nameKeys[i].compare(listing.nameKeys[j]);
        if (c == 0) c = a.name.compare(b.name);
        if (c == 0) return i < j;
        // The direction also turns the tie-breaks round: files of equal size, sorted descending,
        // run backwards by name.
        return descending ? c > 0 : c < 0;
    });
    return rows;
}

}  // namespace

// The link from listing jobs back to the model: cleared when the model goes, so a job that ends later
// delivers nothing.
struct FolderModel::Channel {
    // Guards model. A job holds it from testing the pointer until its call is posted, so the model
    // cannot be destroyed in between.
    std::mutex mutex;
    FolderModel* model = nullptr;
    // The newest generation, kept here so that a job can read it without touching the model.
    std::atomic<uint64_t> latest{0};
};

FolderModel::FolderModel(QObject* parent)
    : QAbstractTableModel(parent), m_channel(std::make_shared<Channel>()), m_listing(std::make_shared<Listing>()) {
    m_channel->model = this;
    const QFileIconProvider icons;
    m_folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    m_fileIcon = icons.icon(QAbstractFileIconProvider::File);
}

FolderModel::~FolderModel() {
    // Waits for a job that is just posting. A call already queued is dropped by Qt when the
    // receiving object is destroyed.
    const std::lock_guard lock(m_channel->mutex);
    m_channel->model = nullptr;
}

void FolderModel::setFolder(const std::u16string& folder) {
    beginResetModel();
    m_folder = folder;
    m_listing = std::make_shared<Listing>();
    m_order.clear();
    m_loading = true;
    endResetModel();

    const uint64_t generation = ++m_generation;
    m_channel->latest = generation;
    // The job captures copies and the shared channel, not the model itself, because it may outlive
    // the model. The sort settings travel with it so that takeListing can tell whether they
    // changed meanwhile.
    QThreadPool::globalInstance()->start([channel = m_channel, generation, folder, column = m_sortColumn,
                                          order = m_sortOrder] {
        auto listing = std::make_shared<Listing>();
        // A folder that cannot be listed goes on as an empty listing, so loading still ends and
        // folderLoaded is still emitted.
        if (auto entries = platform::listFolder(folder)) listing->entries = std::move(*entries);
        if (channel->latest != generation) return;  // the user has moved on
        const QCollator collator = nameCollator();
        // One key per entry, made once, spares the sort a full collation at each comparison.
        listing->nameKeys.reserve(listing->entries.size());
        for (const FolderEntry& entry : listing->entries)
            listing->nameKeys.push_back(collator.sortKey(QString::fromStdU16String(entry.name)));
        listing->order = sortedOrder(*listing, column, order);

        const std::lock_guard lock(channel->mutex);
        if (FolderModel* model = channel->model) {
            // Queued, so takeListing runs on the model's own thread, where the views read these
            // members.
            QMetaObject::invokeMethod(
                model,
                [model, generation, listing, column, order] { model->takeListing(generation, listing, column, order); },
                Qt::QueuedConnection);
        }
    });
}

void FolderModel::takeListing(uint64_t generation, const std::shared_ptr<Listing>& listing, int column,
                              Qt::SortOrder order) {
    // Tested again because setFolder may have run after the job's own test, while this call waited
    // in the queue.
    if (generation != m_generation) return;
    beginResetModel();
    m_listing = listing;
    m_order = std::move(listing->order);
    // The view's sort order changed while the folder was listed.
    if (column != m_sortColumn || order != m_sortOrder) m_order = sortedOrder(*m_listing, m_sortColumn, m_sortOrder);
    // Cleared before endResetModel, so whatever reacts to the reset already finds loading
    // finished.
    m_loading = false;
    endResetModel();
    emit folderLoaded(QString::fromStdU16String(m_folder));
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_namesOnly ? 1 : kColumnCount;
}

void FolderModel::setNamesOnly(bool namesOnly) {
    if (namesOnly == m_namesOnly) return;
    if (namesOnly) {
        // columnCount depends on m_namesOnly, so the flag must change between the begin and end
        // calls: views need the old count before and the new one after.
        beginRemoveColumns({}, kNameColumn + 1, kColumnCount - 1);
        m_namesOnly = true;
        endRemoveColumns();
    } else {
        beginInsertColumns({}, kNameColumn + 1, kColumnCount - 1);
        m_namesOnly = false;
        endInsertColumns();
    }
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes before the row is used to look up an
    // entry.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const FolderEntry& e = entry(index.row());
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kNameColumn: return QString::fromStdU16String(e.name);
                case kModifiedColumn: return modifiedText(e);
                case kTypeColumn: return typeText(e);
                case kSizeColumn: return sizeText(e);
                default: return {};
            }
        case Qt::DecorationRole:
            if (index.column() == kNameColumn) return e.isFolder ? m_folderIcon : m_fileIcon;
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kSizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && section == kSizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case kNameColumn: return tr("名称");
        case kModifiedColumn: return tr("修改日期");
        case kTypeColumn: return tr("类型");
        case kSizeColumn: return tr("大小");
        default: return {};
    }
}

void FolderModel::sort(int column, Qt::SortOrder order) {
    // Qt passes -1 for no sort column; that falls back to the name.
    if (column < 0 || column >= kColumnCount) column = kNameColumn;
    if (column == m_sortColumn && order == m_sortOrder) return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The settings are stored first, so a listing still under way is re-sorted by them when it
    // arrives.
    if (m_order.empty()) return;

    // Must precede persistentIndexList(), since views may create persistent indexes in answer to
    // this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<uint32_t> order2 = sortedOrder(*m_listing, column, order);
    // The inverse of the new order, from entry to row: order2 {2, 0, 1} gives rowOf {1, 2, 0}.
    std::vector<int> rowOf(order2.size());
    for (size_t row = 0; row < order2.size(); ++row) rowOf[order2[row]] = static_cast<int>(row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // m_order must still be the old order here: it turns the old row into an entry, and rowOf
    // turns that into the new row.
    for (const QModelIndex& index : before) after << this->index(rowOf[m_order[index.row()]], index.column());
    m_order = std::move(order2);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString FolderModel::typeText(const FolderEntry& entry) {
    if (entry.isFolder) return tr("文件夹");
    const std::u16string_view extension = extensionOf(entry);
    if (extension.empty()) return tr("文件");
    return tr("%1 文件").arg(QString::fromStdU16String(std::u16string(extension)).toUpper());
}

// Sizes as Windows shows them: whole kilobytes, rounded up, with digit grouping.
QString FolderModel::sizeText(const FolderEntry& entry) {
    if (entry.isFolder) return {};
    // Rounds up without adding to the size first, which could overflow: 0 gives 0, 1 and 1024 give
    // 1, 1025 gives 2.
    const qulonglong kilobytes = entry.size / 1024 + (entry.size % 1024 != 0 ? 1 : 0);
    return tr("%1 KB").arg(QLocale(QLocale::Chinese, QLocale::China).toString(kilobytes));
}

QString FolderModel::modifiedText(const FolderEntry& entry) {
    // Zero counts as no known time and leaves the cell blank.
    if (entry.modified == 0) return {};
    return QDateTime::fromSecsSinceEpoch(entry.modified).toString(QStringLiteral("yyyy/M/d H:mm"));
}

}  // namespace quill
