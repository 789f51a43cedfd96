#include "actions/outcome_prediction.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "actions/rename_order.h"
#include "actions/rename_run.h"
#include "platform/case_mapping.h"
#include "platform/folder_snapshot.h"
#include "platform/rename.h"

namespace quill {
namespace {

using platform::FolderSnapshot;

// A folder's names are UTF-16 or, where all are ASCII, a byte a unit: both are read as units.
char16_t unitOf(char16_t c) { return c; }
char16_t unitOf(char c) { return static_cast<unsigned char>(c); }

template <typename Name>
uint32_t hashName(Name name) {
    // FNV-1a over pairs of units. Not mixed further: names alike but for their last digits land near
    // one another, so that a folder of numbered files is looked up with few cache misses.
    uint64_t hash = 1469598103934665603ull ^ name.size();
    size_t i = 0;
    for (; i + 1 < name.size(); i += 2) {
        hash = (hash ^ (unitOf(name[i]) | (uint32_t{unitOf(name[i + 1])} << 16))) * 1099511628211ull;
    }
    if (i < name.size()) hash = (hash ^ unitOf(name[i])) * 1099511628211ull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

struct NameHash {
    size_t operator()(std::u16string_view name) const noexcept { return hashName(name); }
};

template <typename Name>
std::u16string folded(Name name) {
    std::u16string key(name.size(), u'\0');
    for (size_t i = 0; i < name.size(); ++i) key[i] = unitOf(name[i]);
    platform::makeUpper(key);
    return key;
}

template <typename A, typename B>
bool sameUnits(A a, B b) {
    if constexpr (std::is_same_v<A, B>) {
        return a == b;
    } else {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (unitOf(a[i]) != unitOf(b[i])) return false;
        }
        return true;
    }
}

template <typename Name>
bool sameFolded(Name a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t unit = unitOf(a[i]);
        if (unit != b[i] && platform::toUpper(unit) != platform::toUpper(b[i])) return false;
    }
    return true;
}

// The entries of one folder as the run would leave them after each row so far: an open-addressing
// table whose slots refer to the entries, so that a row costs a probe or two and no allocation, and a
// folder of 100,000 entries is copied for a prediction in one block. A slot is 8 bytes: the entry's
// number and part of its hash. An entry is numbered by where its name is kept: the snapshot's entries
// first, then names kept beside the table; a name a rename gives that is a row's new name is
// numbered by that row and takes no room of its own. Names are views into the snapshot, the list's
// cells and the simulation's kept names, which outlive the simulation.
class SimulatedFolder {
public:
    static constexpr size_t kNone = SIZE_MAX;

    explicit SimulatedFolder(std::shared_ptr<const FolderSnapshot> snapshot) : m_facts(std::move(snapshot)) {
        placeAll(
            m_facts->entryCount(), [](size_t i) { return static_cast<uint32_t>(i); },
            [this](size_t i) { return m_facts->isFolder[i]; });
    }

    // A folder holding exactly the files of the list's rows under their original names, under the
    // facts of a snapshot whose entries are not read.
    SimulatedFolder(std::shared_ptr<const FolderSnapshot> facts, const FileList& list)
        : m_facts(std::move(facts)), m_list(&list) {
        placeAll(
            list.rowCount(), [](size_t row) { return kOriginalEntry | static_cast<uint32_t>(row); },
            [](size_t) { return false; });
    }

    const FolderSnapshot& facts() const { return *m_facts; }
    // Whether the entry in the slot is spelled `name` ignoring case.
    bool sameFoldedAs(size_t slot, std::u16string_view name) const {
        return withName(m_slots[slot].entry, [&](auto own) { return sameFolded(own, name); });
    }
    bool isFolder(size_t slot) const { return m_slots[slot].folder; }
    size_t slotCount() const { return m_slots.size(); }

    // The list whose rows' new names renames give.
    void setList(const FileList* list) { m_list = list; }

