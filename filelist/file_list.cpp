#include "filelist/file_list.h"

#include <utility>

namespace quill {

std::u16string_view FileList::cell(size_t row, Column column) const {
    const Row& r = m_rows[row];
    switch (column) {
        case Column::OriginalName: return r.originalName;
        case Column::NewName: return r.newName;
        case Column::Status: return statusText(r.status);
        case Column::Folder: return m_folders[r.folder];
    }
    return {};
}

std::u16string FileList::fullPath(size_t row) const {
    const Row& r = m_rows[row];
    std::u16string path;
    path.reserve(m_folders[r.folder].size() + r.originalName.size());
    path.append(m_folders[r.folder]).append(r.originalName);
    return path;
}

void FileList::appendRow(std::u16string_view name, std::u16string_view folder) {
    appendRow(name, internFolder(folder));
}

void FileList::appendRow(std::u16string_view name, uint32_t folderId) {
    m_rows.push_back(Row{std::u16string(name), std::u16string(name), folderId, Status::Unprocessed});
}

void FileList::resetNewNames() {
    for (Row& r : m_rows) r.newName.assign(r.originalName);
}

void FileList::deleteRows(std::vector<size_t> rows) {
    std::vector<bool> doomed(m_rows.size(), false);
    for (size_t row : rows) {
        if (row < m_rows.size()) doomed[row] = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!doomed[i]) {
            if (kept != i) m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
    }
    m_rows.resize(kept);
}

void FileList::clear() { m_rows.clear(); }

uint32_t FileList::folderId(std::u16string_view folder) const {
    const auto it = m_folderIds.find(folder);
    return it == m_folderIds.end() ? kNoFolder : it->second;
}

uint32_t FileList::internFolder(std::u16string_view folder) {
    if (const uint32_t id = folderId(folder); id != kNoFolder) return id;
    const auto id = static_cast<uint32_t>(m_folders.size());
    m_folders.emplace_back(folder);
    m_folderIds.emplace(m_folders.back(), id);
    return id;
}

}  // namespace quill
