#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_folder.h"

// quillmark-cli as a whole process next to the limit or the peer tool doing the same work, measured
// round by round in one run, taking turns at going first. Files live on tmpfs (/dev/shm) unless
// QUILL_BENCH_DIR names another folder. Each benchmark shows the program's time; its counters give
// the peer's time per item and the ratio of the two.

extern char** environ;

namespace {

using quill::benchRoot;

std::string freshFolder() {
    std::string pattern = benchRoot() + "/quill-cli-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Runs a program found on PATH with standard input and output redirected; true when it exits with
// 0 (or, with `anyExit`, whenever it exits). `peakBytes` receives its peak resident size.
bool runProgram(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                const std::string& output = "/dev/null", size_t* peakBytes = nullptr, bool anyExit = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    if (peakBytes) *peakBytes = static_cast<size_t>(usage.ru_maxrss) * 1024;
    return WIFEXITED(status) && (anyExit || WEXITSTATUS(status) == 0);
}

bool have(const char* program) { return runProgram({"sh", "-c", std::string("command -v ") + program}); }

// One folder of files IMG_000000.jpg ... (`digits` wide), and a list of their full paths, one per line.
// Without `keepNames` the names are not kept in this process, whose resident size a child it starts
// would otherwise inherit as its own peak.
class Files {
public:
    explicit Files(size_t count, int digits = 6, bool keepNames = true) : m_path(freshFolder()) {
        m_list = m_path + ".list";
        std::FILE* list = std::fopen(m_list.c_str(), "wb");
        if (!list) std::abort();
        char name[64];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "IMG_%0*zu.jpg", digits, i);
            const std::string path = m_path + "/" + name;
            if (keepNames) {
                m_names.emplace_back(name);
                m_paths.push_back(path);
            }
            std::fprintf(list, "%s\n", path.c_str());
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
        if (std::fclose(list) != 0) std::abort();
        m_dirFd = ::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Files() {
        ::close(m_dirFd);
        std::filesystem::remove_all(m_path);
        std::filesystem::remove(m_list);
    }

    const std::string& path() const { return m_path; }
    const std::string& list() const { return m_list; }
    const std::vector<std::string>& names() const { return m_names; }
    const std::vector<std::string>& paths() const { return m_paths; }
    int dirFd() const { return m_dirFd; }

private:
    std::string m_path;
    std::string m_list;
    std::vector<std::string> m_names;
    std::vector<std::string> m_paths;
    int m_dirFd = -1;
};

double seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One peer of the program: the name of its time per item (`<name>_us_per_item`), the name of the
// program's ratio to it, and one round of its work.
struct Peer {
    std::string name;
    std::string ratio;
    std::function<bool(size_t)> run;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The program's rounds against its peers': each round runs every side once, in an order that rotates
// so that each goes first in turn, then `between`, untimed. On a machine shared with others a round
// now and then runs slow, which would move a sum: the figures are medians over the rounds, of each
// side's time per item and of the program's ratio to each peer within a round.
void compare(benchmark::State& state, size_t items, const std::function<bool(size_t)>& program,
             const std::vector<Peer>& peers, const std::function<bool(size_t)>& between) {
    std::vector<std::vector<double>> times(peers.size() + 1);  // the program's first
    size_t round = 0;
    for (auto _ : state) {
        bool ok = true;
        for (size_t turn = 0; turn < times.size(); ++turn) {
            const size_t side = (round + turn) % times.size();
            times[side].push_back(seconds([&] { return side == 0 ? program(round) : peers[side - 1].run(round); }, ok));
        }
        ok = between(round) && ok;
        if (!ok) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(times[0].back());
        ++round;
    }
    const double perItem = 1e6 / static_cast<double>(items);
    state.counters["quill_us_per_item"] = median(times[0]) * perItem;
    for (size_t p = 0; p < peers.size(); ++p) {
        std::vector<double> ratios;
        for (size_t r = 0; r < round; ++r) ratios.push_back(times[0][r] / times[p + 1][r]);
        state.counters[peers[p].name + "_us_per_item"] = median(times[p + 1]) * perItem;
        state.counters[peers[p].ratio] = median(ratios);
    }
}

bool always(size_t) { return true; }

// attr --set/--clear readonly over 100,000 files against chmod (a-w / u+w, which is what the two
// commands do), both as whole processes, each on files of its own so that every round changes every
// mode; chmod reads its list through xargs, which starts as few chmod processes as the system's
// argument limit allows. The limit takes a turn of its own on a third set of files: an lstat+chmod
// loop by path in this process (`lstat_chmod`, ratio_loop), the mode read and written once per file as
// the command must. A fourth set takes the least the descriptor rule costs: each file opened from its
// folder without following a link, its mode read and changed through the descriptor, then closed
// (`descriptor_loop`, ratio_descriptor_loop).
void BM_AttrReadOnlyVsChmod(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Files ours(n), theirs(n), loops(n), descriptorLoops(n);
    const auto quill = [&](size_t round) {
        return runProgram(
            {QUILL_CLI_PATH, "attr", round % 2 ? "--clear" : "--set", "readonly", "--apply", "--from", ours.list()});
    };
    const auto chmod = [&](size_t round) {
        return runProgram({"xargs", "-s", "2000000", "chmod", round % 2 ? "u+w" : "a-w"}, theirs.list());
    };
    const auto loop = [&](size_t round) {
        for (const std::string& path : loops.paths()) {
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0) return false;
            const mode_t mode = st.st_mode & 07777;
            if (::chmod(path.c_str(), round % 2 ? mode | S_IWUSR : mode & ~mode_t{0222}) != 0) return false;
        }
        return true;
    };
    const auto descriptorLoop = [&](size_t round) {
        for (const std::string& name : descriptorLoops.names()) {
            const int fd = ::openat(descriptorLoops.dirFd(), name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            struct stat st;
            const bool done =
                ::fstat(fd, &st) == 0 &&
                ::fchmod(fd, round % 2 ? (st.st_mode & 07777) | S_IWUSR : st.st_mode & 07777 & ~mode_t{0222}) == 0;
            ::close(fd);
            if (!done) return false;
        }
        return true;
    };
    compare(state, n, quill,
            {{"chmod", "ratio", chmod},
             {"lstat_chmod", "ratio_loop", loop},
             {"descriptor_loop", "ratio_descriptor_loop", descriptorLoop}},
            always);
}

// attr --set/--clear hidden against setfattr writing user.DOSATTRIB (0x2, then 0x0), both as whole
// processes, each on files of its own. The program also lists the names in the folder's .hidden (one
// write per command) and keeps each file's other bits, so it reads the attribute first, through a
// descriptor of the file opened without following a link; setfattr writes blindly by path. The
// least that rule costs takes a turn of its own on a third set of files: a loop in this process that
// opens each file from its folder, reads and writes the attribute through the descriptor and closes
// it (`descriptor_loop`, ratio_loop).
void BM_AttrHiddenVsSetfattr(benchmark::State& state) {
    if (!have("setfattr")) {
        state.SkipWithError("needs setfattr (Debian package attr); ./quill bench installs it");
        return;
    }
    const auto n = static_cast<size_t>(state.range(0));
    Files ours(n), theirs(n), loops(n);
    if (::setxattr(theirs.paths()[0].c_str(), "user.DOSATTRIB", "0x0", 3, 0) != 0) {
        state.SkipWithError("the bench folder's file system keeps no user.* attributes");
        return;
    }
    ::removexattr(theirs.paths()[0].c_str(), "user.DOSATTRIB");
    const auto quill = [&](size_t round) {
        return runProgram(
            {QUILL_CLI_PATH, "attr", round % 2 ? "--clear" : "--set", "hidden", "--apply", "--from", ours.list()});
    };
    const auto setfattr = [&](size_t round) {
        return runProgram(
            {"xargs", "-s", "2000000", "setfattr", "-n", "user.DOSATTRIB", "-v", round % 2 ? "\"0x0\"" : "\"0x2\""},
            theirs.list());
    };
    const auto loop = [&](size_t round) {
        for (const std::string& name : loops.names()) {
            const int fd =
                ::openat(loops.dirFd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            char value[256];
            const bool done = (::fgetxattr(fd, "user.DOSATTRIB", value, sizeof value) >= 0 || errno == ENODATA) &&
                              ::fsetxattr(fd, "user.DOSATTRIB", round % 2 ? "0x0" : "0x2", 3, 0) == 0;
            ::close(fd);
            if (!done) return false;
        }
        return true;
    };
    compare(state, n, quill, {{"setfattr", "ratio", setfattr}, {"descriptor_loop", "ratio_loop", loop}}, always);
}

// --names over 1,000,000 names against a C loop doing the same string work in this process: read the
// names in large blocks, split off the extension, write prefix, base name and extension (or the base
// name, a number seven digits wide and the extension) into an output buffer written in large blocks.
// The loop works on the bytes (`c_loop`), or, as the program must, since its rules count UTF-16 units,
// decodes each name to UTF-16 and encodes the new one back (`c_utf16`), both with plain loops.
// Plain C: arrays and pointers, names of up to 1,000 bytes.
size_t utf8ToUnits(std::string_view bytes, char16_t* units) {
    char16_t* p = units;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = b + bytes.size();
    while (b < end) {
        uint32_t cp = *b;
        if (cp < 0x80) {
            ++b;
        } else if (cp >= 0xF0 && end - b >= 4) {
            cp = ((cp & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
            b += 4;
        } else if (cp >= 0xE0 && end - b >= 3) {
            cp = ((cp & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
            b += 3;
        } else if (cp >= 0xC0 && end - b >= 2) {
            cp = ((cp & 0x1Fu) << 6) | (b[1] & 0x3Fu);
            b += 2;
        } else {
            ++b;
        }
        if (cp >= 0x10000) {
            *p++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *p++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *p++ = static_cast<char16_t>(cp);
        }
    }
    return static_cast<size_t>(p - units);
}

size_t unitsToUtf8(const char16_t* units, size_t count, char* out) {
    char* p = out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return static_cast<size_t>(p - out);
}

// The new name of `line` (`count` units) into `out`: a prefix, or a number seven digits wide after the
// base name.
template <typename Char>
size_t newName(const Char* line, size_t count, bool number, size_t index, Char* out) {
    size_t dot = count;
    for (size_t i = count; i > 1; --i) {
        if (line[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    Char* p = out;
    if (!number) {
        for (const char c : {'I', 'M', 'G', '_'}) *p++ = static_cast<Char>(c);
    }
    std::memcpy(p, line, dot * sizeof(Char));
    p += dot;
    if (number) {
        for (int k = 6; k >= 0; --k, index /= 10) p[k] = static_cast<Char>('0' + index % 10);
        p += 7;
    }
    std::memcpy(p, line + dot, (count - dot) * sizeof(Char));
    return static_cast<size_t>(p - out) + count - dot;
}

bool cNames(const std::string& input, const std::string& output, bool number, bool utf16 = false) {
    std::FILE* in = std::fopen(input.c_str(), "rb");
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (!in || !out) return false;
    std::vector<char> chunk(1 << 20);
    std::string pending, text;
    size_t index = 1;
    char16_t units[1024], newUnits[1040];
    char bytes[3200];
    const auto emit = [&](std::string_view line) {
        if (line.size() > 1000) std::abort();
        size_t length = 0;
        if (utf16) {
            const size_t count = utf8ToUnits(line, units);
            length = unitsToUtf8(newUnits, newName(units, count, number, index++, newUnits), bytes);
        } else {
            length = newName(line.data(), line.size(), number, index++, bytes);
        }
        text.append(bytes, length);
        text.push_back('\n');
        if (text.size() >= (1 << 16)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    };
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
        std::string_view data(chunk.data(), got);
        while (!data.empty()) {
            const size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                pending.append(data);
                break;
            }
            if (pending.empty()) {
                emit(data.substr(0, end));
            } else {
                pending.append(data.substr(0, end));
                emit(pending);
                pending.clear();
            }
            data.remove_prefix(end + 1);
        }
        if (got < chunk.size()) break;
    }
    if (!pending.empty()) emit(pending);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(in);
    return std::fclose(out) == 0;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_NamesVsCLoop(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const bool number = state.range(1) != 0;
    const std::string folder = freshFolder();
    const std::string input = folder + "/names";
    {
        std::string names;
        char line[64];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "photo_%07zu.jpg\n", i);
            names += line;
        }
        std::ofstream(input, std::ios::binary) << names;
    }
    const std::vector<std::string> args =
        number ? std::vector<std::string>{QUILL_CLI_PATH, "name", "--start", "0000001", "--after", "--names"}
               : std::vector<std::string>{QUILL_CLI_PATH, "name", "--template", "IMG_原文件名", "--names"};
    // All three give the same names before anything is timed.
    if (!runProgram(args, input, folder + "/quill") || !cNames(input, folder + "/c", number) ||
        !cNames(input, folder + "/c16", number, true) || readAll(folder + "/quill") != readAll(folder + "/c") ||
        readAll(folder + "/c16") != readAll(folder + "/c")) {
        state.SkipWithError("quillmark-cli and the C loops gave different names");
        std::filesystem::remove_all(folder);
        return;
    }
    compare(
        state, n, [&](size_t) { return runProgram(args, input); },
        {{"c_loop", "ratio", [&](size_t) { return cNames(input, "/dev/null", number); }},
         {"c_utf16", "ratio_utf16", [&](size_t) { return cNames(input, "/dev/null", number, true); }}},
        always);
    std::filesystem::remove_all(folder);
}

// name --apply over 100,000 files (and 300,000 and 1,000,000 in one folder, one call) against the bare loop: the
// same renames by renameat2 in this process, names prepared beforehand. The files are renamed back,
// untimed, after each round. The 300,000-file run gives every file a running number; it
// fails unless the last file carries 300000, which splitting the call into batches would not give.
// mmv, where installed, takes a turn of its own on a third set of files up to 300,000 (`mmv '*' 'x#1'` in the folder,
// as a whole process: ratio_mmv); it cannot number, so it gives each name a prefix.
void BM_ApplyVsBareLoop(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Files ours(n), theirs(n);
    // The program's new names: the running number before the base name, as wide as it grows.
    std::vector<std::string> numbered;
    for (size_t i = 0; i < n; ++i) numbered.push_back(std::to_string(i + 1) + ours.names()[i]);
    const auto renameAll = [&](const Files& files, const std::vector<std::string>& from,
                               const std::vector<std::string>& to) {
        for (size_t i = 0; i < n; ++i) {
            if (::renameat2(files.dirFd(), from[i].c_str(), files.dirFd(), to[i].c_str(), RENAME_NOREPLACE) != 0) {
                return false;
            }
        }
        return true;
    };
    // The run records itself as it does for a user, into the record folder on the disk of the home
    // folder (each block flushed there), though a folder of its own, removed with the renames taken back.
    const char* home = std::getenv("HOME");
    std::string stateHome = std::string(home && home[0] == '/' ? home : "/tmp") + "/.quill-bench-XXXXXX";
    if (!::mkdtemp(stateHome.data())) {
        state.SkipWithError("no folder for the run records");
        return;
    }
    const auto quill = [&](size_t) {
        return runProgram({"env", "XDG_STATE_HOME=" + stateHome, QUILL_CLI_PATH, "name", "--start", "1", "--apply",
                           "--from", ours.list()});
    };
    // A third set of a million files would pass the inodes a tmpfs of this size holds.
    const bool withMmv = n <= 300'000 && have("mmv");
    std::optional<Files> mmvFiles;
    std::vector<std::string> prefixed;
    if (withMmv) {
        mmvFiles.emplace(n);
        for (const std::string& name : mmvFiles->names()) prefixed.push_back("x" + name);
    }
    const auto bare = [&](size_t) { return renameAll(theirs, theirs.names(), numbered); };
    const auto mmv = [&](size_t) { return runProgram({"sh", "-c", "cd '" + mmvFiles->path() + "' && mmv '*' 'x#1'"}); };
    const auto back = [&](size_t) {
        std::filesystem::remove_all(stateHome + "/quillmark");
        struct stat st;
        if (::fstatat(ours.dirFd(), numbered.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        return renameAll(ours, numbered, ours.names()) && renameAll(theirs, numbered, theirs.names()) &&
               (!withMmv || renameAll(*mmvFiles, prefixed, mmvFiles->names()));
    };
    std::vector<Peer> peers{{"bare_loop", "ratio", bare}};
    if (withMmv) peers.push_back({"mmv", "ratio_mmv", mmv});
    compare(state, n, quill, peers, back);
    std::filesystem::remove_all(stateHome);
}

// The peak resident size of a dry run (`name`, which foresees every row's outcome from the folder),
// of `attr` without --apply and of `name --apply`, over 1,000,000 files of 15-byte names in one folder,
// less that of the same run over one file: bytes per row, and beyond the name's own 15 bytes. For
// --apply also the run record's bytes per row beyond the old and new names (journal_beyond_names).
// The fourth is the dry run again over the same list shuffled, which the folder does not list in its
// order (shuf makes it, so that this process never holds the paths).
void BM_MemoryPerRow(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const int command = static_cast<int>(state.range(1));
    Files files(n, 7, false), single(1, 7);
    const std::string journal = files.path() + ".journal";
    const auto args = [&](const Files& f) {
        switch (command) {
            case 0:
                return std::vector<std::string>{QUILL_CLI_PATH, "name",   "--template",
                                                "IMG_原文件名", "--from", f.list()};
            case 1: return std::vector<std::string>{QUILL_CLI_PATH, "attr", "--set", "hidden", "--from", f.list()};
            case 3:
                return std::vector<std::string>{QUILL_CLI_PATH, "name",   "--template",
                                                "IMG_原文件名", "--from", f.list() + ".shuffled"};
            default:
                return std::vector<std::string>{QUILL_CLI_PATH,        "name",   "--start", "1", "--apply", "--journal",
                                                f.path() + ".journal", "--from", f.list()};
        }
    };
    size_t peak = 0, base = 0;
    double journalBeyondNames = 0;
    if (command == 3) {
        for (const Files* f : {&files, &single}) {
            if (!runProgram({"shuf", "--random-source=" + f->list(), "-o", f->list() + ".shuffled", f->list()})) {
                state.SkipWithError("shuf did not run");
                return;
            }
        }
    }
    for (auto _ : state) {
        // A dry run whose rows the files would refuse still exits with 1: only the memory counts.
        if (!runProgram(args(single), "/dev/null", "/dev/null", &base, true) ||
            !runProgram(args(files), "/dev/null", "/dev/null", &peak, true)) {
            state.SkipWithError("quillmark-cli did not run");
            return;
        }
        if (command == 2) {
            // The record's bytes a row beyond the two names each of its lines holds.
            std::error_code failed;
            const auto journalBytes = std::filesystem::file_size(journal, failed);
            size_t nameBytes = 0;
            for (size_t i = 0; i < n; ++i) nameBytes += 2 * 15 + std::to_string(i + 1).size();
            if (!failed) journalBeyondNames = static_cast<double>(journalBytes - nameBytes) / static_cast<double>(n);
            // Untimed: the files get their names back for the next round.
            std::filesystem::remove(journal);
            std::filesystem::remove(single.path() + ".journal");
            char name[64];
            for (size_t i = 0; i < n; ++i) {
                std::snprintf(name, sizeof name, "IMG_%07zu.jpg", i);
                const std::string renamed = std::to_string(i + 1) + name;
                if (::renameat(files.dirFd(), renamed.c_str(), files.dirFd(), name) != 0) {
                    state.SkipWithError("the files could not be named back");
                    return;
                }
            }
            ::renameat(single.dirFd(), ("1" + single.names()[0]).c_str(), single.dirFd(), single.names()[0].c_str());
        }
    }
    if (command == 3) {
        std::filesystem::remove(files.list() + ".shuffled");
        std::filesystem::remove(single.list() + ".shuffled");
    }
    const double perRow = static_cast<double>(peak - std::min(peak, base)) / static_cast<double>(n);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["bytes_per_row"] = perRow;
    state.counters["one_row_MB"] = static_cast<double>(base) / 1e6;
    state.counters["beyond_names"] = perRow - static_cast<double>(single.names()[0].size());
    if (command == 2) state.counters["journal_beyond_names"] = journalBeyondNames;
}

// The least a listing of the folder costs: getdents64 over it, nothing kept.
bool listFolderBare(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) static char buffer[1 << 16];
    long n = 0;
    while ((n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) benchmark::DoNotOptimize(buffer[0]);
    ::close(fd);
    return n == 0;
}

// A dry run over 100,000 files, which reads their folder and foresees each rename, against --names
// over the same names, which only computes them: both whole processes, writing their lines. The
// folder's bare listing in this process takes a turn of its own (`floor_us_per_item`, ratio_floor:
// the dry run over it; floor_over_names: the least the dry run's reading of its folder costs, in
// --names runs).
void BM_DryRunVsNames(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Files files(n, 7);
    const std::string names = files.path() + ".names";
    {
        std::string text;
        for (const std::string& name : files.names()) text += name + "\n";
        std::ofstream(names, std::ios::binary) << text;
    }
    const auto dryRun = [&](size_t) {
        return runProgram({QUILL_CLI_PATH, "name", "--template", "IMG_原文件名", "--from", files.list()});
    };
    const auto justNames = [&](size_t) {
        return runProgram({QUILL_CLI_PATH, "name", "--template", "IMG_原文件名", "--names"}, names);
    };
    const auto floor = [&](size_t) { return listFolderBare(files.path()); };
    compare(state, n, dryRun, {{"names", "ratio", justNames}, {"floor", "ratio_floor", floor}}, always);
    std::filesystem::remove(names);
    if (state.error_occurred()) return;
    state.counters["floor_over_names"] = state.counters["floor_us_per_item"] / state.counters["names_us_per_item"];
}

}  // namespace

BENCHMARK(BM_MemoryPerRow)->Args({1'000'000, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryPerRow)->Args({1'000'000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryPerRow)->Args({1'000'000, 2})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryPerRow)->Args({1'000'000, 3})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DryRunVsNames)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_AttrReadOnlyVsChmod)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_AttrHiddenVsSetfattr)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_NamesVsCLoop)->Args({1'000'000, 0})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_NamesVsCLoop)->Args({1'000'000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ApplyVsBareLoop)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ApplyVsBareLoop)->Arg(300'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ApplyVsBareLoop)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

BENCHMARK_MAIN();
