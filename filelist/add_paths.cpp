#include "filelist/add_paths.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {

namespace {

// The spelling in which two folders are compared: one file reached through two spellings of its
// folder would otherwise become two rows, and the second would fail. Only what cannot change which
// folder is meant goes: repeated separators and "." parts; on Windows also the \\?\ prefix, the
// slash as separator and the drive letter's case. ".." parts stay: a link may stand before them.
std::u16string normalFolder(std::u16string_view folder, PathStyle style) {
    const bool windows = style == PathStyle::Windows;
    const char16_t separator = windows ? u'\\' : u'/';
    std::u16string text(folder);
    if (windows) {
        for (char16_t& c : text) c = c == u'/' ? u'\\' : c;
        if (text.starts_with(u"\\\\?\\UNC\\")) {
            text.erase(2, 6);
        } else if (text.starts_with(u"\\\\?\\")) {
            text.erase(0, 4);
        }
        if (text.size() >= 2 && text[1] == u':' && text[0] >= u'a' && text[0] <= u'z') text[0] -= u'a' - u'A';
    }
    // A network path keeps its two leading separators.
    const size_t keep = windows && text.starts_with(u"\\\\") ? 2 : 0;
    std::u16string out = text.substr(0, keep);
    for (size_t at = keep; at < text.size();) {
        const size_t end = std::min(text.find(separator, at), text.size());
        const std::u16string_view part = std::u16string_view(text).substr(at, end - at);
        const bool dropped = (part.empty() && at > keep) || part == u".";
        if (!dropped) {
            out.append(part);
            if (end < text.size()) out += separator;
        }
        at = end + 1;
    }
    return out;
}

}  // namespace

// One key for every normal spelling of the folders met, so that the index compares numbers; each
// folder's spelling is made normal once.
class PathAdder::FolderKeys {
public:
    FolderKeys(const FileList& list, PathStyle style) : m_list(list), m_style(style) {}

    uint32_t ofSpelling(std::u16string_view folder) {
        return m_keys.try_emplace(normalFolder(folder, m_style), static_cast<uint32_t>(m_keys.size())).first->second;
    }
    uint32_t ofRow(size_t row) {
        const uint32_t id = m_list.folderIdOfRow(row);
        if (id >= m_keyOfFolder.size()) m_keyOfFolder.resize(size_t{id} + 1, kUnknown);
        if (m_keyOfFolder[id] == kUnknown) m_keyOfFolder[id] = ofSpelling(m_list.folder(row));
        return m_keyOfFolder[id];
    }

private:
    static constexpr uint32_t kUnknown = UINT32_MAX;
    const FileList& m_list;
    PathStyle m_style;
    std::vector<uint32_t> m_keyOfFolder;
    std::unordered_map<std::u16string, uint32_t> m_keys;
};

// Open addressing over row indices with part of the hash kept beside each, so that a probe touches a
// row's strings only when the hashes agree: 8 bytes a slot, filled a third to two thirds.
class PathAdder::Index {
public:
    Index(const FileList& list, FolderKeys& keys, size_t expected) : m_list(list), m_keys(keys) { resize(expected); }

    // Eight bytes of the name a step, mixed well enough at the end for the low bits to pick the slot
    // and the high ones to tell names apart: a fraction of the cost of the standard string hash.
    static uint64_t hashOf(std::u16string_view name, uint32_t folder) {
        constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
        uint64_t h = (uint64_t{folder} << 32 | name.size()) * kOdd;
        const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
        size_t left = name.size() * sizeof(char16_t);
        for (; left >= 8; left -= 8, bytes += 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            h = std::rotl((h ^ word) * kOdd, 27);
        }
        if (left > 0) {
            uint64_t word = 0;
            std::memcpy(&word, bytes, left);
            h = std::rotl((h ^ word) * kOdd, 27);
        }
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

    bool contains(std::u16string_view name, uint32_t folder, uint64_t hash) const {
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.row == kEmpty) return false;
            if (slot.hash == static_cast<uint32_t>(hash >> 32) && m_keys.ofRow(slot.row) == folder &&
                m_list.originalName(slot.row) == name) {
                return true;
            }
        }
    }

    void prefetch(uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }

    void insert(size_t row, uint64_t hash) {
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

    void place(size_t row, uint64_t hash) {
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
            if (slot.row != kEmpty) place(slot.row, hashOf(m_list.originalName(slot.row), m_keys.ofRow(slot.row)));
        }
    }

    const FileList& m_list;
    FolderKeys& m_keys;  // the folder of a row, by its normal spelling
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

