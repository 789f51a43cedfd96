#include "filelist/add_paths.h"

#include <functional>
#include <unordered_set>

namespace quill {
namespace {

// Rows are keyed by index; lookups probe with a (name, folder id) pair that need not be a row yet.
struct Probe {
    std::u16string_view name;
    uint32_t folder;
};

size_t hashOf(std::u16string_view name, uint32_t folder) {
    return std::hash<std::u16string_view>{}(name) ^ (size_t{folder} * 0x9E3779B97F4A7C15ull);
}

struct RowHash {
    using is_transparent = void;
    const FileList* list;
    size_t operator()(size_t row) const { return hashOf(list->originalName(row), list->folderIdOfRow(row)); }
    size_t operator()(const Probe& p) const { return hashOf(p.name, p.folder); }
};

struct RowEqual {
    using is_transparent = void;
    const FileList* list;
    Probe probe(size_t row) const { return {list->originalName(row), list->folderIdOfRow(row)}; }
    static bool same(const Probe& a, const Probe& b) { return a.folder == b.folder && a.name == b.name; }
    bool operator()(size_t a, size_t b) const { return same(probe(a), probe(b)); }
    bool operator()(const Probe& a, size_t b) const { return same(a, probe(b)); }
    bool operator()(size_t a, const Probe& b) const { return same(probe(a), b); }
};

}  // namespace

size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style) {
    std::unordered_set<size_t, RowHash, RowEqual> index(list.rowCount() + paths.size(), RowHash{&list},
                                                        RowEqual{&list});
    for (size_t row = 0; row < list.rowCount(); ++row) index.insert(row);

    size_t appended = 0;
    for (const std::u16string& path : paths) {
        const PathParts parts = splitPath(path, style);
        const std::u16string folder = parts.folder();
        const std::u16string_view name =
            std::u16string_view(path).substr(parts.drive.size() + parts.directory.size());

        const uint32_t folderId = list.folderId(folder);
        if (folderId != FileList::kNoFolder && index.find(Probe{name, folderId}) != index.end()) continue;

        list.appendRow(name, folder);
        index.insert(list.rowCount() - 1);
        ++appended;
    }
    return appended;
}

}  // namespace quill
