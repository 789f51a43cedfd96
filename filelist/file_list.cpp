#include "filelist/file_list.h"

#include <algorithm>
#include <utility>

namespace quill {

std::u16string_view FileList::cell(size_t row, Column column) const {
    const Row& r = m_rows[row];
    switch (column) {
        case Column::OriginalName: return r.originalName;
        case Column::NewName: return newName(row);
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
    m_rows.push_back(Row{std::u16string(name), std::u16string(name), folderId, Status::Unprocessed, Status::Unprocessed,
                         m_generation});
}

void FileList::resetNewNames() {
    setNewNameRule([](std::u16string_view original, size_t, std::u16string& out) { out.assign(original); });
}

void FileList::setNewNameRule(NewNameRule rule) {
    if (++m_generation == 0) {
        // After four billion rules the generations come round again: no row may look current by chance.
        for (const Row& r : m_rows) r.ruleComputed = 0;
        m_generation = 1;
    }
    m_rule = std::move(rule);
    m_pending = m_rows.size();
    m_firstPending = 0;
    if (m_pending == 0) m_rule = nullptr;
}

void FileList::computeRow(size_t row) const {
    const Row& r = m_rows[row];
    m_rule(r.originalName, row, r.newName);
    markComputed(row);
}

void FileList::markComputed(size_t row) const {
    if (!isPending(row)) return;
    m_rows[row].ruleComputed = m_generation;
    // The last pending row lets the rule go.
    if (--m_pending == 0) m_rule = nullptr;
}

size_t FileList::computeNewNames(size_t first, size_t end) const {
    end = std::min(end, m_rows.size());
    size_t computed = 0;
    for (size_t row = first; row < end && m_pending > 0; ++row) {
        if (!isPending(row)) continue;
        computeRow(row);
        ++computed;
    }
    return computed;
}

bool FileList::computeNextNewNames(size_t budget) const {
    while (budget > 0 && m_pending > 0 && m_firstPending < m_rows.size()) {
        if (isPending(m_firstPending)) {
            computeRow(m_firstPending);
            --budget;
        }
        ++m_firstPending;
    }
    return m_pending > 0;
}

void FileList::deleteRows(std::vector<size_t> rows) {
    // The rows that stay keep the names their old indices gave them.
    computeAllNewNames();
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

bool FileList::reorder(const std::vector<size_t>& newOrder) {
    if (newOrder.size() != m_rows.size()) return false;
    std::vector<bool> taken(m_rows.size(), false);
    for (size_t from : newOrder) {
        if (from >= m_rows.size() || taken[from]) return false;
        taken[from] = true;
    }
    computeAllNewNames();
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (size_t from : newOrder) rows.push_back(std::move(m_rows[from]));
    m_rows = std::move(rows);
    return true;
}

void FileList::clear() {
    m_rows.clear();
    m_rule = nullptr;
    m_pending = 0;
}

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
