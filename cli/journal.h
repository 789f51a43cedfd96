#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/status.h"

namespace quill::cli {

// Whether this system keeps journals (POSIX); elsewhere runs are not recorded and undo is refused.
bool journalSupported();

// Which file a rename moved: its device and inode number as the run found them, and its birth time
// where the file system keeps one, since a number freed by a deleted file may be given to a new one.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::optional<uint64_t> born;  // nanoseconds since 1970
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(std::u16string_view folder, std::u16string_view name);

// Where journals go when --journal names none: $XDG_STATE_HOME/quillmark/, or ~/.local/state/quillmark/
// when XDG_STATE_HOME is unset or not absolute. Nothing when neither can be told.
std::optional<std::string> journalFolder();

// Makes the folder and its missing parents, private to the user. False when it cannot be made.
bool makeFolders(const std::string& folder);

// A new journal's name in that folder; names sort by the time the run began.
std::string newJournalName();

// The journal of the latest run not undone yet in `folder`, if any.
std::optional<std::string> latestJournal(const std::string& folder);

// The record of one run, JSON lines: a header, then for every row a line written and flushed before
// its rename (folder, both names, and the identity of the file), and the row's outcome once known. An
// outcome is written together with the next row's line, so a rename costs one write; a run that is
// interrupted leaves every rename it made on record.
class JournalWriter {
public:
    // Creates `path`, which must not exist yet.
    static std::optional<JournalWriter> create(const std::string& path, std::string_view command, std::string& error);

    JournalWriter(JournalWriter&& other) noexcept;
    JournalWriter& operator=(JournalWriter&&) = delete;
    ~JournalWriter();

    // False when the line could not be written: the rename must not follow.
    bool beforeRename(size_t row, std::u16string_view folder, std::u16string_view from, std::u16string_view to,
                      const std::optional<FileIdentity>& identity);
    void outcome(size_t row, Status status);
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
