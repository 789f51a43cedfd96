#include "actions/run_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "actions/json_text.h"
#include "actions/rename_order.h"
#include "platform/case_mapping.h"
#include "platform/file_name_encoding.h"
#include "platform/record_files.h"
#include "platform/rename.h"
#include "platform/rename_temporary.h"

namespace quill {
namespace {

using platform::FileIdentity;
using platform::IdentityRule;

constexpr uint64_t kVersion = 2;

// ---- Reading ----------------------------------------------------------------------------------

// A line of a record: one flat JSON object of strings, whole numbers and booleans.
using Value = std::variant<std::u16string, uint64_t, bool>;
using Object = std::map<std::string, Value, std::less<>>;

class LineParser {
public:
    explicit LineParser(std::string_view text) : m_text(text) {}

    std::optional<Object> object() {
        Object result;
        if (!take('{')) return std::nullopt;
        if (take('}')) return atEnd() ? std::optional(result) : std::nullopt;
        do {
            std::u16string key;
            if (!string(key) || !take(':')) return std::nullopt;
            std::optional<Value> v = value();
            if (!v) return std::nullopt;
            const std::string keyBytes = platform::encodeFileName(key).value_or(std::string());
            if (!result.emplace(keyBytes, std::move(*v)).second) return std::nullopt;  // a repeated key
        } while (take(','));
        if (!take('}') || !atEnd()) return std::nullopt;
        return result;
    }

private:
    bool atEnd() const { return m_at == m_text.size(); }
    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        if (m_text.substr(m_at, w.size()) != w) return false;
        m_at += w.size();
        return true;
    }

    std::optional<Value> value() {
        if (m_at >= m_text.size()) return std::nullopt;
        const char c = m_text[m_at];
        if (c == '"') {
            std::u16string s;
            if (!string(s)) return std::nullopt;
            return Value(std::move(s));
        }
        if (word("true")) return Value(true);
        if (word("false")) return Value(false);
        if (c < '0' || c > '9') return std::nullopt;
        if (c == '0' && m_at + 1 < m_text.size() && m_text[m_at + 1] >= '0' && m_text[m_at + 1] <= '9') {
            return std::nullopt;
        }
        uint64_t n = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            const uint64_t digit = static_cast<uint64_t>(m_text[m_at++] - '0');
            if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
            n = n * 10 + digit;
        }
        return Value(n);
    }

    // A string; \u escapes give UTF-16 units as they stand, lone surrogates included, which is how the
    // writer keeps the undecodable bytes of a name.
    bool string(std::u16string& out) {
        if (!take('"')) return false;
        size_t runStart = m_at;
        const auto flushRun = [&] { out += platform::decodeFileName(m_text.substr(runStart, m_at - runStart)); };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                flushRun();
                ++m_at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            flushRun();
            if (++m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
                case '"': out.push_back(u'"'); break;
                case '\\': out.push_back(u'\\'); break;
                case '/': out.push_back(u'/'); break;
                case 'b': out.push_back(u'\b'); break;
                case 'f': out.push_back(u'\f'); break;
                case 'n': out.push_back(u'\n'); break;
                case 'r': out.push_back(u'\r'); break;
                case 't': out.push_back(u'\t'); break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) return false;
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = m_text[m_at++];
                        const int digit = h >= '0' && h <= '9'   ? h - '0'
                                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                 : -1;
                        if (digit < 0) return false;
                        unit = static_cast<char16_t>(unit * 16 + digit);
                    }
                    out.push_back(unit);
                    break;
                }
                default: return false;
            }
            runStart = m_at;
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

const std::u16string* stringField(const Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<std::u16string>(&it->second);
}

const uint64_t* numberField(const Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<uint64_t>(&it->second);
}

bool trueField(const Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it != o.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
}

bool isSeparator(char16_t c) {
#ifdef _WIN32
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

bool isEntryName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (const char16_t c : name) {
        if (c == 0 || isSeparator(c)) return false;
    }
    return true;
}

// An absolute folder ending in its separator, without empty, "." or ".." parts: a record cannot lead a
// rename anywhere by its path other than where the path plainly says.
bool isPlainFolder(std::u16string_view folder) {
    if (folder.empty() || !isSeparator(folder.back())) return false;
    size_t start = 0;
#ifdef _WIN32
    if (folder.size() >= 3 && folder[1] == u':' && isSeparator(folder[2])) {
        start = 3;  // "C:\"
    } else if (folder.size() >= 3 && isSeparator(folder[0]) && isSeparator(folder[1])) {
        start = 2;  // "\\server\share\"
    } else {
        return false;
    }
#else
    if (folder.front() != u'/') return false;
    start = 1;
#endif
    while (start < folder.size()) {
        size_t end = start;
        while (end < folder.size() && !isSeparator(folder[end])) ++end;
        if (!isEntryName(folder.substr(start, end - start))) return false;
        start = end + 1;
    }
    return platform::encodeFileName(folder).has_value();
}

constexpr std::array<std::pair<Status, char>, 6> kOutcomeLetters{{
    {Status::Unprocessed, 'N'},
    {Status::Processed, 'P'},
    {Status::SourceMissing, 'M'},
    {Status::TargetExists, 'X'},
    {Status::InvalidName, 'I'},
    {Status::UnknownError, 'U'},
}};

char letterOf(Status status) {
    for (const auto& [s, letter] : kOutcomeLetters) {
        if (s == status) return letter;
    }
    return 'U';
}

std::optional<Status> statusOfLetter(char16_t letter) {
    for (const auto& [s, l] : kOutcomeLetters) {
        if (l == letter) return s;
    }
    return std::nullopt;
}

constexpr std::array<std::pair<IdentityRule, std::u16string_view>, 3> kRuleNames{{
    {IdentityRule::Number, u"number"},
    {IdentityRule::NumberAndContent, u"number+content"},
    {IdentityRule::Content, u"content"},
}};

std::u16string_view ruleName(IdentityRule rule) {
    for (const auto& [r, name] : kRuleNames) {
        if (r == rule) return name;
    }
    return u"content";
}

