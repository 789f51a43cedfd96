#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/status.h"

namespace quill::cli {

// Whether this system keeps journals (POSIX); elsewhere runs are not recorded and undo is refused.
bool journalSupported();

// Which file a rename moved: its device and inode number as the run found them, and when it was
// born where the file system keeps that, since a number freed by a deleted file may be given to a new
// one: either the birth time itself, or, where the run read the number from a folder listing, a time
// the file was surely born by.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::optional<uint64_t> born;    // nanoseconds since 1970
    std::optional<uint64_t> bornBy;  // nanoseconds since 1970: born no later than this
    bool operator==(const FileIdentity&) const = default;
};

// The identity of folder + name now, not following a link; exact (no bornBy).
std::optional<FileIdentity> identityOf(std::u16string_view folder, std::u16string_view name);

// Whether `now` (from identityOf) can be the file `recorded` names: the same device and inode, and
// no birth time that contradicts the record. A file born after the time it was recorded by is
// another file that was given the number of a deleted one.
bool isSameFile(const FileIdentity& recorded, const std::optional<FileIdentity>& now);

// The identities of the files a run renames, taken before a block of rows is renamed. A folder with
// many rows is listed once (on file systems whose listing gives true inode numbers) instead of a
// look-up per file; other names are looked up one by one. A name that an earlier rename of the run
// took or gave up can only be looked up once the renames before it are made.
class RunIdentities {
public:
    RunIdentities();
    ~RunIdentities();
    RunIdentities(const RunIdentities&) = delete;
    RunIdentities& operator=(const RunIdentities&) = delete;

    // The identity of folder + from for a rename to `to`, which is noted as part of the run.
    // `rowsInFolder`, the number of the run's rows in this folder cell, decides whether listing the
    // folder pays. `renamesPending` says that renames of the run before this one are not made yet:
    // false, with nothing noted, when the name is one of theirs.
    bool lookUp(std::u16string_view folder, std::u16string_view from, std::u16string_view to, size_t rowsInFolder,
                bool renamesPending, std::optional<FileIdentity>& identity);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Where journals go when --journal names none: $XDG_STATE_HOME/quillmark/, or ~/.local/state/quillmark/
// when XDG_STATE_HOME is unset or not absolute. Nothing when neither can be told.
std::optional<std::string> journalFolder();

// Makes the folder and its missing parents, private to the user. False when it cannot be made.
bool makeFolders(const std::string& folder);

// A new journal's name in that folder; names sort by the time the run began.
std::string newJournalName();

// The journal of the latest run not undone yet in `folder`, if any.
std::optional<std::string> latestJournal(const std::string& folder);

// The record of one run, JSON lines: a header, then for every row a line (folder, both names, and
// the identity of the file) and the row's outcome once known. The lines of a block of rows are
// written together before the first of them is renamed, and the outcomes with the next block, so a
// run that is interrupted leaves every rename it made on record at one write per block.
class JournalWriter {
public:
    // Creates `path`, which must not exist yet.
    static std::optional<JournalWriter> create(const std::string& path, std::string_view command, std::string& error);

    JournalWriter(JournalWriter&& other) noexcept;
    JournalWriter& operator=(JournalWriter&&) = delete;
    ~JournalWriter();

    // Gathered until the next write().
    void intent(size_t row, std::u16string_view folder, std::u16string_view from, std::u16string_view to,
                const std::optional<FileIdentity>& identity);
    void outcome(size_t row, Status status);
    // Writes what was gathered. False when it could not be written: the renames must not follow.
    bool write();
    // Writes the rest and flushes it to the disk.
    bool finish();

private:
    explicit JournalWriter(int fd) : m_fd(fd) {}
    bool writeAll(const std::string& text);

    int m_fd;
    std::string m_pending;
};

// One rename as a journal records it.
struct JournalEntry {
    size_t row = 0;
    std::u16string folder;
    std::u16string from;
    std::u16string to;
    std::optional<FileIdentity> identity;
    std::optional<Status> outcome;  // none when the run stopped before it was known
};

// Reads a journal. Its text is outside input: every line must have the form the writer gives and
// every path must be an absolute folder without "." or ".." parts, and names single entries of it;
// otherwise nothing is returned and `error` says which line is wrong.
std::optional<std::vector<JournalEntry>> readJournal(const std::string& path, std::string& error);

// Marks a journal as undone by renaming it (never over another file); false when that failed.
bool markUndone(const std::string& path);

}  // namespace quill::cli
