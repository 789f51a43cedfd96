#pragma once

#include <vector>

#include "filelist/file_list.h"

namespace quill {

// What a rename run over the list as it stands would give each row, in list order, without touching
// the disk: Processed for a row the run would rename, the status of its failure otherwise, and
// Unprocessed for a row whose folder cannot be listed, where the disk does not tell. The run's own
// order holds: a name freed by an earlier row is free for a later one, a name an earlier row takes is
// taken. Each folder is read once.
std::vector<Status> predictOutcomes(const FileList& list);

}  // namespace quill
