#include "filelist/add_paths.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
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

// Open addressing over row indices with the hash kept beside each, so that a probe touches a row's
// strings only when the hashes agree.
class RowIndex {
public:
    RowIndex(const FileList& list, size_t expected)
        : m_list(list), m_slots(std::bit_ceil(expected * 2 + 16)), m_mask(m_slots.size() - 1) {}

    static size_t hashOf(std::u16string_view name, uint32_t folderKey) {
        return std::hash<std::u16string_view>{}(name) ^ (size_t{folderKey} * 0x9E3779B97F4A7C15ull);
    }

    // `keyOfRow` gives the key of a row's folder: folders of one normal spelling share one.
    template <typename KeyOfRow>
    bool contains(std::u16string_view name, uint32_t folderKey, size_t hash, KeyOfRow&& keyOfRow) const {
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.row == kEmpty) return false;
            if (slot.hash == hash && keyOfRow(slot.row) == folderKey && m_list.originalName(slot.row) == name) {
                return true;
            }
        }
    }

    void insert(size_t row, size_t hash) {
        size_t i = hash & m_mask;
        while (m_slots[i].row != kEmpty) i = (i + 1) & m_mask;
        m_slots[i] = Slot{hash, row};
    }

private:
    static constexpr size_t kEmpty = SIZE_MAX;
    struct Slot {
        size_t hash = 0;
        size_t row = kEmpty;
    };

    const FileList& m_list;
    std::vector<Slot> m_slots;
    size_t m_mask;
};

// One key for every normal spelling of the folders met in one call, so that the index compares
// numbers; each folder's spelling is made normal once.
class FolderKeys {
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

}  // namespace

size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style) {
    FolderKeys keys(list, style);
    const auto keyOfRow = [&keys](size_t row) { return keys.ofRow(row); };
    RowIndex index(list, list.rowCount() + paths.size());
    for (size_t row = 0; row < list.rowCount(); ++row) {
        index.insert(row, RowIndex::hashOf(list.originalName(row), keys.ofRow(row)));
    }

    // Picked paths come a folder at a time, so the folder of the previous path is usually the next one's.
    std::u16string_view lastFolder;
    uint32_t lastFolderId = FileList::kNoFolder;
    uint32_t lastKey = 0;
    bool first = true;
    size_t appended = 0;
    for (const std::u16string& path : paths) {
        const PathParts parts = splitPath(path, style);
        const size_t folderLength = parts.drive.size() + parts.directory.size();
        const std::u16string_view folder = std::u16string_view(path).substr(0, folderLength);
        const std::u16string_view name = std::u16string_view(path).substr(folderLength);

        if (first || folder != lastFolder) {
            lastFolderId = list.folderId(folder);
            lastFolder = folder;
            lastKey = keys.ofSpelling(folder);
            first = false;
        }
        // A folder spelled anew may still be a listed one, so the index is asked every time.
        const size_t hash = RowIndex::hashOf(name, lastKey);
        if (index.contains(name, lastKey, hash, keyOfRow)) continue;
        if (lastFolderId == FileList::kNoFolder) {
            list.appendRow(name, folder);
            lastFolderId = list.folderIdOfRow(list.rowCount() - 1);
        } else {
            list.appendRow(name, lastFolderId);
        }
        index.insert(list.rowCount() - 1, hash);
        ++appended;
    }
    return appended;
}

}  // namespace quill