    size_t findExact(std::u16string_view name) const { return findExact(name, hashName(name)); }
    template <typename Name>
    size_t findExact(Name name, uint32_t hash) const {
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.entry == kEmpty) return kNone;
            if (slot.hash == slotHash(hash) && slot.entry != kDeleted &&
                withName(slot.entry, [&](auto own) { return sameUnits(own, name); })) {
                return i;
            }
        }
    }

    // Asks the processor for the slots a look-up of the hash will read.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }

    // The entry the file system finds under the name: its exact spelling, or where it folds letter case
    // an entry spelled alike but for case.
    size_t find(std::u16string_view name, uint32_t hash) const {
        const size_t exact = findExact(name, hash);
        if (exact != kNone || !m_facts->foldsCase) return exact;
        const auto it = m_folded.find(folded(name));
        if (it == m_folded.end() || it->second.count == 0) return kNone;
        if (it->second.entry != kNoEntry) return slotOf(it->second.entry);
        for (size_t e = 0; e < m_slots.size(); ++e) {
            if (m_slots[e].live() && sameFoldedAs(e, name)) return e;
        }
        return kNone;
    }

    // How many entries the file system finds under the name ignoring case.
    size_t countAlike(std::u16string_view name) const {
        const auto it = m_folded.find(folded(name));
        return it == m_folded.end() ? 0 : it->second.count;
    }

    // In a folder that could not be listed: what the disk says of a name, unless the run so far
    // has settled it. `name` must outlive the folder, as the list's cells do.
    void learn(std::u16string_view folderPath, std::u16string_view name, uint32_t hash) {
        if (!m_settled.emplace(name).second) return;
        if (const std::optional<bool> folder = platform::lookUpEntry(folderPath, name))
            add(keptEntry(name), hash, *folder);
    }

    // `row` is the list row whose new name `name` is, or kNone for a name kept elsewhere.
    void rename(size_t slot, std::u16string_view name, uint32_t hash, size_t row) {
        const uint32_t old = m_slots[slot].entry;
        if (m_facts->state == FolderSnapshot::State::Unlisted) {
            m_settled.emplace(nameOf(old));  // an unlisted folder has no entries of its own: a view
            m_settled.emplace(name);
        }
        const bool folder = m_slots[slot].folder;
        if (m_facts->foldsCase) {
            Alike& alike = m_folded[withName(old, [](auto own) { return folded(own); })];
            --alike.count;
            if (alike.entry == old) alike.entry = kNoEntry;  // another entry alike is found by a scan
        }
        // A removed entry leaves a marker that look-ups pass over and additions take.
        m_slots[slot].entry = kDeleted;
        --m_live;
        ++m_deleted;
        add(m_list && row < kOriginalEntry ? kRowEntry | static_cast<uint32_t>(row) : keptEntry(name), hash, folder);
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static constexpr uint32_t kDeleted = UINT32_MAX - 1;
    static constexpr uint32_t kRowEntry = 0x80000000u;       // set in the number of an entry named by a row
    static constexpr uint32_t kOriginalEntry = 0x40000000u;  // by a row's original name
    static constexpr uint32_t kRowMask = kOriginalEntry - 1;

    struct Slot {
        uint32_t entry = kEmpty;
        uint32_t hash : 31 = 0;  // also the bits that choose the slot, as long as the table has 2^31 slots at most
        uint32_t folder : 1 = 0;
        bool live() const { return entry < kDeleted; }
    };
    static constexpr uint32_t kNoEntry = kEmpty;
    struct Alike {
        uint32_t entry = kNoEntry;  // one entry that folds alike, when known
        uint32_t count = 0;
    };

    static uint32_t slotHash(uint32_t hash) { return hash & 0x7FFFFFFFu; }

    // Calls `use` with the entry's name, as the snapshot keeps it or else as a std::u16string_view.
    template <typename Use>
    auto withName(uint32_t entry, Use&& use) const -> std::invoke_result_t<Use, std::u16string_view> {
        if (entry & kRowEntry) return use(m_list->newName(entry & kRowMask));
        if (entry & kOriginalEntry) return use(m_list->originalName(entry & kRowMask));
        const size_t listed = m_facts->entryCount();
        return entry < listed ? m_facts->withName(entry, use) : use(m_kept[entry - listed]);
    }
    // An entry that is not the snapshot's.
    std::u16string_view nameOf(uint32_t entry) const {
        if (entry & kRowEntry) return m_list->newName(entry & kRowMask);
        if (entry & kOriginalEntry) return m_list->originalName(entry & kRowMask);
        return m_kept[entry - m_facts->entryCount()];
    }

    size_t slotOf(uint32_t entry) const {
        const uint32_t hash = withName(entry, [](auto name) { return hashName(name); });
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i].entry == entry) return i;
            if (m_slots[i].entry == kEmpty) return kNone;
        }
    }

    uint32_t keptEntry(std::u16string_view name) {
        m_kept.push_back(name);
        return static_cast<uint32_t>(m_facts->entryCount() + m_kept.size() - 1);
    }

    void add(uint32_t entry, uint32_t hash, bool folder) {
        if ((m_live + m_deleted + 1) * 2 > m_slots.size()) rehash();
        place(entry, hash, folder);
        if (m_facts->foldsCase) addAlike(entry);
    }

    void place(uint32_t entry, uint32_t hash, bool folder) {
        size_t i = hash & m_mask;
        while (m_slots[i].live()) i = (i + 1) & m_mask;
        if (m_slots[i].entry == kDeleted) --m_deleted;
        ++m_live;
        m_slots[i] = Slot{entry, slotHash(hash), folder};
    }

    // The first entries, numbered entryOf(0 .. count - 1), in slots for renaming each of them.
    template <typename EntryOf, typename FolderOf>
    void placeAll(size_t count, EntryOf entryOf, FolderOf folderOf) {
        m_slots.assign(std::bit_ceil(std::max<size_t>(16, count * 4)), Slot{});
        m_mask = m_slots.size() - 1;
        // Each entry's hash is taken a few entries ahead of its placing, and its slot fetched meanwhile:
        // the slots of a large folder lie far apart.
        constexpr size_t kAhead = 16;
        uint32_t ahead[kAhead];
        const auto hashOf = [&](size_t i) { return withName(entryOf(i), [](auto name) { return hashName(name); }); };
        for (size_t i = 0; i < std::min(count, kAhead); ++i) prefetch(ahead[i] = hashOf(i));
        for (size_t i = 0; i < count; ++i) {
            const uint32_t hash = ahead[i % kAhead];
            if (i + kAhead < count) prefetch(ahead[i % kAhead] = hashOf(i + kAhead));
            place(entryOf(i), hash, folderOf(i));
            if (m_facts->foldsCase) addAlike(entryOf(i));
        }
    }

    void addAlike(uint32_t entry) {
        Alike& alike = m_folded[withName(entry, [](auto name) { return folded(name); })];
        if (alike.count++ == 0) alike.entry = entry;
    }

    // The live entries placed afresh, without the markers renames leave behind: in as many slots while
    // they fill at most a quarter of them, else in twice as many.
    void rehash() {
        const std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(m_live * 4 <= old.size() ? old.size() : old.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        m_live = m_deleted = 0;
        for (const Slot& slot : old) {
            if (slot.live()) place(slot.entry, slot.hash, slot.folder);
        }
    }

    std::shared_ptr<const FolderSnapshot> m_facts;  // names view into it
    const FileList* m_list = nullptr;
    std::vector<Slot> m_slots;
    std::vector<std::u16string_view> m_kept;  // names of entries no snapshot or row holds, by entry count on
    size_t m_mask = 0;
    size_t m_live = 0;
    size_t m_deleted = 0;  // slots holding the marker
    std::unordered_map<std::u16string, Alike, NameHash> m_folded;
    std::unordered_set<std::u16string, NameHash> m_settled;  // names of an unlisted folder looked up or moved
};

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The run over the list, row by row, on simulated folders. A folder the run renames takes every folder
// below it along: rows that name the old path find nothing there, rows that name the new path find
// the moved folder's entries.
}  // namespace