// The identity fields of a folder or entry line. A number is always there; size and modification
// time wherever the rule compares them, and the volume where it is not the folder's own.
bool readIdentity(const Object& o, IdentityRule rule, std::optional<uint64_t> folderVolume,
                  std::optional<FileIdentity>& identity, size_t& fields) {
    const uint64_t* number = numberField(o, "n");
    const uint64_t* size = numberField(o, "s");
    const uint64_t* modified = numberField(o, "m");
    const uint64_t* volume = numberField(o, "v");
    const uint64_t* born = numberField(o, "b");
    const bool folder = trueField(o, "dir");
    fields = (number ? 1 : 0) + (size ? 1 : 0) + (modified ? 1 : 0) + (volume ? 1 : 0) + (born ? 1 : 0) +
             (o.count("dir") ? 1 : 0);
    if (fields == 0) return true;
    if (!number || (size == nullptr) != (modified == nullptr)) return false;
    if (rule != IdentityRule::Number && !size) return false;
    if (!volume && !folderVolume) return false;
    identity = FileIdentity{
        volume ? *volume : *folderVolume, *number, born ? std::optional(*born) : std::nullopt, size ? *size : 0,
        modified ? *modified : 0,         folder};
    return true;
}

// What the rule compares, and the volume where it is not the folder's.
// ",\"key\":value", the number written in place (a record line per rename: no temporary strings).
void appendField(std::string& out, std::string_view key, uint64_t value) {
    out.append(key);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendIdentity(std::string& out, const FileIdentity& identity, IdentityRule rule,
                    std::optional<uint64_t> folderVolume) {
    appendField(out, ",\"n\":", identity.number);
    if (identity.born) appendField(out, ",\"b\":", *identity.born);
    if (rule != IdentityRule::Number) {
        appendField(out, ",\"s\":", identity.size);
        appendField(out, ",\"m\":", identity.modified);
    }
    if (folderVolume != identity.volume) appendField(out, ",\"v\":", identity.volume);
    if (identity.folder) out.append(",\"dir\":true");
}

bool endsWith(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::pair<std::u16string_view, std::u16string_view> splitPath(std::u16string_view path) {
    size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
    return {path.substr(0, cut), path.substr(cut)};
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size() || a == b) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && platform::toLower(a[i]) != platform::toLower(b[i])) return false;
    }
    return true;
}

uint64_t nowNanoseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

size_t RunJournal::knownRenamed() const {
    size_t renamed = 0;
    for (const RecordEntry& e : entries) renamed += e.outcome == Status::Processed ? 1 : 0;
    return renamed;
}

std::optional<RunJournal> parseJournal(std::string_view text, std::string& error) {
    RunJournal journal;
    std::unordered_multimap<size_t, size_t> seen;  // renames on record by the hash of folder and names
    size_t number = 0;
    size_t nextOutcome = 0;  // the first entry without its outcome
    const auto wrong = [&](const std::string& why) -> std::optional<RunJournal> {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    size_t at = 0;
    while (at < text.size()) {
        ++number;
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            // A write cut off by a kill: only the last line can be, and it has no line feed. It holds
            // nothing to act on; what it would have said was never acted on either.
            if (number == 1) return wrong("not a quillmark run record");
            break;
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::optional<Object> o = LineParser(line).object();
        if (!o) return wrong("not a record line");
        if (number == 1) {
            const std::u16string* kind = stringField(*o, "journal");
            const uint64_t* version = numberField(*o, "version");
            const std::u16string* program = stringField(*o, "program");
            const std::u16string* command = stringField(*o, "command");
            if (!kind || *kind != u"quillmark" || !version) return wrong("not a quillmark run record");
            if (*version != kVersion) return wrong("a run record of another version");
            if (!program || !command || o->size() != 4) return wrong("unknown fields");
            journal.program = *program;
            journal.command = *command;
            continue;
        }
        const bool afterward = (trueField(*o, "noted") || numberField(*o, "undoneFrom")) && o->size() == 1;
        if (journal.ended && !afterward) return wrong("a line after the end of the run");
        if (const std::u16string* done = stringField(*o, "done")) {
            if (o->size() != 1) return wrong("unknown fields");
            for (const char16_t letter : *done) {
                const std::optional<Status> status = statusOfLetter(letter);
                if (!status || nextOutcome >= journal.entries.size()) return wrong("an outcome of no rename on record");
                journal.entries[nextOutcome++].outcome = status;
            }
            continue;
        }
        if (trueField(*o, "end") && o->size() == 1) {
            journal.ended = true;
            continue;
        }
        if (trueField(*o, "noted") && o->size() == 1) {
            journal.noted = true;
            continue;
        }
        if (const uint64_t* from = numberField(*o, "undoneFrom")) {
            if (o->size() != 1 || *from > journal.entries.size()) return wrong("an undo of renames not on record");
            journal.undoneFrom = std::min<size_t>(journal.undoneFrom, *from);
            continue;
        }
        if (const uint64_t* listed = numberField(*o, "listed")) {
            const uint64_t* by = numberField(*o, "by");
            if (!by || o->size() != 2) return wrong("unknown fields");
            if (*listed >= journal.folders.size()) return wrong("a listing of no folder on record");
            journal.folders[*listed].listedBy = *by;
            continue;
        }
        if (const uint64_t* folder = numberField(*o, "folder")) {
            const std::u16string* path = stringField(*o, "path");
            const std::u16string* rule = stringField(*o, "rule");
            if (*folder != journal.folders.size()) return wrong("folders out of order");
            if (!path || !isPlainFolder(*path)) return wrong("a folder that is not a plain absolute path");
            RecordFolder f;
            f.path = *path;
            bool known = false;
            for (const auto& [r, name] : kRuleNames) {
                if (rule && *rule == name) f.rule = r, known = true;
            }
            if (!known) return wrong("an unknown identity rule");
            std::optional<FileIdentity> identity;
            size_t fields = 0;
            if (!readIdentity(*o, IdentityRule::Content, std::nullopt, identity, fields) || !identity)
                return wrong("half an identity");
            if (o->size() != 3 + fields) return wrong("unknown fields");
            f.identity = *identity;
            journal.folders.push_back(std::move(f));
            continue;
        }
        const uint64_t* folder = numberField(*o, "f");
        const std::u16string* from = stringField(*o, "from");
        const std::u16string* to = stringField(*o, "to");
        if (!folder || !from || !to) return wrong("not a record line");
        if (*folder >= journal.folders.size()) return wrong("a rename in no folder on record");
        if (!isEntryName(*from) || !isEntryName(*to)) return wrong("a name that is not one entry of its folder");
        RecordEntry e;
        e.folder = static_cast<uint32_t>(*folder);
        e.from = *from;
        e.to = *to;
        size_t fields = 0;
        const RecordFolder& in = journal.folders[e.folder];
        if (!readIdentity(*o, in.rule, in.identity.volume, e.identity, fields)) return wrong("half an identity");
        if (const std::u16string* via = stringField(*o, "via")) {
            if (!isEntryName(*via) || *via != platform::caseChangeTemporaryName(e.from, e.to))
                return wrong("a temporary name the run does not use");
            e.via = *via;
            ++fields;
        }
        if (o->size() != 3 + fields) return wrong("unknown fields");
        // By a hash of the three, compared in full where hashes meet: a record holds a million renames.
        const size_t key = std::hash<std::u16string>{}(e.from) * 31 + std::hash<std::u16string>{}(e.to) * 7 + e.folder;
        const auto [first, last] = seen.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const RecordEntry& earlier = journal.entries[it->second];
            if (earlier.folder == e.folder && earlier.from == e.from && earlier.to == e.to)
                return wrong("a rename on record twice");
        }
        seen.emplace(key, journal.entries.size());
        journal.entries.push_back(std::move(e));
    }
    if (number == 0) return wrong("empty");
    return journal;
}

