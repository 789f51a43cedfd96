#include "actions/outcome_prediction.h"

#include <cstdint>
#include <deque>
#include <algorithm>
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

uint32_t hashName(std::u16string_view name) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the units
    for (const char16_t c : name) hash = (hash ^ c) * 1099511628211ull;
    // Not mixed further: names alike but for their last digits land near one another, so that a folder
    // of numbered files is looked up with few cache misses.
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

struct NameHash {
    size_t operator()(std::u16string_view name) const noexcept { return hashName(name); }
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

// The entries of one folder as the run would leave them after each row so far: an open-addressing
// table whose slots are the entries, so that a row costs a probe or two and no allocation, and a folder
// of 100,000 entries is copied for a prediction in one block. Names are views into the folder's
// snapshot and the list's cells, which outlive the simulation.
class SimulatedFolder {
public:
    static constexpr size_t kNone = SIZE_MAX;

    explicit SimulatedFolder(std::shared_ptr<const FolderSnapshot> snapshot) : m_facts(std::move(snapshot)) {
        const size_t count = m_facts->entryCount();
        size_t capacity = 16;
        while (capacity < count * 4) capacity *= 2;  // room to rename every entry without growing
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        for (size_t i = 0; i < count; ++i) add(m_facts->name(i), m_facts->isFolder[i]);
    }

    const FolderSnapshot& facts() const { return *m_facts; }
    std::u16string_view name(size_t entry) const { return m_slots[entry].name(); }
    bool isFolder(size_t entry) const { return m_slots[entry].folder; }

    size_t findExact(std::u16string_view name) const { return findExact(name, hashName(name)); }

    // The entry the file system finds under the name: its exact spelling, or where it folds letter case
    // an entry spelled alike but for case.
    size_t find(std::u16string_view name) const {
        const size_t exact = findExact(name);
        if (exact != kNone || !m_facts->foldsCase) return exact;
        const auto it = m_folded.find(folded(name));
        if (it == m_folded.end() || it->second.count == 0) return kNone;
        if (!it->second.name.empty()) return findExact(it->second.name);
        for (size_t e = 0; e < m_slots.size(); ++e) {
            if (m_slots[e].live() && sameFolded(m_slots[e].name(), name)) return e;
        }
        return kNone;
    }

    // How many entries the file system finds under the name ignoring case.
    size_t countAlike(std::u16string_view name) const {
        const auto it = m_folded.find(folded(name));
        return it == m_folded.end() ? 0 : it->second.count;
    }

    void rename(size_t entry, std::u16string_view name) {
        const bool folder = m_slots[entry].folder;
        if (m_facts->foldsCase) {
            Alike& alike = m_folded[folded(m_slots[entry].name())];
            --alike.count;
            if (alike.name == m_slots[entry].name()) alike.name = {};  // another entry alike is found by a scan
        }
        erase(entry);
        add(name, folder);
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static constexpr uint32_t kDeleted = UINT32_MAX - 1;

    struct Slot {
        const char16_t* data = nullptr;
        uint32_t size = kEmpty;
        uint32_t hash : 31 = 0;
        uint32_t folder : 1 = 0;
        bool live() const { return size < kDeleted; }
        std::u16string_view name() const { return {data, size}; }
    };
    struct Alike {
        std::u16string_view name;  // one entry that folds alike, when known
        uint32_t count = 0;
    };

    static uint32_t slotHash(uint32_t hash) { return hash & 0x7FFFFFFFu; }

    size_t findExact(std::u16string_view name, uint32_t hash) const {
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.size == kEmpty) return kNone;
            if (slot.size == name.size() && slot.hash == slotHash(hash) && slot.name() == name) return i;
        }
    }

    void add(std::u16string_view name, bool folder) {
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        const uint32_t hash = hashName(name);
        size_t i = hash & m_mask;
        while (m_slots[i].live()) i = (i + 1) & m_mask;
        if (m_slots[i].size == kEmpty) ++m_used;
        Slot& slot = m_slots[i];
        slot.data = name.data();
        slot.size = static_cast<uint32_t>(name.size());
        slot.hash = slotHash(hash);
        slot.folder = folder;
        if (m_facts->foldsCase) {
            Alike& alike = m_folded[folded(name)];
            if (alike.count++ == 0) alike.name = name;
        }
    }

    // A removed entry leaves a marker that look-ups pass over and additions take.
    void erase(size_t entry) { m_slots[entry].size = kDeleted; }

    // Twice the room, without the deleted slots that renames leave behind.
    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        m_used = 0;
        for (const Slot& slot : old) {
            if (!slot.live()) continue;
            size_t i = hashName(slot.name()) & m_mask;
            while (m_slots[i].size != kEmpty) i = (i + 1) & m_mask;
            m_slots[i] = slot;
            ++m_used;
        }
    }

    std::shared_ptr<const FolderSnapshot> m_facts;  // names view into it
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_used = 0;  // slots not empty, the deleted ones included
    std::unordered_map<std::u16string, Alike, NameHash> m_folded;
};

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The run over the list, row by row, on simulated folders. A folder the run renames takes every folder
// below it along: rows that name the old path find nothing there, rows that name the new path find
// the moved folder's entries.
}  // namespace

// Folders as read from the disk, each with its look-up tables built, by the path it was read under.
struct OutcomePredictor::Folders {
    std::map<std::u16string, SimulatedFolder, std::less<>> read;

    const SimulatedFolder& at(const std::u16string& path) {
        auto it = read.find(path);
        if (it == read.end()) {
            it = read.emplace(path, SimulatedFolder(std::make_shared<const FolderSnapshot>(platform::readFolder(path))))
                     .first;
        }
        return it->second;
    }
};

namespace {

class Simulation {
public:
    Simulation(const FileList& list, OutcomePredictor::Folders& disk) : m_list(list), m_disk(disk) {}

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
        const size_t source = folder.find(oldName);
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
        const bool movesFolder = folder.isFolder(source);
        folder.rename(source, target);
        if (movesFolder) {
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
        static const SimulatedFolder kVacated(std::make_shared<const FolderSnapshot>());
        auto folder = std::make_unique<SimulatedFolder>(vacated ? kVacated : m_disk.at(disk));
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
    OutcomePredictor::Folders& m_disk;
    std::map<std::u16string, std::unique_ptr<SimulatedFolder>, std::less<>> m_folders;  // by path now
    std::vector<SimulatedFolder*> m_byFolderId;
    std::vector<std::pair<std::u16string, std::u16string>> m_moves;
    std::deque<std::u16string> m_keptNames;
    std::u16string m_stored;
};

}  // namespace

OutcomePredictor::OutcomePredictor() : m_folders(std::make_unique<Folders>()) {}
OutcomePredictor::~OutcomePredictor() = default;

void OutcomePredictor::forgetFolders() { m_folders->read.clear(); }

std::vector<Status> OutcomePredictor::predict(const FileList& list) {
    std::vector<Status> outcomes;
    outcomes.reserve(list.rowCount());
    Simulation simulation(list, *m_folders);
    for (size_t row = 0; row < list.rowCount(); ++row) outcomes.push_back(simulation.predict(row));
    return outcomes;
}

std::vector<Status> predictOutcomes(const FileList& list) { return OutcomePredictor().predict(list); }

}  // namespace quill
