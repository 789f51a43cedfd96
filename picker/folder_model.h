#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QIcon>

#include "platform/folder_listing.h"

namespace quill {

// The picker's folder view: the entries of one folder as the platform lists them, every name kept
// exactly (a name that is not valid UTF-8 is shown and picked as it is on disk), folders first, then
// files, each group in the order of the sort column. The listing and its sorting run off the
// interface thread; the rows arrive together, announced by folderLoaded().
class FolderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kNameColumn, kModifiedColumn, kTypeColumn, kSizeColumn, kColumnCount };

    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    // Empties the view and starts listing `folder`; a listing of an earlier folder that is still
    // running is dropped when it ends.
    void setFolder(const std::u16string& folder);
    const std::u16string& folder() const { return m_folder; }
    bool isLoading() const { return m_loading; }

    // Only the name column, for a view that shows nothing else: a screen reader then meets each entry
    // once, not once for every column.
    void setNamesOnly(bool namesOnly);
    bool namesOnly() const { return m_namesOnly; }

    const platform::FolderEntry& entry(int row) const { return m_listing->entries[m_order[row]]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The texts of the type, size and date columns.
    static QString typeText(const platform::FolderEntry& entry);
    static QString sizeText(const platform::FolderEntry& entry);
    static QString modifiedText(const platform::FolderEntry& entry);

    // A folder's entries with a collation key per name, and the order in which they were sorted.
    struct Listing {
        std::vector<platform::FolderEntry> entries;
        std::vector<QCollatorSortKey> nameKeys;
        std::vector<uint32_t> order;  // row -> entry
    };

signals:
    // Every entry of `folder` is listed (none where the folder could not be read).
    void folderLoaded(const QString& folder);

private:
    struct Channel;
    void takeListing(uint64_t generation, const std::shared_ptr<Listing>& listing, int column, Qt::SortOrder order);

    std::shared_ptr<Channel> m_channel;
    std::u16string m_folder;
    std::shared_ptr<Listing> m_listing;
    std::vector<uint32_t> m_order;
    uint64_t m_generation = 0;
    bool m_loading = false;
    bool m_namesOnly = false;
    int m_sortColumn = kNameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};

}  // namespace quill