namespace {

// Whether a record's text ends its run: the end line, followed by nothing but the lines a window or an
// undo adds afterwards. Told from the last few lines, without reading the record through.
bool endsItsRun(std::string_view text) {
    const std::string_view tail = text.substr(text.size() > 4096 ? text.size() - 4096 : 0);
    const size_t end = tail.rfind("\n{\"end\":true}\n");
    if (end == std::string_view::npos) return false;
    for (size_t at = end + 14; at < tail.size();) {
        const size_t next = tail.find('\n', at);
        if (next == std::string_view::npos) return false;
        const std::string_view line = tail.substr(at, next - at);
        if (line != "{\"noted\":true}" && !line.starts_with("{\"undoneFrom\":")) return false;
        at = next + 1;
    }
    return true;
}

// The record at `path`, unless its run ended: a run cut off is what the caller looks for.
std::optional<RunJournal> readCutOffRecord(std::u16string_view path) {
    std::string text;
    if (!platform::readWholeFile(path, text) || endsItsRun(text)) return std::nullopt;
    std::string error;
    std::optional<RunJournal> journal = parseJournal(text, error);
    if (!journal || journal->ended) return std::nullopt;
    return journal;
}

}  // namespace

std::optional<RunJournal> readJournal(std::u16string_view path, std::string& error) {
    std::string text;
    if (!platform::readWholeFile(path, text)) {
        error = "cannot read the run record";
        return std::nullopt;
    }
    return parseJournal(text, error);
}

