#include "actions/rename_order.h"

#include <string_view>

#include "platform/rename_temporary.h"

namespace quill {
namespace {

constexpr uint32_t kNoRow = UINT32_MAX;

// The rows that change their names, found by folder cell and original name: open addressing over
// row numbers, so a look-up reads the list's own cells and nothing is copied.
class RowsByOriginal {
public:
    explicit RowsByOriginal(const FileList& list) : m_list(list) {
        size_t capacity = 16;
        while (capacity < list.rowCount() * 2) capacity *= 2;
        m_slots.assign(capacity, kNoRow);
    }

    void add(uint32_t row) {
        size_t i = hashOf(m_list.folderIdOfRow(row), m_list.originalName(row)) & (m_slots.size() - 1);
        while (m_slots[i] != kNoRow) {
            if (sameCell(m_slots[i], m_list.folderIdOfRow(row), m_list.originalName(row))) return;  // the first holds
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i] = row;
    }

    uint32_t find(uint32_t folder, std::u16string_view name) const {
        for (size_t i = hashOf(folder, name) & (m_slots.size() - 1); m_slots[i] != kNoRow;
             i = (i + 1) & (m_slots.size() - 1)) {
            if (sameCell(m_slots[i], folder, name)) return m_slots[i];
        }
        return kNoRow;
    }

private:
    static size_t hashOf(uint32_t folder, std::u16string_view name) {
        uint64_t hash = 1469598103934665603ull ^ folder;  // FNV-1a, then mixed: numbered names differ late
        for (const char16_t unit : name) hash = (hash ^ unit) * 1099511628211ull;
        return static_cast<size_t>(hash ^ (hash >> 29));
    }
    bool sameCell(uint32_t row, uint32_t folder, std::u16string_view name) const {
        return m_list.folderIdOfRow(row) == folder && m_list.originalName(row) == name;
    }

    const FileList& m_list;
    std::vector<uint32_t> m_slots;
};

bool changesName(const FileList& list, size_t row) { return list.newName(row) != list.originalName(row); }

}  // namespace

std::u16string cycleTemporaryName(std::u16string_view originalName, std::u16string_view newName) {
    return platform::caseChangeTemporaryName(originalName, newName);
}

std::vector<RenameStep> planRenameOrder(const FileList& list) {
    const size_t rows = list.rowCount();
    // Each row waits for at most one other: the one whose original name it takes.
    std::vector<uint32_t> waitsFor(rows, kNoRow);
    {
        RowsByOriginal byOriginal(list);
        for (size_t r = 0; r < rows; ++r) {
            if (changesName(list, r)) byOriginal.add(static_cast<uint32_t>(r));
        }
        for (size_t r = 0; r < rows; ++r) {
            if (!changesName(list, r)) continue;
            const uint32_t holder = byOriginal.find(list.folderIdOfRow(r), list.newName(r));
            if (holder != r) waitsFor[r] = holder;
        }
    }

    enum : uint8_t { kUnplanned, kOnPath, kPlanned };
    std::vector<uint8_t> state(rows, kUnplanned);
    std::vector<uint32_t> path;
    std::vector<RenameStep> steps;
    steps.reserve(rows);
    for (size_t first = 0; first < rows; ++first) {
        if (state[first] != kUnplanned) continue;
        path.clear();
        uint32_t at = static_cast<uint32_t>(first);
        while (at != kNoRow && state[at] == kUnplanned) {
            state[at] = kOnPath;
            path.push_back(at);
            at = waitsFor[at];
        }
        // Every row goes after the one it waits for: the path backwards.
        size_t chainEnd = path.size();
        if (at != kNoRow && state[at] == kOnPath) {
            // The path closed on itself: from `at` on it is a cycle, which a temporary name opens.
            size_t start = path.size() - 1;
            while (path[start] != at) --start;
            steps.push_back({at, RenameStep::Kind::ToTemporary});
            for (size_t k = path.size() - 1; k > start; --k) steps.push_back({path[k], RenameStep::Kind::Whole});
            steps.push_back({at, RenameStep::Kind::FromTemporary});
            chainEnd = start;
        }
        for (size_t k = chainEnd; k-- > 0;) steps.push_back({path[k], RenameStep::Kind::Whole});
        for (const uint32_t row : path) state[row] = kPlanned;
    }
    return steps;
}

}  // namespace quill
