#include "filelist/add_paths.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace quill {
namespace {

// Open addressing over row indices with part of the hash kept beside each, so that a probe touches a
// row's strings only when the hashes agree: 8 bytes a slot, filled a third to two thirds.
class RowIndex {
public:
    RowIndex(const FileList& list, size_t expected)
        : m_list(list), m_slots(std::bit_ceil(expected + expected / 2 + 16)), m_mask(m_slots.size() - 1) {}

    static size_t hashOf(std::u16string_view name, uint32_t folder) {
        return std::hash<std::u16string_view>{}(name) ^ (size_t{folder} * 0x9E3779B97F4A7C15ull);
    }

    bool contains(std::u16string_view name, uint32_t folder, size_t hash) const {
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.row == kEmpty) return false;
            if (slot.hash == static_cast<uint32_t>(hash >> 32) && m_list.folderIdOfRow(slot.row) == folder &&
                m_list.originalName(slot.row) == name) {
                return true;
            }
        }
    }

    void insert(size_t row, size_t hash) {
        size_t i = hash & m_mask;
        while (m_slots[i].row != kEmpty) i = (i + 1) & m_mask;
        m_slots[i] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(row)};
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;  // the bits above those that choose the slot
        uint32_t row = kEmpty;
    };

    const FileList& m_list;
    std::vector<Slot> m_slots;
    size_t m_mask;
};

}  // namespace

size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style) {
    // Rows are counted in 32 bits here: four billion rows would take a hundred gigabytes first.
    if (list.rowCount() + paths.size() >= UINT32_MAX) return 0;
    RowIndex index(list, list.rowCount() + paths.size());
    list.reserveRows(list.rowCount() + paths.size());
    for (size_t row = 0; row < list.rowCount(); ++row) {
        index.insert(row, RowIndex::hashOf(list.originalName(row), list.folderIdOfRow(row)));
    }

    // Picked paths come a folder at a time, so the folder of the previous path is usually the next one's.
    std::u16string_view lastFolder;
    uint32_t lastFolderId = FileList::kNoFolder;
    size_t appended = 0;
    for (const std::u16string& path : paths) {
        const PathParts parts = splitPath(path, style);
        const size_t folderLength = parts.drive.size() + parts.directory.size();
        const std::u16string_view folder = std::u16string_view(path).substr(0, folderLength);
        const std::u16string_view name = std::u16string_view(path).substr(folderLength);

        if (lastFolderId == FileList::kNoFolder || folder != lastFolder) {
            lastFolderId = list.folderId(folder);
            lastFolder = folder;
        }
        if (lastFolderId == FileList::kNoFolder) {
            list.appendRow(name, folder);
            lastFolderId = list.folderIdOfRow(list.rowCount() - 1);
        } else {
            const size_t hash = RowIndex::hashOf(name, lastFolderId);
            if (index.contains(name, lastFolderId, hash)) continue;
            list.appendRow(name, lastFolderId);
        }
        const size_t row = list.rowCount() - 1;
        index.insert(row, RowIndex::hashOf(name, lastFolderId));
        ++appended;
    }
    return appended;
}

}  // namespace quill
