#pragma once

#include <memory>
#include <vector>

#include "filelist/file_list.h"

namespace quill {

// What a rename run over the list as it stands would give each row, in list order, without touching
// the disk: Processed for a row the run would rename, the status of its failure otherwise, and
// Unprocessed for a row whose folder cannot be listed, where the disk does not tell. The run's own
// order holds: a name freed by an earlier row is free for a later one, a name an earlier row takes is
// taken. Each folder is read once.
std::vector<Status> predictOutcomes(const FileList& list);

// The same prediction made again and again, as the new names change: each folder is read on its
// first use and kept until forgetFolders(), which a caller asks for whenever the disk may have changed
// (after a run, or when the user may have worked on the files elsewhere).
class OutcomePredictor {
public:
    // Without `keepFolders` every prediction reads its folders afresh and keeps nothing after.
    explicit OutcomePredictor(bool keepFolders = true);
    ~OutcomePredictor();
    OutcomePredictor(const OutcomePredictor&) = delete;
    OutcomePredictor& operator=(const OutcomePredictor&) = delete;

    std::vector<Status> predict(const FileList& list);
    void forgetFolders();

    struct Folders;

private:
    std::unique_ptr<Folders> m_folders;
};

}  // namespace quill
