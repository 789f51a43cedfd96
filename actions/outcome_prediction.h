#pragma once

#include <functional>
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

    // The same prediction spread over several calls, for idle time: each step() predicts up to `rows`
    // more rows of the list, in order, and hands each row's outcome to `outcome`; it returns true while
    // rows remain. A prediction starts with the first step after cancel(), after the last row, or
    // after any change to the list (FileList::changeCount), which starts it again from the first row.
    bool step(const FileList& list, size_t rows, const std::function<void(size_t row, Status)>& outcome);
    void cancel();

    struct Folders;
    struct Running;

private:
    std::unique_ptr<Folders> m_folders;
    std::unique_ptr<Running> m_running;  // after m_folders: it gives its folders back to them
};

}  // namespace quill
