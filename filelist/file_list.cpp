#include "filelist/file_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quill {
namespace {

// Units of names no row refers to that are kept before the names are copied afresh.
constexpr size_t kCompactSlack = 65536;

}  // namespace

FileList::NameArena::Ref FileList::NameArena::add(std::u16string_view name) {
    if (name.empty()) return {};
    const auto size = static_cast<uint32_t>(std::min<size_t>(name.size(), UINT32_MAX));
    // A name longer than the blocks (no file system takes one) fills a block of its own.
    const bool alone = name.size() >= kLong || name.size() > kLargestBlock / 16;
    if (alone || m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < size) {
        const uint32_t previous = m_blocks.empty() ? 0 : m_blocks.back().capacity;
        const uint32_t capacity = alone ? static_cast<uint32_t>(name.size())
                                        : std::max(size, std::clamp(previous * 2, kFirstBlock, kLargestBlock));
        if (alone && name.size() > UINT32_MAX) throw std::length_error("file name too long");
        m_blocks.push_back(Block{std::make_unique_for_overwrite<char16_t[]>(capacity), 0, capacity});
    }
    Block& block = m_blocks.back();
    std::char_traits<char16_t>::copy(block.data.get() + block.used, name.data(), name.size());
    const Ref ref{static_cast<uint32_t>(m_blocks.size() - 1), static_cast<uint16_t>(alone ? 0 : block.used),
                  alone ? kLong : static_cast<uint16_t>(name.size())};
    block.used += size;
    m_units += size;
    // A block that can take no further name is not looked at again; a name alone is never followed.
    if (alone) block.capacity = block.used;
    return ref;
}

bool FileList::NameArena::overwrite(Ref& ref, std::u16string_view name) {
    if (ref.size == kLong || name.size() > ref.size) return false;
    if (!name.empty()) {
        // The name may be this very one or a part of it.
        std::char_traits<char16_t>::move(m_blocks[ref.block].data.get() + ref.offset, name.data(), name.size());
    }
    ref.size = static_cast<uint16_t>(name.size());
    return true;
}

std::u16string_view FileList::cell(size_t row, Column column) const {
    const Row& r = m_rows[row];
    switch (column) {
        case Column::OriginalName: return originalName(row);
        case Column::NewName: return newName(row);
        case Column::Status: return statusText(r.status);
        case Column::Folder: return m_folders[r.folder];
    }
    return {};
}

std::u16string FileList::fullPath(size_t row) const {
    const std::u16string& folderCell = folder(row);
    const std::u16string_view name = originalName(row);
    std::u16string path;
    path.reserve(folderCell.size() + name.size());
    path.append(folderCell).append(name);
    return path;
}

void FileList::appendRow(std::u16string_view name, std::u16string_view folder) {
    appendRow(name, internFolder(folder));
}

void FileList::appendRow(std::u16string_view name, uint32_t folderId) {
    m_rows.push_back(
        Row{m_originals.add(name), {}, folderId, m_generation, Status::Unprocessed, Status::Unprocessed, true});
    if (!m_ruleIndex.empty()) m_ruleIndex.push_back(0);  // not pending: the rule never asks
    ++m_changes;
}

void FileList::setOriginalName(size_t row, std::u16string_view name) {
    computeIfStale(row);
    Row& r = m_rows[row];
    if (r.newIsOriginal && name != originalName(row)) {
        // The new name keeps the text it had, which the original name no longer holds.
        r.newName = m_newNames.add(originalName(row));
        r.newIsOriginal = false;
    }
    if (!m_originals.overwrite(r.original, name)) r.original = m_originals.add(name);
    // After a rename the two are alike again, and kept once.
    if (!r.newIsOriginal && m_newNames.view(r.newName) == originalName(row)) r.newIsOriginal = true;
    ++m_changes;
}

void FileList::setNewName(size_t row, std::u16string_view name) {
    markComputed(row);
    storeNewName(row, name);
    ++m_changes;
}