// Folders as read from the disk, each with its look-up tables built, by the path it was read under.
// Each with a spare copy that a prediction works on and gives back, so that later predictions copy
// into memory already in place.
struct OutcomePredictor::Folders {
    struct Kept {
        SimulatedFolder asRead;
        std::unique_ptr<SimulatedFolder> spare;
    };
    std::map<std::u16string, Kept, std::less<>> read;

    // A folder read on a thread of its own, with its look-up table built there too unless the caller
    // said meanwhile that it will not need it.
    struct Listing {
        std::shared_ptr<const FolderSnapshot> snapshot;
        std::unique_ptr<SimulatedFolder> table;
    };
    // Who builds the table of a folder read ahead: the reading thread, once it has read the folder,
    // unless a prediction made before the listing said first that it will check the listing instead.
    // Never both, so that a large folder's memory holds one table at a time.
    enum class TableBuilder : int { Open, Reader, NotBuilt };
    struct Ahead {
        std::future<Listing> listing;
        std::shared_ptr<std::atomic<TableBuilder>> table;
    };
    std::map<std::u16string, Ahead, std::less<>> ahead;  // being read
    bool keep = true;  // a prediction made once keeps nothing, and needs no second copy

    // What predictBeforeListing() assumed of a folder, for listingConfirms() to check.
    struct Assumption {
        const FileList* list;
        uint64_t changes;
        std::u16string path;
        std::shared_ptr<const FolderSnapshot> facts;
    };
    std::optional<Assumption> assumption;

