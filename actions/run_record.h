#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/rename_run.h"
#include "filelist/file_list.h"
#include "filelist/status.h"
#include "platform/file_identity.h"

namespace quill {

// The record of one rename run, kept so that any run of either window or of quillmark-cli, on either
// system, can be taken back later: one file of JSON lines per run in the record folder
// (platform::recordFolder()), named run-<UTC time>-<process>.jsonl, ".undone.jsonl" once taken back.
//
//   {"journal":"quillmark","version":2,"program":"quillmark","command":"rename"}
//   {"folder":0,"path":"/home/u/photos/","rule":"number","n":..,"b":..,"s":..,"m":..,"v":..,"dir":true}
//   {"listed":0,"by":NS}                        files of folder 0 born by NS: numbers without a birth time
//   {"f":0,"from":"a.jpg","to":"b.jpg","n":..,"b":..,"s":..,"m":..,"v":..}   one rename, before it is made
//   {"done":"PPM"}                              outcomes of the renames on record, in order
//   {"end":true}                                the run ended (was neither killed nor cut off)
//   {"noted":true}                              the window said once that the run was interrupted
//   {"undoneFrom":N}                            an undo stopped midway took back renames N and later
//
// A folder is recorded as it really is (no link, "." or ".." in its path), with the rule that tells
// its files apart on its file system; "n" number, "b" birth time, "s" size, "m" modification time
// (nanoseconds), "v" volume; "via" names the temporary step of a change of letter case alone.
//
// Durability: the lines of a block of renames are handed to the system and flushed to the disk
// (fdatasync, FlushFileBuffers) before the first rename of the block is made, so after a kill or a
// power cut every rename that reached the disk is on record. Outcomes follow with a later block;
// a rename on record without its outcome is taken back only if the file under its new name is the
// one recorded. A block that cannot be written stops the run before the block.
inline constexpr std::u16string_view kRecordSuffix = u".jsonl";
inline constexpr std::u16string_view kUndoneRecordSuffix = u".undone.jsonl";

struct RecordFolder {
    std::u16string path;
    platform::IdentityRule rule = platform::IdentityRule::Content;
    platform::FileIdentity identity;
    std::optional<uint64_t> listedBy;
};

struct RecordEntry {
    uint32_t folder = 0;
    std::u16string from;
    std::u16string to;
    std::optional<platform::FileIdentity> identity;
    std::u16string via;             // the temporary name of a case-only change, else empty
    std::optional<Status> outcome;  // none when the run stopped before it was known
};

struct RunJournal {
    std::u16string program;
    std::u16string command;
    std::vector<RecordFolder> folders;
    std::vector<RecordEntry> entries;
    bool ended = false;
    bool noted = false;
    size_t undoneFrom = SIZE_MAX;  // renames from this one on were taken back by an undo that stopped

    // The renames on record that were made, as far as the record knows without a look at the disk.
    size_t knownRenamed() const;
};

// Reads a record. Its text is outside input: every complete line must have the form the writer gives,
// folders must be plain absolute paths and names single entries of them; a line cut short can only
// be the last, unterminated one (a write a kill cut off), and is left out. Otherwise nothing is
// returned and `error` says which line is wrong.
std::optional<RunJournal> parseJournal(std::string_view text, std::string& error);
std::optional<RunJournal> readJournal(std::u16string_view path, std::string& error);

// The records in `folder` not taken back yet, newest first; those whose run still goes on are left out.
std::vector<std::u16string> recordsNotUndone(std::u16string_view folder);

// Marks a record as taken back by renaming it (never over another file); false when that failed.
bool markUndone(std::u16string_view path);

// Drops the oldest records until at most `keep` remain and they take at most `maxBytes` together.
void pruneRecords(std::u16string_view folder, size_t keep = 100, uint64_t maxBytes = uint64_t{1} << 30);

struct RecordedRun {
    std::optional<RenameSummary> summary;  // as runRename gives it, over the rows the run reached
    std::u16string recordPath;             // empty when the record was dropped (nothing renamed)
    bool recordFailed = false;             // the record could not be written: the run stopped there
    std::string error;
};

// Where a run keeps its record: the file `path` when given, else a new file in `folder` (made when
// missing, pruned first). A run that renames nothing leaves no new record in the folder.
struct RecordPlace {
    std::u16string folder;
    std::u16string path;
};

// The rename run of runRename, with every rename put on record before it is made: in resolved order
// one line a step, so taking back the steps newest first undoes a cycle too. `rename`, when given,
// stands for the platform's rename (tests). With RenamedCells::KeepOldName, where nothing writes to the
// list's names during the run, the next block is put on record by a second thread meanwhile.
RecordedRun runRecorded(FileList& list, const RecordPlace& place, std::u16string_view program,
                        std::u16string_view command, const RenameProgress& progress = {},
                        const RenameFunction& rename = {}, RenameOrder order = RenameOrder::List,
                        RenamedCells cells = RenamedCells::TakeNewName);

// One rename taken back: the folder as recorded, the name the run gave and the name it took back.
struct UndoneRename {
    std::u16string folder;
    std::u16string renamedName;
    std::u16string originalName;
    Status status = Status::Unprocessed;
};

struct UndoResult {
    std::vector<UndoneRename> renames;  // newest first
    RenameSummary summary;
    bool stopped = false;  // the progress callback stopped it: the rest stays on record for the next
    bool marked = false;   // the record now reads as taken back
};

// Takes back the renames a record holds, the newest first, each only while the file under its new
// name is still the one the run renamed (else "原文件不存在", nothing touched), each in the folder
// the record names, held as the run holds it, and never over another file; then marks the record.
// The progress callback may stop it after any rename; `rename` stands for the platform's (tests).
std::optional<UndoResult> undoRecord(std::u16string_view path, std::string& error, const RenameProgress& progress = {},
                                     const RenameFunction& rename = {});

// The newest record not taken back of a run that was cut off (killed, or its record failed) and that
// no window has reported yet, with the number of renames it made.
struct InterruptedRun {
    std::u16string path;
    size_t renamed = 0;
};
std::optional<InterruptedRun> interruptedRun(std::u16string_view folder);
// Notes in the record that the interruption was reported, so it is said once.
void markNoted(std::u16string_view path);

}  // namespace quill