std::vector<std::u16string> recordsNotUndone(std::u16string_view folder) {
    std::vector<std::u16string> names;
    for (platform::FolderFile& file : platform::filesIn(folder)) {
        if (!file.name.starts_with(u"run-") || !endsWith(file.name, kRecordSuffix) ||
            endsWith(file.name, kUndoneRecordSuffix)) {
            continue;
        }
        names.push_back(std::move(file.name));
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    std::vector<std::u16string> paths;
    for (const std::u16string& name : names) {
        std::u16string path = std::u16string(folder) + name;
        if (!platform::heldByWriter(path)) paths.push_back(std::move(path));
    }
    return paths;
}

bool markUndone(std::u16string_view path) {
    if (!endsWith(path, kRecordSuffix) || endsWith(path, kUndoneRecordSuffix)) return true;
    const auto [folder, name] = splitPath(path);
    std::u16string undone(name.substr(0, name.size() - kRecordSuffix.size()));
    undone += kUndoneRecordSuffix;
    // Never over another file; works on file systems without links as well.
    return platform::renameNoReplace(folder, name, undone) == platform::RenameOutcome::Ok;
}

void pruneRecords(std::u16string_view folder, size_t keep, uint64_t maxBytes) {
    std::vector<platform::FolderFile> files = platform::filesIn(folder);
    std::erase_if(files, [](const platform::FolderFile& f) {
        return !f.name.starts_with(u"run-") || !endsWith(f.name, kRecordSuffix);
    });
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
    uint64_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        bytes += files[i].size;
        if (i < keep && bytes <= maxBytes) continue;
        const std::u16string path = std::u16string(folder) + files[i].name;
        if (!platform::heldByWriter(path)) platform::removeFile(path);
    }
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

// A folder's listing: numbers by the hash of each name's bytes, open addressing at up to three
// quarters full, of any size (a power of two would take up to twice the room). Two names with one
// hash make the entry unusable, which only costs a look-up.
class NameTable {
public:
    static uint64_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

    std::optional<uint64_t> numberOf(uint64_t hash) const {
        if (m_slots.empty()) return std::nullopt;
        for (size_t i = home(hash);; i = next(i)) {
            const Slot& slot = m_slots[i];
            if (slot.number == kEmpty) return std::nullopt;
            if (slot.hash == hash) return slot.number == kAmbiguous ? std::nullopt : std::optional(slot.number);
        }
    }

    void add(uint64_t hash, uint64_t number) {
        if (number == kEmpty || number == kAmbiguous) return;  // numbers no file has; looked up instead
        if ((m_used + 1) * 4 > m_slots.size() * 3) rehash(std::max<size_t>(m_slots.size() * 2, 16));
        for (size_t i = home(hash);; i = next(i)) {
            Slot& slot = m_slots[i];
            if (slot.number == kEmpty) {
                ++m_used;
                slot = Slot{hash, number};
                return;
            }
            if (slot.hash == hash) {
                slot.number = kAmbiguous;
                return;
            }
        }
    }

    void reserve(size_t names) {
        if (names * 4 > m_slots.size() * 3) rehash(names * 4 / 3 + 1);
    }

private:
    static constexpr uint64_t kEmpty = 0, kAmbiguous = UINT64_MAX;
    struct Slot {
        uint64_t hash = 0;
        uint64_t number = kEmpty;
    };

    size_t home(uint64_t hash) const { return static_cast<size_t>(hash % m_slots.size()); }
    size_t next(size_t i) const { return i + 1 == m_slots.size() ? 0 : i + 1; }

    void rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.number == kEmpty) continue;
            size_t i = home(slot.hash);
            while (m_slots[i].number != kEmpty) i = next(i);
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The names renames of the run took or gave up in one folder, a Bloom filter of two bits a name: small
// enough to stay in the cache, and a name it wrongly counts in only costs a look-up.
class TouchedNames {
public:
    void reserve(size_t names) {
        m_bits.assign(std::bit_ceil(std::max<size_t>(names * 32, 1 << 8)) / 64, 0);
        m_mask = m_bits.size() * 64 - 1;
    }
    void add(uint64_t hash) {
        for (const uint64_t bit : positions(hash)) m_bits[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    bool mayHold(uint64_t hash) const {
        for (const uint64_t bit : positions(hash)) {
            if ((m_bits[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return false;
        }
        return true;
    }

private:
    std::array<uint64_t, 2> positions(uint64_t hash) const { return {hash & m_mask, std::rotr(hash, 32) & m_mask}; }

    std::vector<uint64_t> m_bits;
    uint64_t m_mask = 0;
};

// The names the renames of one block take or give up, by hash, exactly: a name the Bloom filter counts
// in waits for the block's renames only when one of them really touched it (a hash two names share
// only ends the block early). Emptied for each block.
class BlockNames {
public:
    void startBlock(size_t steps) {
        const size_t size = std::bit_ceil(std::max<size_t>(steps * 4, 64));
        if (size > m_slots.size()) m_slots.resize(size);
        std::fill(m_slots.begin(), m_slots.end(), kEmpty);
    }
    void add(uint64_t hash) {
        hash = hash == kEmpty ? 1 : hash;
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == hash) return;
            if (m_slots[i] == kEmpty) {
                m_slots[i] = hash;
                return;
            }
        }
    }
    void swap(BlockNames& other) noexcept { m_slots.swap(other.m_slots); }
    bool holds(uint64_t hash) const {
        if (m_slots.empty()) return false;
        hash = hash == kEmpty ? 1 : hash;
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == hash) return true;
            if (m_slots[i] == kEmpty) return false;
        }
    }

private:
    static constexpr uint64_t kEmpty = 0;
    std::vector<uint64_t> m_slots;
};

// What the record knows of one folder on record, however many cells lead to it.
struct FolderState {
    std::u16string path;
    uint64_t volume = 0;
    uint64_t number = 0;  // the folder's own
    IdentityRule rule = IdentityRule::Content;
    bool listed = false;
    std::optional<uint64_t> bornBy;  // the time its "listed" line gives: files born by it omit their birth
    NameTable numbers;
    TouchedNames touched;
};

// Which folder on record a cell of the list leads to.
struct CellState {
    bool resolved = false;
    std::optional<uint32_t> recordFolder;  // none: the cell leads to no folder
};

// One block of the record as the run meets it: the folder on record of each of its steps (none where
// the cell leads nowhere) and which steps are on record.
struct Block {
    size_t start = 0;
    size_t end = 0;
    std::vector<const FolderState*> folders;
    std::vector<bool> recorded;
};

// Builds the record's blocks and writes each one to the disk. It looks at the disk through a session of
// its own, so that it can build the next block on a second thread while the run renames this one.
class BlockBuilder {
public:
    // Whether the run has made every step before the block being built; with `wait`, once it has
    // (false when the run stops first).
    using EarlierDone = std::function<bool(bool wait)>;

    // Built in turn with the renames, a folder with many rows has its numbers read from one listing,
    // cheaper than a look-up a row. A builder working `ahead` of the run looks each file up instead, on
    // its own thread while the run renames (a listing would hold the folder against the renames while
    // it reads), and its blocks grow twofold, so that each is built in less time than the run takes
    // over the one before.
    BlockBuilder(const FileList& list, const std::vector<RenameStep>* plan, platform::RenameSession& session,
                 std::unique_ptr<platform::AppendOnlyFile> file, bool ahead)
        : m_list(list), m_plan(plan), m_session(session), m_file(std::move(file)), m_ahead(ahead) {}

    size_t stepCount() const { return m_plan ? m_plan->size() : m_list.rowCount(); }

    bool header(std::u16string_view program, std::u16string_view command) {
        std::string line = "{\"journal\":\"quillmark\",\"version\":2,\"program\":";
        appendJsonString(line, program);
        line.append(",\"command\":");
        appendJsonString(line, command);
        line.append("}\n");
        return m_file->append(line);
    }

    void countRows() {
        for (size_t row = 0; row < m_list.rowCount(); ++row) {
            const uint32_t id = m_list.folderIdOfRow(row);
            if (id >= m_rowsInFolder.size()) m_rowsInFolder.resize(id + 1);
            ++m_rowsInFolder[id];
        }
        m_cells.resize(m_rowsInFolder.size());
    }

    // Puts the block from step `first` on with `outcomes` (lines of steps made) ahead of it on the
    // disk; nothing when that failed.
    std::optional<Block> build(size_t first, std::string_view outcomes, const EarlierDone& earlierDone) {
        m_pending.append(outcomes);
        Block block;
        block.start = first;
        m_previousNames.swap(m_blockNames);
        m_blockNames.startBlock(m_blockRows);
        m_earlierDone = &earlierDone;
        m_earlierMade = false;
        size_t end = first;
        if (m_blockRows == kMaxBlockRows) m_pending.reserve(kMaxBlockBytes + kLineRoom);
        for (; end < stepCount() && end - first < m_blockRows && m_pending.size() < kMaxBlockBytes; ++end) {
            const RenameStep step = m_plan ? (*m_plan)[end] : RenameStep{static_cast<uint32_t>(end), {}};
            const size_t row = step.row;
            FolderState* folder = folderOf(row);
            if (!folder) {
                block.folders.push_back(nullptr);
                block.recorded.push_back(false);
                continue;
            }
            FolderState& cell = *folder;
            const uint32_t index = *m_cells[m_list.folderIdOfRow(row)].recordFolder;
            std::u16string_view from = m_list.originalName(row);
            std::u16string_view to = m_list.newName(row);
            if (step.kind != RenameStep::Kind::Whole) {
                m_temporary = cycleTemporaryName(from, to);
                (step.kind == RenameStep::Kind::ToTemporary ? to : from) = m_temporary;
            }
            if (from == to) {  // nothing to take back
                block.folders.push_back(&cell);
                block.recorded.push_back(false);
                continue;
            }
            std::optional<FileIdentity> identity;
            if (step.kind == RenameStep::Kind::FromTemporary) {
                identity = temporaryIdentity(row, from, cell, first);
            } else if (!identityOf(row, from, to, cell, end > first, identity)) {
                break;
            }
            if (step.kind == RenameStep::Kind::ToTemporary) {
                m_temporaryStep = end;
                m_temporaryRow = row;
                m_temporaryFile = identity;
            }
            appendField(m_pending, "{\"f\":", index);
            m_pending.append(",\"from\":");
            appendJsonString(m_pending, from);
            m_pending.append(",\"to\":");
            appendJsonString(m_pending, to);
            if (identity) {
                FileIdentity written = *identity;
                if (written.born && cell.bornBy && *written.born <= *cell.bornBy) written.born.reset();
                appendIdentity(m_pending, written, cell.rule, cell.volume);
            }
            if (step.kind == RenameStep::Kind::Whole && sameIgnoringCase(from, to)) {
                m_pending.append(",\"via\":");
                appendJsonString(m_pending, platform::caseChangeTemporaryName(from, to));
            }
            m_pending.append("}\n");
            block.folders.push_back(&cell);
            block.recorded.push_back(true);
        }
        block.end = end;
        m_previousStart = first;
        m_blockRows = std::min((m_ahead ? 2 : 4) * m_blockRows, kMaxBlockRows);
        m_earlierDone = nullptr;
        // Write-ahead: on the disk before the first rename of the block.
        const bool written = m_file->append(m_pending) && m_file->sync();
        m_pending.clear();
        if (!written) return std::nullopt;
        return block;
    }

    // The lines that end the record (or its part written so far), flushed to the disk.
    bool writeLast(std::string_view lines) {
        if (lines.empty()) return true;
        return m_file->append(lines) && m_file->sync();
    }

private:
    // A flush to the disk costs as much as a hundred renames on tmpfs, and more on a busy disk: blocks
    // start small, so a short run is on record at once, and grow up to a size where flushes cost next
    // to nothing.
    static constexpr size_t kFirstBlockRows = 256;
    static constexpr size_t kMaxBlockRows = 65'536;
    // A block's lines are held until they are written: a bound on their bytes keeps long names from
    // growing the buffer, which is reserved once for a large run so it never doubles past the bound.
    static constexpr size_t kMaxBlockBytes = size_t{4} << 20;
    static constexpr size_t kLineRoom = size_t{64} << 10;  // more than the longest line a rename gives
    static constexpr size_t kListFrom = 16;                // rows in one folder from which one listing pays

    // The folder on record of a row, or nothing when its cell leads to no folder.
    FolderState* folderOf(size_t row) {
        const uint32_t id = m_list.folderIdOfRow(row);
        CellState& cell = m_cells[id];
        if (cell.resolved) return cell.recordFolder ? &m_folders[*cell.recordFolder] : nullptr;
        cell.resolved = true;
        const std::u16string& cellText = m_list.folder(row);
        const std::optional<platform::RenameSession::Folder> folder = m_session.folder(cellText);
        if (!folder) return nullptr;
        // Two cells that lead to one folder share one folder on record, and what the run did there.
        for (uint32_t i = 0; i < m_folders.size(); ++i) {
            if (m_folders[i].path == folder->path) cell.recordFolder = i;
        }
        if (cell.recordFolder) return &m_folders[*cell.recordFolder];
        cell.recordFolder = static_cast<uint32_t>(m_folders.size());
        FolderState& state = m_folders.emplace_back();
        state.path = folder->path;
        state.rule = platform::identityRuleFor(folder->fileSystem);
        state.volume = folder->identity.volume;
        state.number = folder->identity.number;
        state.touched.reserve(m_rowsInFolder[id]);
        m_pending.append("{\"folder\":").append(std::to_string(*cell.recordFolder)).append(",\"path\":");
        appendJsonString(m_pending, folder->path);
        m_pending.append(",\"rule\":");
        appendJsonString(m_pending, ruleName(state.rule));
        appendIdentity(m_pending, folder->identity, IdentityRule::Content, std::nullopt);
        m_pending.append("}\n");
        if (!m_ahead && state.rule == IdentityRule::Number && m_rowsInFolder[id] >= kListFrom) {
            state.numbers.reserve(m_rowsInFolder[id]);
            state.listed = m_session.listNumbers(cellText, 2 * m_rowsInFolder[id],
                                                 [&state](std::string_view name, uint64_t number) {
                                                     state.numbers.add(NameTable::hashOf(name), number);
                                                 });
            if (state.listed) writeBornBy(state, *cell.recordFolder);
        } else if (m_ahead && state.rule == IdentityRule::Number) {
            writeBornBy(state, *cell.recordFolder);  // for the files looked up from now on
        }
        return &state;
    }

    // A file of the folder born by this time, which stays its number's first holder for the run, is told
    // by its number alone: a later file given the number again is born after it. Saves a birth time a line.
    void writeBornBy(FolderState& state, uint32_t recordFolder) {
        state.bornBy = nowNanoseconds();
        m_pending.append("{\"listed\":").append(std::to_string(recordFolder));
        m_pending.append(",\"by\":").append(std::to_string(*state.bornBy)).append("}\n");
    }

    // Whether a rename of the block before, which the run may still be making, touched the name: then
    // the name is looked up once that block is made, so the block being built ends before it, unless
    // it is the block's first step, which waits.
    bool waitsForEarlier(uint64_t hash, bool renamesPending) {
        if (m_earlierMade || !m_previousNames.holds(hash)) return false;
        if ((*m_earlierDone)(false)) {
            m_earlierMade = true;
            return false;
        }
        if (renamesPending) return true;
        m_earlierMade = (*m_earlierDone)(true);
        return !m_earlierMade;
    }

    // The identity of the file under `from`, or false when a rename not made yet may have moved the
    // name, which can only be looked up once that rename is made.
    bool identityOf(size_t row, std::u16string_view from, std::u16string_view to, FolderState& cell,
                    bool renamesPending, std::optional<FileIdentity>& identity) {
        const std::u16string_view folder = m_list.folder(row);
        m_from.clear();
        m_to.clear();
        if (!platform::appendFileName(m_from, from)) {
            identity = std::nullopt;
            return true;
        }
        const uint64_t fromHash = NameTable::hashOf(m_from);
        if (cell.touched.mayHold(fromHash)) {
            if (renamesPending && m_blockNames.holds(fromHash)) return false;
            if (waitsForEarlier(fromHash, renamesPending)) return false;
            identity = m_session.identity(folder, from);
        } else if (const std::optional<uint64_t> number =
                       cell.listed ? cell.numbers.numberOf(fromHash) : std::nullopt) {
            identity = FileIdentity{};
            identity->volume = cell.volume;
            identity->number = *number;  // born by the listing's time, which the folder's line holds
        } else {
            identity = m_session.identity(folder, from);
        }
        cell.touched.add(fromHash);
        m_blockNames.add(fromHash);
        touch(cell, to);
        return true;
    }

    void touch(FolderState& cell, std::u16string_view name) {
        m_to.clear();
        if (!platform::appendFileName(m_to, name)) return;
        const uint64_t hash = NameTable::hashOf(m_to);
        cell.touched.add(hash);
        m_blockNames.add(hash);
    }

    // The file the step from a temporary name moves: one already there (left by a run cut off in this
    // cycle, which the step then finishes), else the one the step to it moves, in this block or in the
    // one before, which the run may still be making.
    std::optional<FileIdentity> temporaryIdentity(size_t row, std::u16string_view temporary, FolderState& cell,
                                                  size_t first) {
        std::optional<FileIdentity> identity = m_session.identity(m_list.folder(row), temporary);
        const size_t notMadeFrom = m_earlierMade || (*m_earlierDone)(false) ? first : m_previousStart;
        if (!identity && m_temporaryStep >= notMadeFrom && m_temporaryRow == row) identity = m_temporaryFile;
        touch(cell, temporary);
        touch(cell, m_list.newName(row));
        return identity;
    }

    const FileList& m_list;
    const std::vector<RenameStep>* m_plan;  // none: the rows in list order
    platform::RenameSession& m_session;
    std::unique_ptr<platform::AppendOnlyFile> m_file;
    const bool m_ahead;
    std::vector<size_t> m_rowsInFolder;
    std::vector<CellState> m_cells;
    std::deque<FolderState> m_folders;  // stable addresses while more are added
    std::string m_pending;
    std::string m_from, m_to;
    BlockNames m_blockNames;     // of the block being built
    BlockNames m_previousNames;  // of the block before it
    size_t m_previousStart = 0;
    const EarlierDone* m_earlierDone = nullptr;
    bool m_earlierMade = false;  // the run has made every step before the block being built
    std::u16string m_temporary;
    size_t m_temporaryStep = SIZE_MAX;  // the newest step to a temporary name on record, its row and file
    size_t m_temporaryRow = 0;
    std::optional<FileIdentity> m_temporaryFile;
    size_t m_blockRows = kFirstBlockRows;
};

// The record as the run meets it, step by step. Pipelined, the builder works on a thread of its own one
// block ahead: the next block's lines are built, written and flushed while this block's renames are
// made, and the run waits only where the next block is not on the disk yet when it gets there. Every
// block is still on the disk before its first rename.
class RecordWriter {
public:
    RecordWriter(BlockBuilder& builder, bool pipelined) : m_builder(builder), m_steps(builder.stepCount()) {
        if (!pipelined || m_steps == 0) return;
        try {
            m_thread = std::thread([this] { buildAhead(); });
        } catch (const std::system_error&) {
            // No second thread to be had: the blocks are built in turn with the renames.
        }
    }
    ~RecordWriter() { stopBuilding(); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Before each step: the block from this step on is put on record first. False when the record
    // could not be written (the run stops).
    bool beforeStep(size_t step) {
        if (step >= m_block.end) {
            std::string outcomes;
            appendOutcomes(outcomes, step);
            std::optional<Block> next = m_thread.joinable() ? takeBuilt(step, std::move(outcomes))
                                                            : m_builder.build(step, outcomes, m_alwaysDone);
            if (!next) return false;
            m_block = std::move(*next);
            m_stepStatus.assign(m_block.end - m_block.start, Status::Unprocessed);
        }
        m_current = m_block.folders[step - m_block.start];
        m_leadsNowhere = m_current == nullptr;
        return true;
    }

    // The current step's folder leads nowhere, so it holds nothing to rename.
    bool leadsNowhere() const { return m_leadsNowhere; }

    // The folder on record of the step the run is on, as it really is; nothing when none.
    const FolderState* currentFolder() const { return m_current; }

    void afterStep(size_t step, Status status) {
        if (step < m_block.start || step >= m_block.end) return;  // its outcome is on record already
        m_stepStatus[step - m_block.start] = status;
        m_reached = std::max(m_reached, step + 1);
    }

    bool finish() {
        stopBuilding();
        std::string lines;
        appendOutcomes(lines, m_steps);
        lines.append("{\"end\":true}\n");
        return m_builder.writeLast(lines);
    }

    // After a stop: the outcomes known so far, without the end line.
    void flushOutcomes() {
        stopBuilding();
        std::string lines;
        appendOutcomes(lines, m_reached);
        m_builder.writeLast(lines);
    }

    bool renamedAny() const { return m_renamedAny; }
    bool reachedAll() const { return m_reached >= m_steps; }

private:
    void appendOutcomes(std::string& out, size_t reached) {
        std::string letters;
        const size_t from = std::max(m_outcomesFrom, m_block.start);
        const size_t end = std::min(reached, m_block.end);
        if (end > m_outcomesFrom) m_outcomesFrom = end;
        for (size_t step = from; step < end; ++step) {
            if (!m_block.recorded[step - m_block.start]) continue;
            const Status status = m_stepStatus[step - m_block.start];
            letters.push_back(letterOf(status));
            m_renamedAny = m_renamedAny || status == Status::Processed;
        }
        if (letters.empty()) return;
        out.append("{\"done\":\"").append(letters).append("\"}\n");
    }

    // The run is at `step`, every step before it made: the block from it on, once it is on the disk.
    std::optional<Block> takeBuilt(size_t step, std::string outcomes) {
        std::unique_lock lock(m_mutex);
        m_made = step;
        m_outcomes.append(outcomes);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_ready || m_failed; });
        if (!m_ready) return std::nullopt;
        std::optional<Block> block = std::move(m_ready);
        m_ready.reset();
        m_changed.notify_all();
        return block;
    }

    void buildAhead() {
        const BlockBuilder::EarlierDone earlierDone = [this](bool wait) {
            std::unique_lock lock(m_mutex);
            if (wait) m_changed.wait(lock, [&] { return m_made >= m_building || m_stop; });
            return m_made >= m_building;
        };
        size_t next = 0;
        for (;;) {
            std::string outcomes;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_ready || m_stop; });
                if (m_stop || next >= m_steps) break;
                outcomes.swap(m_outcomes);
                m_building = next;
            }
            std::optional<Block> block = m_builder.build(next, outcomes, earlierDone);
            std::unique_lock lock(m_mutex);
            if (!block) {
                m_failed = true;
                m_changed.notify_all();
                break;
            }
            next = block->end;
            m_ready = std::move(block);
            m_changed.notify_all();
        }
    }

    // Ends the builder's thread; outcomes it was handed and did not write go with the last lines.
    void stopBuilding() {
        if (!m_thread.joinable()) return;
        {
            std::unique_lock lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
        }
        m_thread.join();
        m_builder.writeLast(m_outcomes);
        m_outcomes.clear();
    }

    BlockBuilder& m_builder;
    const size_t m_steps;
    const BlockBuilder::EarlierDone m_alwaysDone = [](bool) { return true; };
    Block m_block;                     // the block the run is in
    std::vector<Status> m_stepStatus;  // how its steps ended
    size_t m_outcomesFrom = 0;         // steps before it have their outcomes on record
    size_t m_reached = 0;              // steps that ended
    const FolderState* m_current = nullptr;
    bool m_leadsNowhere = false;
    bool m_renamedAny = false;

    // Shared with the builder's thread, under the mutex.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_made = 0;             // steps the run has made
    size_t m_building = 0;         // the first step of the block being built
    std::string m_outcomes;        // lines of outcomes for the builder to write ahead of its next block
    std::optional<Block> m_ready;  // built and on the disk, not taken yet
    bool m_failed = false;         // a block could not be written
    bool m_stop = false;
};

}  // namespace