    std::unique_ptr<SimulatedFolder> take(const std::u16string& path) {
        auto it = read.find(path);
        if (it == read.end()) {
            std::unique_ptr<SimulatedFolder> folder;
            if (const auto started = ahead.find(path); started != ahead.end()) {
                Listing listing = started->second.listing.get();
                ahead.erase(started);
                folder = listing.table ? std::move(listing.table)
                                       : std::make_unique<SimulatedFolder>(std::move(listing.snapshot));
            } else {
                folder = std::make_unique<SimulatedFolder>(
                    std::make_shared<const FolderSnapshot>(platform::readFolder(path)));
            }
            if (!keep) return folder;
            it = read.emplace(path, Kept{std::move(*folder), nullptr}).first;
        }
        Kept& kept = it->second;
        if (!kept.spare) return std::make_unique<SimulatedFolder>(kept.asRead);
        *kept.spare = kept.asRead;
        return std::move(kept.spare);
    }

    // A folder a prediction meets under `path`, as if it had been read there.
    void give(const std::u16string& path, Listing listing) {
        std::promise<Listing> ready;
        ready.set_value(std::move(listing));
        ahead.insert_or_assign(path, Ahead{ready.get_future(), nullptr});
    }

    void giveBack(const std::u16string& path, std::unique_ptr<SimulatedFolder> folder) {
        const auto it = read.find(path);
        if (it != read.end()) it->second.spare = std::move(folder);
    }
};

namespace {

class Simulation {
public:
    Simulation(const FileList& list, OutcomePredictor::Folders& disk) : m_list(list), m_disk(disk) {}
    ~Simulation() {
        for (auto& [path, folder] : m_folders) {
            if (!folder.diskPath.empty()) m_disk.giveBack(folder.diskPath, std::move(folder.folder));
        }
    }
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    Status predict(size_t row) {
        prefetch(row + kAhead);
        const Hashes& hashes = hashesOf(row);
        return rename(row, m_list.originalName(row), m_list.newName(row), hashes.oldName, hashes.newName);
    }

    // One step of a run in resolved order; a temporary name must outlive the simulation.
    Status rename(size_t row, std::u16string_view oldName, std::u16string_view newName) {
        return rename(row, oldName, newName, hashName(oldName), hashName(newName));
    }

    // A name that the simulated folders may hold until the simulation ends.
    std::u16string_view keep(std::u16string name) { return m_keptNames.emplace_back(std::move(name)); }

    // Whether some new name reached a folder spelled otherwise than the row gives it.
    bool respelledAny() const { return m_respelledAny; }

private:
    Status rename(size_t row, std::u16string_view oldName, std::u16string_view newName, uint32_t oldHash,
                  uint32_t newHash) {
        bool respelled = false;
        const platform::RenameOutcome check = platform::checkRenameNames(oldName, newName, m_respelled, respelled);
        if (check != platform::RenameOutcome::Ok) return statusForOutcome(check);
        const std::u16string_view stored = respelled ? std::u16string_view(m_respelled) : newName;
        m_respelledAny = m_respelledAny || respelled;

        SimulatedFolder& folder = folderOfRow(row);
        const FolderSnapshot& facts = folder.facts();
        switch (facts.state) {
            case FolderSnapshot::State::Listed: break;
            case FolderSnapshot::State::Missing: return Status::SourceMissing;
            case FolderSnapshot::State::Unreachable: return Status::UnknownError;
            case FolderSnapshot::State::Unlisted:
                // Searched name by name where no other spelling can be found under a name and the
                // folder is still where it was read.
                if (facts.foldsCase || !isDiskPath(row)) return Status::Unprocessed;
                break;
        }
        if (respelled) newHash = hashName(stored);
        if (facts.state == FolderSnapshot::State::Unlisted) {
            const std::u16string_view target = respelled ? m_keptNames.emplace_back(m_respelled) : stored;
            folder.learn(m_list.folder(row), oldName, oldHash);
            folder.learn(m_list.folder(row), target, newHash);
        }
        if (stored == oldName) {
            return folder.find(oldName, oldHash) != SimulatedFolder::kNone ? Status::Processed : Status::SourceMissing;
        }
        // A name the file system refuses is told before anything else, as the rename tells it.
        const platform::RenameOutcome refusal = platform::nameRefusal(facts, stored);
        if (refusal != platform::RenameOutcome::Ok) return statusForOutcome(refusal);
        if (facts.readOnly) return Status::UnknownError;
        const size_t source = folder.find(oldName, oldHash);
        if (source == SimulatedFolder::kNone) return Status::SourceMissing;
        if (folder.findExact(stored, newHash) != SimulatedFolder::kNone) return Status::TargetExists;
        if (facts.foldsCase) {
            const bool caseOnly = folder.sameFoldedAs(source, stored);
            if (folder.countAlike(stored) > (caseOnly ? 1u : 0u)) return Status::TargetExists;
        }
        if (!facts.writable) return Status::UnknownError;
        // An entry the simulation moved here was moved by this user, so what the disk holds under the
        // old name decides: another user's file stays, this user's own or none at all moves.
        if (facts.keepsOthersEntries && platform::ownedByOthers(m_list.folder(row), oldName)) {
            return Status::UnknownError;
        }

        const std::u16string_view target = respelled ? m_keptNames.emplace_back(m_respelled) : stored;
        const bool movesFolder = folder.isFolder(source);
        const bool rowsNewName = !respelled && target.data() == m_list.newName(row).data();
        folder.rename(source, target, newHash, rowsNewName ? row : SimulatedFolder::kNone);
        if (movesFolder) {
            const std::u16string& path = m_list.folder(row);
            const std::u16string_view separator = std::u16string_view(path).substr(path.size() - 1);
            folderMoved(path + std::u16string(oldName) + std::u16string(separator),
                        path + std::u16string(target) + std::u16string(separator));
        }
        return Status::Processed;
    }

