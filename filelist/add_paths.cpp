#include "filelist/add_paths.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quill {

// Open addressing over row indices with part of the hash kept beside each, so that a probe touches a
// row's strings only when the hashes agree: 8 bytes a slot, filled a third to two thirds.
class PathAdder::Index {
public:
    Index(const FileList& list, size_t expected) : m_list(list) { resize(expected); }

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
        if ((m_count + 1) * 3 > m_slots.size() * 2) resize(m_count * 2);
        place(row, hash);
        ++m_count;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;  // the bits above those that choose the slot
        uint32_t row = kEmpty;
    };

    void place(size_t row, size_t hash) {
        size_t i = hash & m_mask;
        while (m_slots[i].row != kEmpty) i = (i + 1) & m_mask;
        m_slots[i] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(row)};
    }

    // Room for `expected` rows; the rows placed so far are placed again.
    void resize(size_t expected) {
        const std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::bit_ceil(expected + expected / 2 + 16)));
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.row != kEmpty)
                place(slot.row, hashOf(m_list.originalName(slot.row), m_list.folderIdOfRow(slot.row)));
        }
    }

    const FileList& m_list;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

PathAdder::PathAdder(FileList& list, size_t expected, PathStyle style)
    : m_list(list), m_index(std::make_unique<Index>(list, list.rowCount() + expected)), m_style(style) {
    list.reserveRows(list.rowCount() + expected);
    for (size_t row = 0; row < list.rowCount(); ++row) {
        m_index->insert(row, Index::hashOf(list.originalName(row), list.folderIdOfRow(row)));
    }
}

PathAdder::~PathAdder() = default;

bool PathAdder::add(std::u16string_view path) {
    // Rows are counted in 32 bits here: four billion rows would take a hundred gigabytes first.
    if (m_list.rowCount() >= UINT32_MAX - 1) return false;
    const PathParts parts = splitPath(path, m_style);
    const size_t folderLength = parts.drive.size() + parts.directory.size();
    const std::u16string_view folder = path.substr(0, folderLength);
    const std::u16string_view name = path.substr(folderLength);

    if (m_lastFolderId == FileList::kNoFolder || folder != m_lastFolder) {
        m_lastFolderId = m_list.folderId(folder);
        m_lastFolder.assign(folder);
    }
    if (m_lastFolderId == FileList::kNoFolder) {
        m_list.appendRow(name, folder);
        m_lastFolderId = m_list.folderIdOfRow(m_list.rowCount() - 1);
    } else {
        const size_t hash = Index::hashOf(name, m_lastFolderId);
        if (m_index->contains(name, m_lastFolderId, hash)) return false;
        m_list.appendRow(name, m_lastFolderId);
    }
    m_index->insert(m_list.rowCount() - 1, Index::hashOf(name, m_lastFolderId));
    ++m_appended;
    return true;
}

size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style) {
    PathAdder adder(list, paths.size(), style);
    for (const std::u16string& path : paths) adder.add(path);
    return adder.appended();
}

}  // namespace quill
