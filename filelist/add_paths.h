#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/file_list.h"
#include "rules/name_split.h"

namespace quill {

// Splits each picked path into folder and name and appends a row for it unless a row with exactly
// that name and the same folder is listed already (rows appended earlier in the same call included).
// Folders are the same when they are spelled alike once repeated separators and "." parts are
// dropped (on Windows also the \\?\ prefix, '/' for '\' and the drive letter's case); each row keeps
// its own spelling. Paths keep their order. Returns the number of rows appended.
//
// The result is that of scanning the rows for every path; an index built once per call makes the
// cost O(rows + paths) instead.
size_t addPaths(FileList& list, const std::vector<std::u16string>& paths, PathStyle style = kNativeStyle);
// The same, freeing each path once it is taken, so that a large list of paths (the picker's) and the
// rows made from it need not be held whole at once.
size_t addPaths(FileList& list, std::vector<std::u16string>&& paths, PathStyle style = kNativeStyle);

// The same one path at a time, for a caller that makes each path in turn and need not hold them all:
// room for `expected` rows is made at once, and more paths than that are taken as well. Onto an empty
// list, paths in ascending order are appended at once; after the first out of order, and onto listed
// rows, a path's row is appended a few paths later, once the index slot it looks at has been fetched,
// and finish() (or the end of the adder) appends the rest.
class PathAdder {
public:
    PathAdder(FileList& list, size_t expected, PathStyle style = kNativeStyle);
    ~PathAdder();
    PathAdder(const PathAdder&) = delete;
    PathAdder& operator=(const PathAdder&) = delete;

    // Appends a row for the path unless one with its name and folder is listed.
    void add(std::u16string_view path);
    // The same for a path the caller has split as splitPath() splits it: `folder` is its drive and
    // directory, `name` the rest. A folder alike to the last one given is cheap.
    void add(std::u16string_view folder, std::u16string_view name);
    void finish();
    size_t appended() const { return m_appended; }

private:
    class FolderKeys;
    class Index;
    struct Pending {
        std::u16string path;
        size_t folderLength = 0;
        uint32_t key = 0;
        bool newFolder = true;  // spelled otherwise than the path before it
        uint64_t hash = 0;
    };
    static constexpr size_t kAhead = 16;  // paths in flight: enough for their slots to arrive in time

    void startIndex();
    void append(const Pending& pending);
    bool appendRow(std::u16string_view folder, std::u16string_view name, bool newFolder);

    FileList& m_list;
    std::unique_ptr<FolderKeys> m_keys;
    std::unique_ptr<Index> m_index;  // none yet while the paths come in order
    PathStyle m_style;
    size_t m_expectedRows;
    uint32_t m_orderedKey = 0;  // without an index: the folder key of the last row
    Pending m_pending[kAhead];
    size_t m_queued = 0;        // paths given to add()
    size_t m_appendedUpTo = 0;  // of them, those done
    // Picked paths come a folder at a time, so the folder of the previous path is usually the next one's.
    std::u16string m_lastFolder;
    uint32_t m_lastFolderId = FileList::kNoFolder;
    uint32_t m_lastKey = 0;
    bool m_first = true;
    size_t m_appended = 0;
};

}  // namespace quill
