#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist/status.h"

namespace quill {

enum class Column : int { OriginalName = 0, NewName = 1, Status = 2, Folder = 3 };
inline constexpr int kColumnCount = 4;

// Rows the user has selected, ascending.
using Selection = std::vector<size_t>;

// The work list: one row per added file or folder, in the order added. Each row has four cells:
// original name, new name, status and folder (ending in its separator); the full path of a row's file
// is its folder followed directly by its original name. Folders are stored once and shared by rows.
class FileList {
public:
    size_t rowCount() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // Views stay valid until the row is changed or removed.
    std::u16string_view cell(size_t row, Column column) const;
    const std::u16string& originalName(size_t row) const { return m_rows[row].originalName; }
    const std::u16string& newName(size_t row) const { return m_rows[row].newName; }
    const std::u16string& folder(size_t row) const { return m_folders[m_rows[row].folder]; }
    Status status(size_t row) const { return m_rows[row].status; }
    std::u16string fullPath(size_t row) const;

    void setOriginalName(size_t row, std::u16string_view name) { m_rows[row].originalName.assign(name); }
    void setNewName(size_t row, std::u16string_view name) { m_rows[row].newName.assign(name); }
    void setStatus(size_t row, Status status) { m_rows[row].status = status; }

    // Gives direct access to a row's new-name buffer so a preview pass can reuse its capacity.
    std::u16string& newNameBuffer(size_t row) { return m_rows[row].newName; }

    // Adds a row at the end: name, name, "未处理", folder.
    void appendRow(std::u16string_view name, std::u16string_view folder);
    void appendRow(std::u16string_view name, uint32_t folderId);  // an id from folderId()

    // Every row's new name takes the text of its original name.
    void resetNewNames();

    // Removes the given rows (any order; repeats and out-of-range indices are ignored).
    void deleteRows(std::vector<size_t> rows);

    void clear();

    // Identifies a folder for fast comparison; folders that were never added have none.
    static constexpr uint32_t kNoFolder = UINT32_MAX;
    uint32_t folderId(std::u16string_view folder) const;
    uint32_t folderIdOfRow(size_t row) const { return m_rows[row].folder; }

private:
    struct Row {
        std::u16string originalName;
        std::u16string newName;
        uint32_t folder;
        Status status;
    };

    uint32_t internFolder(std::u16string_view folder);

    std::vector<Row> m_rows;
    std::deque<std::u16string> m_folders;  // deque: the map's keys view into stable elements
    std::unordered_map<std::u16string_view, uint32_t> m_folderIds;
};

}  // namespace quill