namespace {

// The renames the newest record began and did not live to report, by folder and names: a kill between
// the link and the unlink of a move leaves such a file under both names (or the new name held by an
// empty file), which only a run that finds the rename on record may finish.
class UnfinishedRenames {
public:
    explicit UnfinishedRenames(std::u16string_view folder) {
        if (folder.empty()) return;
        const std::vector<std::u16string> records = recordsNotUndone(folder);
        if (records.empty()) return;
        std::optional<RunJournal> journal = readCutOffRecord(records.front());
        if (!journal) return;
        for (RecordEntry& e : journal->entries) {
            if (e.outcome || !e.identity || e.from == e.to) continue;
            const RecordFolder& f = journal->folders[e.folder];
            m_entries.emplace(std::tuple(f.path, e.from, e.to), Entry{f.rule, *e.identity, f.listedBy});
        }
    }

    // Whether the record holds this rename unfinished, with the file under one of its two names.
    bool holds(platform::RenameSession& session, std::u16string_view folder, std::u16string_view from,
               std::u16string_view to) const {
        if (m_entries.empty()) return false;
        const auto it = m_entries.find(std::tuple(std::u16string(folder), std::u16string(from), std::u16string(to)));
        if (it == m_entries.end()) return false;
        const Entry& e = it->second;
        for (const std::u16string_view name : {to, from}) {
            const std::optional<FileIdentity> now = session.identity(folder, name);
            if (now && platform::isSameFile(e.rule, e.identity, e.listedBy, *now)) return true;
        }
        return false;
    }

private:
    struct Entry {
        IdentityRule rule;
        FileIdentity identity;
        std::optional<uint64_t> listedBy;
    };
    std::map<std::tuple<std::u16string, std::u16string, std::u16string>, Entry> m_entries;
};

}  // namespace