    static constexpr size_t kAhead = 8;  // rows; enough for the slots of a row to arrive in time

    struct Hashes {
        size_t row = SIZE_MAX;
        uint32_t oldName = 0;
        uint32_t newName = 0;
    };

    // A row's names are hashed a few rows ahead of their turn, and the slots they will look at are
    // fetched meanwhile; a folder the simulation has not met yet is not read early.
    void prefetch(size_t row) {
        if (row >= m_list.rowCount()) return;
        const uint32_t id = m_list.folderIdOfRow(row);
        Hashes& h = m_ahead[row % (2 * kAhead)];
        h = {row, hashName(m_list.originalName(row)), hashName(m_list.newName(row))};
        if (id < m_byFolderId.size() && m_byFolderId[id]) {
            m_byFolderId[id]->prefetch(h.oldName);
            m_byFolderId[id]->prefetch(h.newName);
        }
    }

    const Hashes& hashesOf(size_t row) {
        Hashes& h = m_ahead[row % (2 * kAhead)];
        if (h.row != row) h = {row, hashName(m_list.originalName(row)), hashName(m_list.newName(row))};
        return h;
    }

    SimulatedFolder& folderOfRow(size_t row) {
        const uint32_t id = m_list.folderIdOfRow(row);
        if (id >= m_byFolderId.size()) m_byFolderId.resize(id + 1, nullptr);
        SimulatedFolder*& cached = m_byFolderId[id];
        if (!cached) cached = &folderAt(m_list.folder(row));
        return *cached;
    }

    // The row's folder is read from the disk under the row's own path (no move of the run led there).
    bool isDiskPath(size_t row) {
        const auto it = m_folders.find(m_list.folder(row));
        return it != m_folders.end() && it->second.diskPath == it->first;
    }

    SimulatedFolder& folderAt(const std::u16string& path) {
        const auto it = m_folders.find(path);
        if (it != m_folders.end()) return *it->second.folder;
        if (const auto alias = m_aliases.find(path); alias != m_aliases.end()) return *alias->second;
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
        Working working;
        if (vacated) {
            working.folder = std::make_unique<SimulatedFolder>(std::make_shared<const FolderSnapshot>());
        } else {
            working.folder = m_disk.take(disk);
            const std::u16string& resolved = working.folder->facts().resolved;
            if (!resolved.empty()) {
                // Another path of a folder (a link to it, "sub/.."): the rows meet the folder itself,
                // as the run does, unless the run moved the folder away from where the path leads.
                std::u16string target = resolved;
                m_disk.giveBack(disk, std::move(working.folder));
                for (const auto& move : m_moves) {
                    if (startsWith(target, move.first)) {
                        target.clear();
                        break;
                    }
                }
                if (!target.empty() && target != path) return *(m_aliases[path] = &folderAt(target));
                working.folder = std::make_unique<SimulatedFolder>(std::make_shared<const FolderSnapshot>());
            } else {
                working.diskPath = std::move(disk);
            }
        }
        working.folder->setList(&m_list);
        return *m_folders.emplace(path, std::move(working)).first->second.folder;
    }

