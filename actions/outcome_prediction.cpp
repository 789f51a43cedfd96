#include "actions/outcome_prediction.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "actions/rename_run.h"
#include "platform/case_mapping.h"
#include "platform/folder_snapshot.h"
#include "platform/rename.h"

namespace quill {
namespace {

using platform::FolderSnapshot;

struct NameHash {
    size_t operator()(std::u16string_view name) const noexcept {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a over the units
        for (const char16_t c : name) hash = (hash ^ c) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

std::u16string folded(std::u16string_view name) {
    std::u16string key(name);
    platform::makeUpper(key);
    return key;
}

bool sameFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && platform::toUpper(a[i]) != platform::toUpper(b[i])) return false;
    }
    return true;
}

// One folder's entries as the run would leave them after each row so far.
class SimulatedFolder {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit SimulatedFolder(FolderSnapshot snapshot) : m_facts(std::move(snapshot)) {
        const size_t count = m_facts.entryCount();
        m_entries.reserve(count);
        m_exact.reserve(count);
        for (size_t i = 0; i < count; ++i) add(m_facts.name(i), m_facts.isFolder[i]);
    }

    const FolderSnapshot& facts() const { return m_facts; }
    std::u16string_view name(uint32_t entry) const { return m_entries[entry].name; }
    bool isFolder(uint32_t entry) const { return m_entries[entry].folder; }

    uint32_t findExact(std::u16string_view name) const {
        const auto it = m_exact.find(name);
        return it == m_exact.end() ? kNone : it->second;
    }

    // The entry the file system finds under the name: its exact spelling, or where it folds letter case
    // an entry spelled alike but for case.
    uint32_t find(std::u16string_view name) const {
        const uint32_t exact = findExact(name);
        if (exact != kNone || !m_facts.foldsCase) return exact;
        const auto it = m_folded.find(folded(name));
        if (it == m_folded.end() || it->second.count == 0) return kNone;
        if (it->second.entry != kNone) return it->second.entry;
        for (uint32_t e = 0; e < m_entries.size(); ++e) {
            if (m_entries[e].live && sameFolded(m_entries[e].name, name)) return e;
        }
        return kNone;
    }

    // How many entries the file system finds under the name ignoring case.
    size_t countAlike(std::u16string_view name) const {
        const auto it = m_folded.find(folded(name));
        return it == m_folded.end() ? 0 : it->second.count;
    }

    // `name` must outlive the simulation.
    void rename(uint32_t entry, std::u16string_view name) {
        Entry& e = m_entries[entry];
        m_exact.erase(e.name);
        if (m_facts.foldsCase) {
            Alike& alike = m_folded[folded(e.name)];
            --alike.count;
            if (alike.entry == entry) alike.entry = kNone;  // another entry alike is found by a scan
        }
        e.live = false;
        add(name, e.folder);
    }

private:
    struct Entry {
        std::u16string_view name;
        bool folder;
        bool live;
    };
    struct Alike {
        uint32_t entry = kNone;
        uint32_t count = 0;
    };

    void add(std::u16string_view name, bool folder) {
        const auto id = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back({name, folder, true});
        m_exact.emplace(name, id);
        if (m_facts.foldsCase) {
            Alike& alike = m_folded[folded(name)];
            if (alike.count++ == 0) alike.entry = id;
        }
    }

    FolderSnapshot m_facts;
    std::vector<Entry> m_entries;
    std::unordered_map<std::u16string_view, uint32_t, NameHash> m_exact;
    std::unordered_map<std::u16string, Alike, NameHash> m_folded;
};

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The run over the list, row by row, on simulated folders. A folder the run renames takes every folder
// below it along: rows that name the old path find nothing there, rows that name the new path find
// the moved folder's entries.
class Simulation {
public:
    explicit Simulation(const FileList& list) : m_list(list) {}