RecordedRun runRecorded(FileList& list, const RecordPlace& place, std::u16string_view program,
                        std::u16string_view command, const RenameProgress& progress, const RenameFunction& rename,
                        RenameOrder order, RenamedCells cells) {
    RecordedRun result;
    // Read before this run's own record joins them.
    const UnfinishedRenames unfinished(place.folder);
    std::u16string path = place.path;
    if (path.empty()) {
        if (place.folder.empty() || !platform::makeFolders(place.folder)) {
            result.recordFailed = true;
            result.error = "cannot make the folder for run records";
            return result;
        }
        pruneRecords(place.folder);
        path = place.folder + platform::newRecordStem() + std::u16string(kRecordSuffix);
    }
    std::unique_ptr<platform::AppendOnlyFile> file = platform::AppendOnlyFile::create(path, result.error);
    if (!file) {
        result.recordFailed = true;
        return result;
    }
    list.computeAllNewNames();  // a block's lines need the names before the run reaches its rows
    std::vector<RenameStep> plan;
    if (order == RenameOrder::Resolved) plan = planRenameOrder(list);
    // The next block is built on a second thread while the run renames, where nothing writes to the
    // list's names meanwhile (the command line's run).
    const bool pipelined = cells == RenamedCells::KeepOldName;
    platform::RenameSession session;
    platform::RenameSession builderSession;
    BlockBuilder builder(list, order == RenameOrder::Resolved ? &plan : nullptr, pipelined ? builderSession : session,
                         std::move(file), pipelined);
    if (!builder.header(program, command)) {
        result.recordFailed = true;
        result.error = "cannot write the run record";
        platform::removeFile(path);
        return result;
    }
    builder.countRows();
    RecordWriter writer(builder, pipelined);
    // Pipelined, the record's folders were opened by the builder's session: a cell whose path led the
    // run's own session elsewhere meanwhile is not renamed in.
    std::vector<uint8_t> cellHolds;  // by folder cell: 0 not looked at yet, 1 the folder on record, 2 not
    const auto leadsToRecordedFolder = [&](size_t row, const FolderState& onRecord) {
        const uint32_t id = list.folderIdOfRow(row);
        if (id >= cellHolds.size()) cellHolds.resize(id + 1, 0);
        if (cellHolds[id] == 0) {
            const std::optional<platform::RenameSession::Folder> now = session.folder(list.folder(row));
            const bool same = now && now->path == onRecord.path && now->identity.volume == onRecord.volume &&
                              now->identity.number == onRecord.number;
            cellHolds[id] = same ? 1 : 2;
        }
        return cellHolds[id] == 1;
    };

    const RenameFunction recorded = [&](size_t row, std::u16string_view folder, std::u16string_view from,
                                        std::u16string_view to) -> std::optional<platform::RenameOutcome> {
        if (rename) return rename(row, folder, from, to);  // a test's own rename is asked anyway
        // A folder that leads nowhere holds nothing to rename.
        if (writer.leadsNowhere()) return platform::RenameOutcome::SourceMissing;
        const FolderState* onRecord = writer.currentFolder();
        if (pipelined && onRecord && !leadsToRecordedFolder(row, *onRecord))
            return platform::RenameOutcome::SourceMissing;
        const platform::RenameOutcome outcome = session.rename(folder, from, to);
        if (outcome != platform::RenameOutcome::TargetExists) return outcome;
        if (onRecord && unfinished.holds(session, onRecord->path, from, to)) {
            return session.finishInterrupted(onRecord->path, from, to);
        }
        return outcome;
    };
    StepHooks hooks;
    hooks.before = [&](size_t step) {
        if (writer.beforeStep(step)) return true;
        result.recordFailed = true;
        return false;
    };
    hooks.after = [&](size_t step, Status status) { writer.afterStep(step, status); };
    result.summary =
        runRenameSteps(list, order == RenameOrder::Resolved ? &plan : nullptr, progress, recorded, hooks, cells);
    if (result.recordFailed) {
        writer.flushOutcomes();
        result.error = "cannot write the run record; renames after its last line were not made";
    } else if (!writer.reachedAll()) {
        writer.flushOutcomes();  // stopped by the user: the record holds the part done
        writer.finish();
    } else if (!writer.finish()) {
        result.error = "cannot write the end of the run record";
    }
    const bool keep = writer.renamedAny() || !place.path.empty();
    if (keep) {
        result.recordPath = path;
    } else {
        platform::removeFile(path);  // nothing to take back: the records stay as they were
    }
    return result;
}