PathAdder::PathAdder(FileList& list, size_t expected, PathStyle style)
    : m_list(list),
      m_keys(std::make_unique<FolderKeys>(list, style)),
      m_style(style),
      m_expectedRows(list.rowCount() + expected) {
    list.reserveRows(m_expectedRows);
    if (!list.empty()) startIndex();
}

PathAdder::~PathAdder() { finish(); }

void PathAdder::startIndex() {
    m_index = std::make_unique<Index>(m_list, *m_keys, std::max(m_expectedRows, m_list.rowCount()));
    for (size_t row = 0; row < m_list.rowCount(); ++row) {
        m_index->insert(row, Index::hashOf(m_list.originalName(row), m_keys->ofRow(row)));
    }
}

void PathAdder::add(std::u16string_view path) {
    const PathParts parts = splitPath(path, m_style);
    const size_t folderLength = parts.drive.size() + parts.directory.size();
    add(path.substr(0, folderLength), path.substr(folderLength));
}

void PathAdder::add(std::u16string_view folder, std::u16string_view name) {
    const bool newFolder =
        m_first || folder.size() != m_lastFolder.size() ||
        (!folder.empty() && std::memcmp(folder.data(), m_lastFolder.data(), folder.size() * sizeof(char16_t)) != 0);
    if (newFolder) {
        m_lastFolder.assign(folder);
        m_lastKey = m_keys->ofSpelling(folder);
        m_first = false;
    }
    if (!m_index) {
        // Onto no rows, paths that come in ascending order of folder key and name are all different
        // (a sorted list, one folder after another): no index is needed until one comes out of order.
        if (m_list.empty() || m_lastKey > m_orderedKey ||
            (m_lastKey == m_orderedKey && name > m_list.originalName(m_list.rowCount() - 1))) {
            appendRow(folder, name, newFolder);
            m_orderedKey = m_lastKey;
            return;
        }
        startIndex();
    }
    if (m_queued - m_appendedUpTo == kAhead) append(m_pending[m_appendedUpTo++ % kAhead]);
    Pending& pending = m_pending[m_queued++ % kAhead];
    pending.newFolder = newFolder;
    pending.path.assign(folder).append(name);
    pending.folderLength = folder.size();
    pending.key = m_lastKey;
    pending.hash = Index::hashOf(name, m_lastKey);
    m_index->prefetch(pending.hash);
}

void PathAdder::finish() {
    while (m_appendedUpTo < m_queued) append(m_pending[m_appendedUpTo++ % kAhead]);
}

void PathAdder::append(const Pending& pending) {
    const std::u16string_view folder = std::u16string_view(pending.path).substr(0, pending.folderLength);
    const std::u16string_view name = std::u16string_view(pending.path).substr(pending.folderLength);
    // A folder spelled anew may still be a listed one, so the index is asked every time.
    if (m_index->contains(name, pending.key, pending.hash)) {
        if (pending.newFolder) m_lastFolderId = m_list.folderId(folder);
        return;
    }
    if (appendRow(folder, name, pending.newFolder)) m_index->insert(m_list.rowCount() - 1, pending.hash);
}

bool PathAdder::appendRow(std::u16string_view folder, std::u16string_view name, bool newFolder) {
    // The folder's id follows the paths, appended or not, so that it always belongs to the spelling
    // of the path before.
    if (newFolder) m_lastFolderId = m_list.folderId(folder);
    // Rows are counted in 32 bits here: four billion rows would take a hundred gigabytes first.
    if (m_list.rowCount() >= UINT32_MAX - 1) return false;
    if (m_lastFolderId == FileList::kNoFolder) {
        m_list.appendRow(name, folder);
        m_lastFolderId = m_list.folderIdOfRow(m_list.rowCount() - 1);
    } else {
        m_list.appendRow(name, m_lastFolderId);
    }
    ++m_appended;
    return true;
}

size_t addPaths(FileList& list, std::vector<std::u16string>&& paths, PathStyle style) {
    PathAdder adder(list, paths.size(), style);
    for (std::u16string& path : paths) {
        adder.add(path);
        std::u16string().swap(path);  // the adder keeps its own copy until the row is made
    }
    adder.finish();
    std::vector<std::u16string>().swap(paths);
    return adder.appended();
}

size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style) {
    PathAdder adder(list, paths.size(), style);
    for (const std::u16string& path : paths) adder.add(path);
    adder.finish();
    return adder.appended();
}

}  // namespace quill