    void folderMoved(const std::u16string& from, const std::u16string& to) {
        std::fill(m_byFolderId.begin(), m_byFolderId.end(), nullptr);
        m_aliases.clear();  // each is found again through the moves
        for (auto it = m_folders.lower_bound(to); it != m_folders.end() && startsWith(it->first, to);) {
            it = m_folders.erase(it);  // known to be missing until now
        }
        std::vector<std::pair<std::u16string, Working>> moved;
        for (auto it = m_folders.lower_bound(from); it != m_folders.end() && startsWith(it->first, from);) {
            moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
            it = m_folders.erase(it);
        }
        for (auto& [path, folder] : moved) m_folders.emplace(std::move(path), std::move(folder));
        m_moves.emplace_back(from, to);
    }

    const FileList& m_list;
    OutcomePredictor::Folders& m_disk;
    struct Working {
        std::unique_ptr<SimulatedFolder> folder;
        std::u16string diskPath;  // where it was read; empty for a path a move vacated
    };
    std::map<std::u16string, Working, std::less<>> m_folders;           // by path now
    std::map<std::u16string, SimulatedFolder*, std::less<>> m_aliases;  // other paths of folders above
    std::vector<SimulatedFolder*> m_byFolderId;
    std::vector<std::pair<std::u16string, std::u16string>> m_moves;
    std::deque<std::u16string> m_keptNames;
    Hashes m_ahead[2 * kAhead];  // the rows in flight and the ones being predicted
    std::u16string m_respelled;
    bool m_respelledAny = false;
};

}  // namespace

// A list-order prediction under way: the simulation keeps its folders between the calls.
struct OutcomePredictor::Running {
    Running(const FileList& l, Folders& folders) : list(&l), changes(l.changeCount()), simulation(l, folders) {}
    const FileList* list;
    uint64_t changes;
    size_t next = 0;
    Simulation simulation;
    std::vector<Status> outcomes;
};

OutcomePredictor::OutcomePredictor(bool keepFolders) : m_folders(std::make_unique<Folders>()) {
    m_folders->keep = keepFolders;
}
OutcomePredictor::~OutcomePredictor() = default;

void OutcomePredictor::cancel() { m_running.reset(); }

bool OutcomePredictor::step(const FileList& list, size_t rows) {
    if (m_running && (m_running->list != &list || m_running->changes != list.changeCount())) m_running.reset();
    if (!m_running) {
        m_running = std::make_unique<Running>(list, *m_folders);
        m_running->outcomes.reserve(list.rowCount());
    }
    Running& running = *m_running;
    const size_t end = std::min(list.rowCount(), running.next + rows);
    for (; running.next < end; ++running.next) running.outcomes.push_back(running.simulation.predict(running.next));
    if (running.next < list.rowCount()) return true;
    m_outcomes = std::move(running.outcomes);
    m_running.reset();
    return false;
}

std::vector<Status> OutcomePredictor::takeOutcomes() { return std::move(m_outcomes); }

void OutcomePredictor::forgetFolders() {
    m_running.reset();  // its folders go back before the ones kept are forgotten
    m_folders->read.clear();
    m_folders->ahead.clear();  // each waits for its thread
}

void OutcomePredictor::readAhead(const std::u16string& folder) {
    if (m_folders->read.contains(folder) || m_folders->ahead.contains(folder)) return;
    try {
        using Builder = Folders::TableBuilder;
        auto builder = std::make_shared<std::atomic<Builder>>(Builder::Open);
        m_folders->ahead.emplace(
            folder,
            Folders::Ahead{std::async(std::launch::async,
                                      [folder, builder] {
                                          Folders::Listing listing;
                                          listing.snapshot =
                                              std::make_shared<const FolderSnapshot>(platform::readFolder(folder));
                                          Builder open = Builder::Open;
                                          if (builder->compare_exchange_strong(open, Builder::Reader))
                                              listing.table = std::make_unique<SimulatedFolder>(listing.snapshot);
                                          return listing;
                                      }),
                           builder});
    } catch (const std::system_error&) {
        // No thread to be had: the prediction reads the folder when it comes to it.
    }
}

