/*
 * Implements the journal interface without storing or reading anything. Functions with an optional
 * result give nullopt, and create() and readJournal() also set `error`. As create() never yields a
 * writer, the writer's other methods only complete the interface.
 */
#include "cli/journal.h"

// Runs are not recorded on Windows yet: every entry point says so, and --apply renames unrecorded.
namespace quill::cli {

bool journalSupported() { return false; }
bool makeFolders(const std::string&) { return false; }
std::optional<FileIdentity> identityOf(std::u16string_view, std::u16string_view) { return std::nullopt; }
bool isSameFile(const FileIdentity&, const std::optional<FileIdentity>&) { return false; }

struct RunIdentities::State {};
RunIdentities::RunIdentities() = default;
RunIdentities::~RunIdentities() = default;
// Returns true with `identity` emptied, so a caller must test the optional as well as the result;
// a value left from an earlier call is cleared.
bool RunIdentities::lookUp(std::u16string_view, std::u16string_view, std::u16string_view, size_t, bool,
                           std::optional<FileIdentity>& identity) {
    identity = std::nullopt;
    return true;
}
std::optional<std::string> journalFolder() { return std::nullopt; }
std::string newJournalName() { return {}; }
std::optional<std::string> latestJournal(const std::string&) { return std::nullopt; }

std::optional<JournalWriter> JournalWriter::create(const std::string&, std::string_view, std::string& error) {
    error = "journals are not kept on this system";
    return std::nullopt;
}
// The source is left with -1, so the moved value stays with one writer.
JournalWriter::JournalWriter(JournalWriter&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
JournalWriter::~JournalWriter() = default;
bool JournalWriter::writeAll(const std::string&) { return false; }
// Drops the entry silently, as outcome() does; only the false from write() or finish() tells a
// caller that nothing was kept.
void JournalWriter::intent(size_t, std::u16string_view, std::u16string_view, std::u16string_view,
                           const std::optional<FileIdentity>&) {}
bool JournalWriter::write() { return false; }
void JournalWriter::outcome(size_t, Status) {}
bool JournalWriter::finish() { return false; }

std::optional<std::vector<JournalEntry>> readJournal(const std::string&, std::string& error) {
    error = "journals are not kept on this system";
    return std::nullopt;
}
bool markUndone(const std::string&) { return false; }

}  // namespace quill::cli