void FileList::storeNewName(size_t row, std::u16string_view name) const {
    Row& r = const_cast<Row&>(m_rows[row]);
    // Most new names are the original one as it stands: those take no room of their own.
    if (name == m_originals.view(r.original)) {
        r.newIsOriginal = true;
        return;
    }
    if (r.newIsOriginal || !m_newNames.overwrite(r.newName, name)) r.newName = m_newNames.add(name);
    r.newIsOriginal = false;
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
    m_ruleIndex.clear();
    m_pending = m_rows.size();
    m_firstPending = 0;
    // Every row's new name is the new rule's (no pending row's is read): the old ones are not needed.
    m_newNames.clear();
    if (m_originals.units() > 2 * liveOriginalUnits() + kCompactSlack) compactNames();
    ++m_changes;
    if (m_pending == 0) m_rule = nullptr;
}

void FileList::computeRow(size_t row) const {
    m_rule(originalName(row), m_ruleIndex.empty() ? row : m_ruleIndex[row], m_computed);
    markComputed(row);
    storeNewName(row, m_computed);
}

void FileList::markComputed(size_t row) const {
    if (!isPending(row)) return;
    m_rows[row].ruleComputed = m_generation;
    m_rows[row].newIsOriginal = true;  // the name it referred to went with the rule before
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
    std::vector<bool> doomed(m_rows.size(), false);
    size_t doomedCount = 0;
    for (size_t row : rows) {
        if (row < m_rows.size() && !doomed[row]) {
            doomed[row] = true;
            ++doomedCount;
        }
    }
    if (doomedCount == 0) return;
    // The rows that stay keep the names their old indices give them: a pending row remembers its index
    // for the rule.
    if (m_pending > 0 && m_ruleIndex.empty()) {
        if (m_rows.size() > UINT32_MAX) {
            computeAllNewNames();
        } else {
            m_ruleIndex.resize(m_rows.size());
            for (size_t i = 0; i < m_rows.size(); ++i) m_ruleIndex[i] = static_cast<uint32_t>(i);
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (doomed[i]) {
            if (isPending(i)) --m_pending;
            continue;
        }
        if (kept != i) {
            m_rows[kept] = m_rows[i];
            if (!m_ruleIndex.empty()) m_ruleIndex[kept] = m_ruleIndex[i];
        }
        ++kept;
    }
    m_rows.resize(kept);
    if (!m_ruleIndex.empty()) m_ruleIndex.resize(kept);
    m_firstPending = 0;
    if (m_pending == 0) {
        m_rule = nullptr;
        m_ruleIndex.clear();
    }
    if (m_originals.units() > 2 * liveOriginalUnits() + kCompactSlack ||
        m_newNames.units() > 2 * liveNewUnits() + kCompactSlack) {
        compactNames();
    }
    ++m_changes;
}

size_t FileList::liveOriginalUnits() const {
    size_t units = 0;
    for (const Row& r : m_rows) units += m_originals.view(r.original).size();
    return units;
}

size_t FileList::liveNewUnits() const {
    size_t units = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Row& r = m_rows[row];
        if (!r.newIsOriginal && !isPending(row)) units += m_newNames.view(r.newName).size();
    }
    return units;
}

// Names no row refers to any more take room until the rows' names are copied afresh.
void FileList::compactNames() {
    NameArena originals, newNames;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        Row& r = m_rows[row];
        r.original = originals.add(m_originals.view(r.original));
        if (!r.newIsOriginal && !isPending(row)) r.newName = newNames.add(m_newNames.view(r.newName));
    }
    m_originals = std::move(originals);
    m_newNames = std::move(newNames);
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
    m_originals.clear();
    m_newNames.clear();
    m_rule = nullptr;
    m_ruleIndex.clear();
    m_pending = 0;
    m_firstPending = 0;
    ++m_changes;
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