namespace {

using Folders = OutcomePredictor::Folders;

// The facts a prediction reads of a folder besides its entries.
bool sameFacts(const FolderSnapshot& a, const FolderSnapshot& b) {
    return a.state == b.state && a.foldsCase == b.foldsCase && a.readOnly == b.readOnly && a.writable == b.writable &&
           a.keepsOthersEntries == b.keepsOthersEntries && a.rules == b.rules && a.maxNameLength == b.maxNameLength &&
           a.fileSystem == b.fileSystem && a.resolved == b.resolved;
}

// Whether the folder as listed gives every row what a folder of exactly the rows' files gave: it holds
// each row's original name as a file, and no other entry of it is a name any row asks for. Where the
// pass in step cannot tell, the listing's table is built for the check, and kept in `table` for the
// prediction from the listing should the check fail.
bool listingAgrees(const std::shared_ptr<const FolderSnapshot>& listing, const FileList& list,
                   std::unique_ptr<SimulatedFolder>& table) {
    const size_t rows = list.rowCount();
    const size_t entries = listing->entryCount();
    if (entries == rows &&
        std::find(listing->isFolder.begin(), listing->isFolder.end(), true) == listing->isFolder.end()) {
        // A list of a folder's files is most often in the order the folder lists them, or the reverse
        // (the order they were made, where the folder lists the newest first): then a pass in step tells.
        const auto inStep = [&](bool reversed) {
            for (size_t e = 0; e < rows; ++e) {
                const std::u16string_view original = list.originalName(reversed ? rows - 1 - e : e);
                if (!listing->withName(e, [&](auto name) { return sameUnits(name, original); })) return false;
            }
            return true;
        };
        if (inStep(true) || inStep(false)) return true;
    }
    table = std::make_unique<SimulatedFolder>(listing);
    std::vector<bool> rowsFile(table->slotCount(), false);
    for (size_t row = 0; row < rows; ++row) {
        const std::u16string_view name = list.originalName(row);
        const size_t slot = table->findExact(name, hashName(name));
        // Two rows of one file (a list not made by adding paths may hold them) assumed two files.
        if (slot == SimulatedFolder::kNone || table->isFolder(slot) || rowsFile[slot]) return false;
        rowsFile[slot] = true;
    }
    if (entries == rows) return true;  // every entry is a row's file
    for (size_t row = 0; row < rows; ++row) {
        const std::u16string_view name = list.newName(row);
        const size_t slot = table->findExact(name, hashName(name));
        if (slot != SimulatedFolder::kNone && !rowsFile[slot]) return false;
    }
    return true;
}

}  // namespace

// Rows that all lie in one folder still being read are foreseen on the assumption that it holds just
// the rows' files. Only the names the rows ask for decide a row's outcome, so where the listing then
// holds each row's file and no other name a row asks for, the outcomes are those the listing gives.
std::optional<std::vector<Status>> OutcomePredictor::predictBeforeListing(const FileList& list) {
    Folders& disk = *m_folders;
    disk.assumption.reset();
    // Rows are numbered in 30 bits in the folder's entries.
    if (disk.keep || list.empty() || list.rowCount() >= (size_t{1} << 30)) return std::nullopt;
    const std::u16string& path = list.folder(0);
    const auto it = disk.ahead.find(path);
    if (it == disk.ahead.end()) return std::nullopt;
    // One try a folder read ahead: predict(), which tries too, then goes straight to the listing.
    const std::shared_ptr<std::atomic<Folders::TableBuilder>> builder = std::exchange(it->second.table, nullptr);
    if (!builder) return std::nullopt;
    const uint32_t folderId = list.folderIdOfRow(0);
    for (size_t row = 1; row < list.rowCount(); ++row) {
        if (list.folderIdOfRow(row) != folderId) return std::nullopt;
    }
    auto facts = std::make_shared<const FolderSnapshot>(platform::readFolderFacts(path));
    // A folder that folds case finds other spellings of a name; another path leads elsewhere.
    if (facts->state != FolderSnapshot::State::Listed || facts->foldsCase || !facts->resolved.empty())
        return std::nullopt;
    // A folder read already is foreseen from its listing, whose table is being built.
    Folders::TableBuilder open = Folders::TableBuilder::Open;
    if (!builder->compare_exchange_strong(open, Folders::TableBuilder::NotBuilt)) return std::nullopt;

    Folders assumed;
    assumed.keep = false;
    assumed.give(path, {facts, std::make_unique<SimulatedFolder>(facts, list)});
    std::vector<Status> outcomes;
    outcomes.reserve(list.rowCount());
    Simulation simulation(list, assumed);
    for (size_t row = 0; row < list.rowCount(); ++row) outcomes.push_back(simulation.predict(row));
    // A new name the folder spells otherwise may be another file's name, which the check cannot tell.
    if (simulation.respelledAny()) return std::nullopt;
    disk.assumption = Folders::Assumption{&list, list.changeCount(), path, std::move(facts)};
    return outcomes;
}

