#pragma once

#include <cstddef>
#include <string>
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

}  // namespace quill
