#include "actions/rename_order.h"

#include <string_view>
#include <unordered_map>

#include "platform/rename_temporary.h"

namespace quill {
namespace {

constexpr uint32_t kNoRow = UINT32_MAX;

struct CellName {
    uint32_t folder;
    std::u16string_view name;
    bool operator==(const CellName&) const = default;
};

struct CellNameHash {
    size_t operator()(const CellName& key) const noexcept {
        return std::hash<std::u16string_view>{}(key.name) ^ (size_t{key.folder} * 0x9E3779B97F4A7C15ull);
    }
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
        std::unordered_map<CellName, uint32_t, CellNameHash> byOriginal;
        byOriginal.reserve(rows);
        for (size_t r = 0; r < rows; ++r) {
            if (changesName(list, r))
                byOriginal.emplace(CellName{list.folderIdOfRow(r), list.originalName(r)}, static_cast<uint32_t>(r));
        }
        for (size_t r = 0; r < rows; ++r) {
            if (!changesName(list, r)) continue;
            const auto it = byOriginal.find(CellName{list.folderIdOfRow(r), list.newName(r)});
            if (it != byOriginal.end() && it->second != r) waitsFor[r] = it->second;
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