bool OutcomePredictor::listingConfirms(const FileList& list) {
    Folders& disk = *m_folders;
    std::optional<Folders::Assumption> assumption = std::move(disk.assumption);
    disk.assumption.reset();
    if (!assumption || assumption->list != &list || assumption->changes != list.changeCount()) return false;
    const auto it = disk.ahead.find(assumption->path);
    if (it == disk.ahead.end()) return false;
    Folders::Listing listing = it->second.listing.get();
    const bool agrees =
        sameFacts(*listing.snapshot, *assumption->facts) && listingAgrees(listing.snapshot, list, listing.table);
    if (agrees) {
        disk.ahead.erase(it);
    } else {
        disk.give(assumption->path, std::move(listing));  // for predict()
    }
    return agrees;
}

std::vector<Status> OutcomePredictor::predict(const FileList& list, RenameOrder order) {
    if (order == RenameOrder::Resolved) return predictSteps(list, planRenameOrder(list));
    if (order == RenameOrder::List) {
        std::optional<std::vector<Status>> outcomes = predictBeforeListing(list);
        if (outcomes && listingConfirms(list)) return std::move(*outcomes);
    }
    std::vector<Status> outcomes;
    outcomes.reserve(list.rowCount());
    Simulation simulation(list, *m_folders);
    for (size_t row = 0; row < list.rowCount(); ++row) outcomes.push_back(simulation.predict(row));
    return outcomes;
}

// The steps composed into rows as runRenameSteps composes them.
std::vector<Status> OutcomePredictor::predictSteps(const FileList& list, const std::vector<RenameStep>& plan) {
    using Kind = RenameStep::Kind;
    std::vector<Status> outcomes(list.rowCount(), Status::Unprocessed);
    Simulation simulation(list, *m_folders);
    std::u16string_view temporary;
    Status held = Status::Unprocessed;
    bool skipFromTemporary = false;
    for (const RenameStep& step : plan) {
        const size_t row = step.row;
        const std::u16string_view oldName = list.originalName(row);
        const std::u16string_view newName = list.newName(row);
        if (step.kind == Kind::Whole) {
            outcomes[row] = simulation.rename(row, oldName, newName);
        } else if (step.kind == Kind::ToTemporary) {
            temporary = simulation.keep(cycleTemporaryName(oldName, newName));
            held = simulation.rename(row, oldName, temporary);
            skipFromTemporary =
                held != Status::Processed && held != Status::SourceMissing && held != Status::TargetExists;
            if (skipFromTemporary) outcomes[row] = held;
        } else if (skipFromTemporary) {
            skipFromTemporary = false;
        } else {
            Status status = simulation.rename(row, temporary, newName);
            if (status == Status::SourceMissing && held != Status::Processed) {
                status = held;
            } else if (status != Status::Processed && status != Status::SourceMissing &&
                       simulation.rename(row, temporary, oldName) != Status::Processed) {
                status = Status::UnknownError;
            }
            outcomes[row] = status;
        }
    }
    return outcomes;
}

std::vector<uint32_t> OutcomePredictor::freedByLaterRows(const FileList& list, const std::vector<Status>& inListOrder) {
    std::vector<uint32_t> rows;
    // Only a row whose new name is the original name of another row can be freed by it: looked for
    // first, so that names held by files outside the list cost no plan.
    std::unordered_set<std::u16string_view, NameHash> held;
    for (size_t row = 0; row < inListOrder.size(); ++row) {
        if (inListOrder[row] == Status::TargetExists) held.insert(list.newName(row));
    }
    bool heldByARow = false;
    for (size_t row = 0; row < list.rowCount() && !held.empty() && !heldByARow; ++row) {
        heldByARow = held.contains(list.originalName(row)) && list.originalName(row) != list.newName(row);
    }
    if (!heldByARow) return rows;
    const std::vector<RenameStep> plan = planRenameOrder(list);
    bool reordered = false;
    for (size_t i = 0; i < plan.size() && !reordered; ++i) reordered = plan[i].row != i;
    if (!reordered) return rows;
    const std::vector<Status> resolved = predictSteps(list, plan);
    for (size_t row = 0; row < inListOrder.size(); ++row) {
        if (inListOrder[row] == Status::TargetExists && resolved[row] == Status::Processed)
            rows.push_back(static_cast<uint32_t>(row));
    }
    return rows;
}

std::vector<Status> predictOutcomes(const FileList& list, RenameOrder order) {
    return OutcomePredictor(false).predict(list, order);
}

}  // namespace quill