// ---- Taking back ------------------------------------------------------------------------------

std::optional<UndoResult> undoRecord(std::u16string_view path, std::string& error, const RenameProgress& progress,
                                     const RenameFunction& rename) {
    std::optional<RunJournal> journal = readJournal(path, error);
    if (!journal) return std::nullopt;

    platform::RenameSession session;
    // Each folder must still be the one recorded: reached by the same plain path, and where its file
    // system gives true numbers, the same folder by number.
    std::vector<bool> folderHolds(journal->folders.size(), false);
    for (size_t i = 0; i < journal->folders.size(); ++i) {
        const RecordFolder& f = journal->folders[i];
        const std::optional<platform::RenameSession::Folder> now = session.folder(f.path);
        if (!now || now->path != f.path) continue;
        folderHolds[i] =
            f.rule == IdentityRule::Content ||
            (now->identity.number == f.identity.number && (!f.identity.born || now->identity.born == f.identity.born));
    }

    const std::vector<RecordEntry>& entries = journal->entries;
    const auto matches = [&](const RecordEntry& e, std::u16string_view name) {
        if (!e.identity || !folderHolds[e.folder]) return false;
        const RecordFolder& f = journal->folders[e.folder];
        const std::optional<FileIdentity> now = session.identity(f.path, name);
        return now && platform::isSameFile(f.rule, *e.identity, f.listedBy, *now);
    };
    // The renames were made in record order. One without its outcome was made only if the file under
    // its new name is the one recorded and, where an earlier rename of the run was to move another
    // file away from that name, that one was made: files that size and time alone cannot tell apart
    // (a cycle of renames through a temporary name) are not taken for one another.
    std::vector<bool> neverMade(entries.size(), false);
    {
        std::map<std::pair<uint32_t, std::u16string_view>, size_t> movedAwayBy;
        std::vector<bool> madeSoFar(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i) {
            const RecordEntry& e = entries[i];
            if (e.outcome) {
                madeSoFar[i] = *e.outcome == Status::Processed;
            } else {
                const auto away = movedAwayBy.find({e.folder, e.to});
                const bool heldStill = away != movedAwayBy.end() && !madeSoFar[away->second];
                madeSoFar[i] = !heldStill && (matches(e, e.to) || (!e.via.empty() && matches(e, e.via)));
                neverMade[i] = !madeSoFar[i];
            }
            if (e.identity) movedAwayBy[{e.folder, e.from}] = i;
        }
    }

    UndoResult result;
    std::vector<size_t> made;  // entry indices, newest first
    for (size_t i = std::min(journal->undoneFrom, entries.size()); i-- > 0;) {
        if (entries[i].outcome && *entries[i].outcome != Status::Processed) continue;
        made.push_back(i);
    }
    // Outcomes reach the record a block at a time, so renames without one may have been made: the
    // first of them whose file is not under its new name alone is where the run was cut off, maybe
    // halfway; the ones after it were never reached.
    size_t cutOff = SIZE_MAX;
    for (size_t i = 0; i < entries.size() && cutOff == SIZE_MAX; ++i) {
        const RecordEntry& e = entries[i];
        if (e.outcome) continue;
        const bool moved = matches(e, e.to) && !matches(e, e.from) && (e.via.empty() || !matches(e, e.via));
        if (!moved) cutOff = i;
    }
    size_t done = 0;
    for (const size_t index : made) {
        const RecordEntry* e = &entries[index];
        const RecordFolder& f = journal->folders[e->folder];
        UndoneRename undone{f.path, e->to, e->from, Status::SourceMissing};
        // A case-only change cut off between its two steps left the file under its temporary name.
        std::u16string_view current = e->to;
        bool there = false;
        const bool atTemporary = !e->via.empty() && matches(*e, e->via);
        if (atTemporary) {
            current = e->via, there = true;
        } else {
            there = matches(*e, e->to);
        }
        ++done;
        // A move cut off between its steps (both names on the file, or the new name held by the empty
        // file that reserved it) is finished as the run would have finished it, then taken back.
        bool finished = false;
        if (index == cutOff && !atTemporary && !rename && matches(*e, e->from) && session.identity(f.path, e->to)) {
            finished = session.finishInterrupted(f.path, e->from, e->to) == platform::RenameOutcome::Ok;
            there = finished;
        }
        if (!e->outcome && !finished && (neverMade[index] || !there)) continue;  // never made: nothing to say
        if (there) {
            const std::optional<platform::RenameOutcome> outcome =
                rename ? rename(result.renames.size(), f.path, current, e->from)
                       : std::optional(session.rename(f.path, current, e->from));
            undone.status = outcome ? statusForOutcome(*outcome) : Status::UnknownError;
        }
        result.renames.push_back(std::move(undone));
        if (progress && !progress(done, made.size()) && done < made.size()) {
            result.stopped = true;
            // What is taken back stays taken back; the renames before it wait for the next undo.
            if (const auto file = platform::AppendOnlyFile::openForAppend(path)) {
                std::string line = "{\"undoneFrom\":";
                appendField(line, "", index);
                line.append("}\n");
                if (file->append(line)) file->sync();
            }
            break;
        }
    }
    result.summary.total = result.renames.size();
    for (const UndoneRename& r : result.renames) result.summary.processed += r.status == Status::Processed ? 1 : 0;
    result.summary.errors = result.summary.total - result.summary.processed;
    result.marked = !result.stopped && markUndone(path);
    return result;
}

std::optional<InterruptedRun> interruptedRun(std::u16string_view folder) {
    const std::vector<std::u16string> records = recordsNotUndone(folder);
    if (records.empty()) return std::nullopt;
    const std::optional<RunJournal> journal = readCutOffRecord(records.front());
    if (!journal || journal->noted) return std::nullopt;
    // What was made of the renames without an outcome is told by the disk.
    platform::RenameSession session;
    size_t renamed = 0;
    for (const RecordEntry& e : journal->entries) {
        if (e.outcome) {
            renamed += *e.outcome == Status::Processed ? 1 : 0;
            continue;
        }
        const RecordFolder& f = journal->folders[e.folder];
        const std::optional<FileIdentity> now = session.identity(f.path, e.to);
        if (e.identity && now && platform::isSameFile(f.rule, *e.identity, f.listedBy, *now)) ++renamed;
    }
    if (renamed == 0) return std::nullopt;
    return InterruptedRun{records.front(), renamed};
}

void markNoted(std::u16string_view path) {
    if (const std::unique_ptr<platform::AppendOnlyFile> file = platform::AppendOnlyFile::openForAppend(path)) {
        if (file->append("{\"noted\":true}\n")) file->sync();
    }
}

}  // namespace quill