    Status predict(size_t row) {
        const std::u16string& oldName = m_list.originalName(row);
        const platform::RenameOutcome check = platform::checkRenameNames(oldName, m_list.newName(row), m_stored);
        if (check != platform::RenameOutcome::Ok) return statusForOutcome(check);

        SimulatedFolder& folder = folderOfRow(row);
        const FolderSnapshot& facts = folder.facts();
        switch (facts.state) {
            case FolderSnapshot::State::Listed: break;
            case FolderSnapshot::State::Missing: return Status::SourceMissing;
            case FolderSnapshot::State::Unreachable: return Status::UnknownError;
            case FolderSnapshot::State::Unlisted: return Status::Unprocessed;
        }
        if (m_stored == oldName) return folder.find(oldName) != SimulatedFolder::kNone ? Status::Processed
                                                                                        : Status::SourceMissing;
        if (facts.readOnly) return Status::UnknownError;
        const uint32_t source = folder.find(oldName);
        if (source == SimulatedFolder::kNone) return Status::SourceMissing;
        const platform::RenameOutcome refusal = platform::nameRefusal(facts, m_stored);
        if (refusal != platform::RenameOutcome::Ok && refusal != platform::RenameOutcome::InvalidName) return statusForOutcome(refusal);
        if (folder.findExact(m_stored) != SimulatedFolder::kNone) return Status::TargetExists;
        bool caseOnly = false;
        if (facts.foldsCase) {
            caseOnly = sameFolded(folder.name(source), m_stored);
            if (folder.countAlike(m_stored) > (caseOnly ? 1u : 0u)) return Status::TargetExists;
        }
        if (!caseOnly && refusal == platform::RenameOutcome::InvalidName) return Status::InvalidName;
        if (!facts.writable) return Status::UnknownError;

        const std::u16string_view target = keep(row);
        folder.rename(source, target);
        if (folder.isFolder(source)) {
            const std::u16string& path = m_list.folder(row);
            const std::u16string_view separator = std::u16string_view(path).substr(path.size() - 1);
            folderMoved(path + oldName + std::u16string(separator), path + std::u16string(target) + std::u16string(separator));
        }
        return Status::Processed;
    }

private:
    // The new name as stored, in storage that lasts as long as the simulation.
    std::u16string_view keep(size_t row) {
        if (m_stored == m_list.newName(row)) return m_list.newName(row);
        return m_keptNames.emplace_back(m_stored);
    }

    SimulatedFolder& folderOfRow(size_t row) {
        const uint32_t id = m_list.folderIdOfRow(row);
        if (id >= m_byFolderId.size()) m_byFolderId.resize(id + 1, nullptr);
        SimulatedFolder*& cached = m_byFolderId[id];
        if (!cached) cached = &folderAt(m_list.folder(row));
        return *cached;
    }

    SimulatedFolder& folderAt(const std::u16string& path) {
        const auto it = m_folders.find(path);
        if (it != m_folders.end()) return *it->second;
        // Where the folder was on disk before the moves so far, newest first; a path a move vacated
        // holds nothing.
        std::u16string disk = path;
        bool vacated = false;
        for (auto move = m_moves.rbegin(); move != m_moves.rend() && !vacated; ++move) {
            if (startsWith(disk, move->second)) {
                disk = move->first + disk.substr(move->second.size());
            } else if (startsWith(disk, move->first)) {
                vacated = true;
            }
        }
        auto folder = std::make_unique<SimulatedFolder>(vacated ? FolderSnapshot{} : platform::readFolder(disk));
        return *m_folders.emplace(path, std::move(folder)).first->second;
    }

    void folderMoved(const std::u16string& from, const std::u16string& to) {
        std::fill(m_byFolderId.begin(), m_byFolderId.end(), nullptr);
        for (auto it = m_folders.lower_bound(to); it != m_folders.end() && startsWith(it->first, to);) {
            it = m_folders.erase(it);  // known to be missing until now
        }
        std::vector<std::pair<std::u16string, std::unique_ptr<SimulatedFolder>>> moved;
        for (auto it = m_folders.lower_bound(from); it != m_folders.end() && startsWith(it->first, from);) {
            moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
            it = m_folders.erase(it);
        }
        for (auto& [path, folder] : moved) m_folders.emplace(std::move(path), std::move(folder));
        m_moves.emplace_back(from, to);
    }

    const FileList& m_list;
    std::map<std::u16string, std::unique_ptr<SimulatedFolder>, std::less<>> m_folders;  // by path now
    std::vector<SimulatedFolder*> m_byFolderId;
    std::vector<std::pair<std::u16string, std::u16string>> m_moves;
    std::deque<std::u16string> m_keptNames;
    std::u16string m_stored;
};

}  // namespace

std::vector<Status> predictOutcomes(const FileList& list) {
    std::vector<Status> outcomes;
    outcomes.reserve(list.rowCount());
    Simulation simulation(list);
    for (size_t row = 0; row < list.rowCount(); ++row) outcomes.push_back(simulation.predict(row));
    return outcomes;
}

}  // namespace quill
