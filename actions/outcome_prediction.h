#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "actions/rename_run.h"
#include "filelist/file_list.h"

namespace quill {

// What a rename run over the list as it stands would give each row, in list order, without touching
// the disk: Processed for a row the run would rename, the status of its failure otherwise, and
// Unprocessed for a row whose folder cannot be listed, where the disk does not tell. The run's own
// order holds: a name freed by an earlier row is free for a later one, a name an earlier row takes is
// taken. In resolved order the run's steps are simulated as the run makes them. Each folder is read once.
std::vector<Status> predictOutcomes(const FileList& list, RenameOrder order = RenameOrder::List);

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

    std::vector<Status> predict(const FileList& list, RenameOrder order = RenameOrder::List);
    void forgetFolders();

    // Starts reading a folder (ending in its separator) on a thread of its own, for the next
    // prediction that meets it: a caller with other work meanwhile (reading the rest of a long list)
    // need not wait for the disk afterwards.
    void readAhead(const std::u16string& folder);

    // For a caller with other work while a folder read ahead is still being read: the list-order
    // outcomes predict() gives, where rows can be foreseen before the listing is at hand, else
    // nothing. They stand once listingConfirms(), which waits for the listing, says so; where it does
    // not, predict() foresees from the listing.
    std::optional<std::vector<Status>> predictBeforeListing(const FileList& list);
    bool listingConfirms(const FileList& list);

    // The list-order prediction spread over several calls, for idle time: each step() predicts up to
    // `rows` more rows and returns true while rows remain; then takeOutcomes() gives every row's. Any
    // change to the list (FileList::changeCount) or cancel() starts it again from the first row.
    bool step(const FileList& list, size_t rows);
    std::vector<Status> takeOutcomes();
    void cancel();

    // Of the rows predicted "新文件已存在" in list order (`inListOrder`), those that fail only because
    // a later row frees the name: the resolved order renames them. Costs a second prediction only
    // where some row waits for a later one.
    std::vector<uint32_t> freedByLaterRows(const FileList& list, const std::vector<Status>& inListOrder);

    struct Folders;
    struct Running;

private:
    std::vector<Status> predictSteps(const FileList& list, const std::vector<RenameStep>& plan);

    std::unique_ptr<Folders> m_folders;
    std::unique_ptr<Running> m_running;  // after m_folders: its simulation gives its folders back to them
    std::vector<Status> m_outcomes;      // of the last prediction step() finished
};

}  // namespace quill
