/*
 * Turns the words after the program name into one ParseResult: a run with its Arguments, a request
 * for help or the version, or a usage error with a one-line message. parseArguments matches the
 * first word to a command, then walks the rest from left to right, looking each option up in a
 * table, checking it against a command matrix and storing its value. Rules that involve several
 * options wait until the walk is done, so options may come in any order. The first problem met
 * ends the parse. The help text is kept in pieces, some chosen by platform, which are joined once
 * on first use. No file is opened here: PATHs, list files and journals are passed on as names.
 */
#include "cli/arguments.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"

namespace quill::cli {
namespace {

// The help pieces are joined by helpText with nothing between them, so each must end in its own
// line feed, and a blank line between sections has to be part of a piece. They are raw literals:
// line breaks and backslashes print as typed, and the text must not contain a closing parenthesis
// directly followed by a double quote, which would end the literal.
constexpr std::string_view kHelpUsage = R"(usage: quillmark-cli name [--template T] [--start S] [--step N] [--after]
                          [--search X] [--replace Y] [--sort KEY [--reverse]] [--resolve]
                          [--apply] [--json] PATH...
       quillmark-cli ext  [--template T] [--start S] [--step N] [--after]
                          [--search X] [--replace Y] [--apply] [--json] PATH...
       quillmark-cli case (--upper | --lower | --capitalize) [--base] [--extension]
                          [--apply] [--json] PATH...
       quillmark-cli ext  [--template T] [--start S] [--step N] [--after]
                          [--search X] [--replace Y] [--resolve] [--apply] [--json] PATH...
       quillmark-cli case (--upper | --lower | --capitalize) [--base] [--extension]
                          [--resolve] [--apply] [--json] PATH...
       quillmark-cli attr (--set | --clear) (readonly | hidden | system | archive)
                          [--apply] [--json] PATH...
       quillmark-cli (name | ext | case | attr) OPTIONS... --from FILE [--null] [PATH...]
       quillmark-cli (name | ext | case) OPTIONS... --names < NAMES
)";
// Seven spaces stand under "usage: " in kHelpUsage, so this line continues the same column.
constexpr std::string_view kHelpUsageUndo = "       quillmark-cli undo [--json] [JOURNAL]\n";
// The first line still belongs to the usage list, so this piece has to follow kHelpUsageUndo
// directly.
constexpr std::string_view kHelpCommands = R"(       quillmark-cli --version

Renames files and folders in batches by the rules of Quillmark's pages, computed exactly as the
window computes them. Without --apply nothing on disk changes: the rows show what would happen.

Commands:
  name    new base names: a template, a running number and a search-and-replace
  ext     new extensions, by the same three means
  case    letter case of the base names, the extensions or both; renames with --apply
  attr    sets or clears one attribute; renames nothing
)";
// Continues the command table that ends kHelpCommands, hence the same two-space indent and column.
constexpr std::string_view kHelpCommandUndo =
    "  undo    renames the files of the last run (or of the run JOURNAL records) back\n";
// The line break right after the opening parenthesis is part of the text and gives the blank line
// after the command table. Nothing ties these descriptions to kOptions or appliesTo, so an option
// added or changed there has to be changed here by hand.
constexpr std::string_view kHelpOptions = R"(
Options of name and ext. Every text is taken as it stands, as the window's fields take it:
  --template T   the new base name (name) or extension (ext). In it the token
                 原文件名 ("original file name") stands for the base name of each file, and
                 原扩展名 ("original extension") for its extension without the dot.
                 Default: 原文件名 on name, 原扩展名 on ext.
  --start S      start value of a running number; absent or empty: no number. The number is at
                 least as many characters wide as S, zeros filled in (001 gives 001, 002, ...).
                 S is read like C's atol: "12x" is 12 (width 3), "abc" is 0 (width 3).
  --step N       added to the number from one row to the next, read the same way; default 1.
  --after        the number goes after the base name (name) or the extension (ext); by default
                 it goes before.
  --search X     text to replace in the base name (name) or in the extension, dot included (ext);
                 exact and case-sensitive.
  --replace Y    what replaces it; empty or absent deletes it.

Options of case (pick one operation and at least one part):
  --upper        all upper case            --base        format the base name
  --lower        all lower case            --extension   format the extension
  --capitalize   first letter upper case (of the base name; of the extension after its dot)

Options of attr:
  --set WORD     add the attribute WORD: readonly, hidden, system or archive
  --clear WORD   remove it

Common options:
  --apply        rename (or change the attribute). Without it this is a dry run: every row shows
                 the status the run would give it, and the exit status says whether any would fail.
)";

#ifdef _WIN32
// Both branches of this conditional define the same two names, kHelpJournal and kHelpLists,
// because helpText appends them without a condition of its own. A piece defined in one branch
// alone would break the build on the other system.
constexpr std::string_view kHelpJournal =
    R"(  --journal FILE with --apply on name, ext and case: record the run in FILE, which must not
                 exist yet. Default: a new file in %LOCALAPPDATA%\Quillmark\runs\, which the
                 window records its runs in too.
)";
constexpr std::string_view kHelpLists =
    R"(  --names        read bare names from standard input, one per line (a line ends in LF or
                 CR LF), and print each new name on a line of its own; touches no disk and
                 takes no PATH. The running number counts the lines from 0.
  --from FILE    read further PATHs from FILE, "-" for standard input: one PATH per line, a
                 line ending in LF or CR LF, after those on the command line. The list may be
                 UTF-8, UTF-16 with a byte-order mark, or text in the system's ANSI code page
                 (as "dir /b > list.txt" in cmd writes it) where it is not valid UTF-8. Empty
                 lines are skipped. Any number of PATHs, all in one run with one running
                 number, where the command line holds only so many.
  --null         with --from: each PATH ends in a NUL character instead of a line end
)";
#else
constexpr std::string_view kHelpJournal =
    R"(  --journal FILE with --apply on name, ext and case: record the run in FILE, which must not
                 exist yet. Default: a new file in $XDG_STATE_HOME/quillmark/ (without
                 XDG_STATE_HOME, ~/.local/state/quillmark/).
)";
constexpr std::string_view kHelpLists =
    R"(  --names        read bare names from standard input, one per line (only a line feed ends a
                 line), and print each new name on a line of its own; touches no disk and takes
                 no PATH. The running number counts the lines from 0.
  --from FILE    read further PATHs from FILE, "-" for standard input: one PATH per line (only
                 a line feed ends a line, every other byte is part of the PATH), after those on
                 the command line. Empty lines are skipped. Any number of PATHs, all in one run
                 with one running number, where the command line holds only so many.
  --null         with --from: each PATH ends in a NUL byte instead, as "find -print0" writes
                 them, so that a PATH may hold line feeds
  --sort KEY     order the rows before numbering them: name, mtime (date of last change),
                 size, type (folders first, then by extension) or path (folder, then name).
                 Names compare as the file manager compares them: digits by value (IMG_2
                 before IMG_10), case ignored, Chinese by its usual collation. Rows that tie
                 keep the order of their PATHs. Default: the order of the PATHs.
  --reverse      the other way round (with --sort), or the PATHs' order turned round
  --resolve      with name, ext and case: rename in an order that frees each new name first
                 when another row of the run holds it (f1 f2 f3 to f2 f3 f4 renames f3 first);
                 rows that swap names or go round in a cycle pass through a temporary name in
                 their folder. A name held by a file outside the run still gives 新文件已存在.
                 Default: the rows' order, where such a row gives 新文件已存在. The dry run
                 shows what the run in that order would give.
)";
#endif
// Ends in an empty line, which sets the option list apart from the undo section that helpText
// appends next.
constexpr std::string_view kHelpTail = R"(  --json         print JSON instead of tab-separated rows (see below)
  --             everything after it is a PATH, even when it begins with '-'
  -h, --help     this text
  --version      the program's version, alone in place of a command

)";
constexpr std::string_view kHelpUndo =
    R"(Undo: every rename the run made is taken back, the last one first, each file to the name it had
before the run; a run that was interrupted is taken back as far as it got. Nothing is ever replaced:
a row whose old name is taken again reports 新文件已存在, and a row whose file is no longer where the
run put it (it was renamed, moved or replaced since) reports 原文件不存在 and is left alone. The
output is that of a run, with the summary; the journal is then marked as undone, so the next undo
takes back the run before.
)";

#ifdef _WIN32
// The raw literal matters here: in an ordinary one each backslash of these Windows paths would
// have to be doubled.
constexpr std::string_view kHelpPaths =
    R"(PATHs are files or folders, gathered in the order given like the window's add button: a path
given twice is listed once, a path that does not exist is still listed (renaming it then reports
原文件不存在). A PATH is completed to a full path as Windows completes it: a relative one from
the current folder of its drive, '/' read as '\', "." and ".." parts resolved; C:\x and \\?\C:\x
are one path. A folder is renamed itself, not its contents; "dir\" and "dir" both name the folder
dir. A PATH with * or ? in its last part stands for the files and folders it matches, as in other
Windows programs (*.txt); one that matches nothing is taken as it stands.

Output: one row per line, original<TAB>new<TAB>status<TAB>folder, where folder is a full path
ending in '\' and original is the name the file had before this run. A console window shows the
rows as their characters; a pipe or a file gets UTF-8. Every line ends in a line feed alone.
)";
#else
constexpr std::string_view kHelpPaths =
    R"(PATHs are files or folders, gathered in the order given like the window's add button: a path
given twice is listed once, a path that does not exist is still listed (renaming it then reports
原文件不存在). A relative PATH is taken from the current directory. A folder is renamed itself,
not its contents; "dir/" and "dir" both name the folder dir. Repeated slashes and "." parts are
dropped; a PATH ending in ".." names the folder it leads to.

Output: one row per line, original<TAB>new<TAB>status<TAB>folder, where folder ends in '/' and
original is the name the file had before this run. Names are written byte for byte as they are on
disk.
)";
#endif

#ifdef _WIN32
constexpr std::string_view kHelpJsonNames =
    R"(A name that holds half of a UTF-16 surrogate pair alone writes it as its \u escape.
)";
#else
constexpr std::string_view kHelpJsonNames =
    R"(A byte of a name that is not valid UTF-8 is written as the escape \udc80 plus the byte (\udc80
to \udcff), the form that Python's "surrogateescape" error handler turns back into that byte.
)";
#endif

// Describes column order, status texts and JSON keys that are produced outside the parser. Scripts
// may depend on them, so a change to the output needs the same change here.
constexpr std::string_view kHelpOutput =
    R"(A name that holds a tab or a line break makes a row ambiguous: use --json for such names.
With --apply the window's summary follows the rows:
  总共:N个文件 (total: N files), 已处理:N个文件 (processed), 错误:N个文件 (errors),
or, on attr, 设置属性成功 ("attributes set") or the count and paths of the failures.
Status texts:
  未处理             not processed: on a dry run, a row the run would rename (attr leaves every
                   status as it was)
  已处理             processed: renamed
  原文件不存在       the original file does not exist
  新文件已存在       the new file already exists (nothing is ever replaced)
  新文件名包含非法字符  the new name holds characters a file name cannot hold ('/', for one)
  出现未知错误       an unknown error occurred (permission denied, say)

JSON: one object {"original":...,"new":...,"status":...,"folder":...} per line, then a summary
object: {"dryRun":true,"total":N,"errors":N} on a dry run; {"summary":...,"total":N,"processed":N,"errors":N}
after a rename; {"summary":...,"total":N,"succeeded":N,"failed":[paths]} after attr. With --names
each line is {"original":...,"new":...}. Strings are UTF-8 with control characters escaped.
)";

// Starts with a line break to leave a blank line after kHelpJsonNames, which helpText puts just
// before it.
constexpr std::string_view kHelpExit =
    R"(
Exit status: 0 when every row was processed (on a dry run: would be), and with --names; 1 when some
row failed (or would fail); 2 for a usage error.
)";

// A new enumerator needs three more entries: a row in kOptions, or it cannot be typed; a case in
// appliesTo, or it falls through to false and is refused for every command; and a case in the
// switch of parseArguments, or it is accepted and does nothing.
enum class Option {
    Template,
    Start,
    Step,
    After,
    Search,
    Replace,
    Upper,
    Lower,
    Capitalize,
    Base,
    Extension,
    Set,
    Clear,
    Apply,
    Names,
    From,
    Null,
    Json,
    Journal,
    Sort,
    Reverse,
    Resolve,
    Help,
};

struct OptionInfo {
    // Spelled as typed, dashes included, and without any "=value" part.
    std::string_view name;
    Option option;
    // When true, parseArguments takes the text after '=' or else the whole next argument; when
    // false, an '=' is an error.
    bool takesValue;
};

// Names are matched whole, so "--temp" is unknown rather than short for --template. Two rows may
// share an Option, as --help and -h do. --version has no row because it is recognised only as the
// first word; "name --version" is an unknown option.
constexpr std::array kOptions{
    OptionInfo{"--template", Option::Template, true},
    OptionInfo{"--start", Option::Start, true},
    OptionInfo{"--step", Option::Step, true},
    OptionInfo{"--after", Option::After, false},
    OptionInfo{"--search", Option::Search, true},
    OptionInfo{"--replace", Option::Replace, true},
    OptionInfo{"--upper", Option::Upper, false},
    OptionInfo{"--lower", Option::Lower, false},
    OptionInfo{"--capitalize", Option::Capitalize, false},
    OptionInfo{"--base", Option::Base, false},
    OptionInfo{"--extension", Option::Extension, false},
    OptionInfo{"--set", Option::Set, true},
    OptionInfo{"--clear", Option::Clear, true},
    OptionInfo{"--apply", Option::Apply, false},
    OptionInfo{"--names", Option::Names, false},
    OptionInfo{"--from", Option::From, true},
    OptionInfo{"--null", Option::Null, false},
    OptionInfo{"--json", Option::Json, false},
    OptionInfo{"--journal", Option::Journal, true},
    OptionInfo{"--sort", Option::Sort, true},
    OptionInfo{"--reverse", Option::Reverse, false},
    OptionInfo{"--resolve", Option::Resolve, false},
    OptionInfo{"--help", Option::Help, false},
    OptionInfo{"-h", Option::Help, false},
};

// The comparison is exact and case-sensitive: "size" gives SortKey::Size, while "Size" gives
// nullopt, which parseArguments turns into a usage error listing the keys. That message spells the
// words out itself, so a new key must be added there too.
std::optional<SortKey> sortKeyNamed(std::string_view word) {
    constexpr std::pair<std::string_view, SortKey> kKeys[] = {{"name", SortKey::OriginalName},
                                                              {"mtime", SortKey::Modified},
                                                              {"size", SortKey::Size},
                                                              {"type", SortKey::Type},
                                                              {"path", SortKey::Path}};
    for (const auto& [name, key] : kKeys) {
        if (name == word) return key;
    }
    return std::nullopt;
}

// The matrix of options against commands. parseArguments asks it before reading an option's value,
// so the later switch can rely on an option having a meaning for the command. Undo is left with
// --json and --help alone.
bool appliesTo(Option option, Command command) {
    switch (option) {
        case Option::Template:
        case Option::Start:
        case Option::Step:
        case Option::After:
        case Option::Search:
        case Option::Replace: return command == Command::Name || command == Command::Extension;
        case Option::Upper:
        case Option::Lower:
        case Option::Capitalize:
        case Option::Base:
        case Option::Extension: return command == Command::Case;
        case Option::Set:
        case Option::Clear: return command == Command::Attribute;
        case Option::Names: return command != Command::Attribute && command != Command::Undo;
        // Undo needs no --journal because it names its journal as a plain argument, which
        // parseArguments collects in paths.
        case Option::Journal:
        case Option::Resolve: return command != Command::Attribute && command != Command::Undo;
        case Option::Sort:
        case Option::Reverse:
        case Option::Apply:
        case Option::From:
        case Option::Null: return command != Command::Undo;
        case Option::Json:
        case Option::Help: return true;
    }
    // Every enumerator returns inside the switch. This line serves a value outside them and spares
    // a compiler warning about a missing return.
    return false;
}

// The counterpart of commandWord; a new command needs its word in both. The words "help" and
// "--version" are missing here on purpose: parseArguments answers them before it looks for a
// command.
std::optional<Command> commandNamed(std::string_view word) {
    if (word == "name") return Command::Name;
    if (word == "ext") return Command::Extension;
    if (word == "case") return Command::Case;
    if (word == "attr") return Command::Attribute;
    if (word == "undo") return Command::Undo;
    return std::nullopt;
}

// Yields the platform's constant for one attribute. The four words are also spelled out in the
// usage error for an unknown attribute and in the help.
std::optional<uint32_t> attributeNamed(std::string_view word) {
    if (word == "readonly") return platform::kAttributeReadOnly;
    if (word == "hidden") return platform::kAttributeHidden;
    if (word == "system") return platform::kAttributeSystem;
    if (word == "archive") return platform::kAttributeArchive;
    return std::nullopt;
}

// Returned whole rather than moved out of a longer function's result: GCC 12's optimiser takes such a
// move of an empty optional member for a read of uninitialised memory.
ParseResult resultOfKind(ParseResult::Kind kind) {
    ParseResult result;
    // The arguments keep their defaults, so a caller has to look at kind before it reads them.
    result.kind = kind;
    return result;
}

// Builds a fresh result, so whatever had been parsed before the error is dropped and cannot be
// mistaken for a usable set of arguments.
ParseResult usageError(std::string message) {
    ParseResult result;
    result.kind = ParseResult::Kind::UsageError;
    result.error = std::move(message);
    return result;
}

// Text that cannot be encoded becomes an empty string instead of a failure. That is acceptable for
// its one use, the bracketed detail in an error message, but it would silently lose a name if used
// for paths.
std::string utf8(std::u16string_view text) { return platform::encodeFileName(text).value_or(std::string()); }

}  // namespace

// The views point at string literals, so they stay valid for the whole run. parseArguments uses
// the word in its message about an option that does not apply.
std::string_view commandWord(Command command) {
    switch (command) {
        case Command::Name: return "name";
        case Command::Extension: return "ext";
        case Command::Case: return "case";
        case Command::Attribute: return "attr";
        case Command::Undo: return "undo";
    }
    return "";
}

std::string_view helpText() {
    // Each system's own paths and line ends; the run record is on both.
    static const std::string text = [] {
        // The order is fixed by the text itself: the first three pieces make up one usage list,
        // and kHelpCommandUndo completes the table that kHelpCommands begins. The joined string is
        // static, so later calls return a view of the same memory without building it again.
        std::string help(kHelpUsage);
        help.append(kHelpUsageUndo).append(kHelpCommands).append(kHelpCommandUndo).append(kHelpOptions);
        help.append(kHelpJournal).append(kHelpLists).append(kHelpTail).append(kHelpUndo);
        help.append(kHelpPaths).append(kHelpOutput).append(kHelpJsonNames).append(kHelpExit);
        return help;
    }();
    return text;
}

// Expects the arguments without the program name: args[0] is the command. The views need to
// outlive just the call, as paths, the list file and the journal are copied into strings. Checks
// on a single option happen in the loop, checks between options after it, so "--journal F --apply"
// and "--apply --journal F" are treated alike.
ParseResult parseArguments(const std::vector<std::string_view>& args) {
    if (args.empty()) return usageError("missing command: name, ext, case, attr or undo (see --help)");
    // These words count in first place without a command. Behind a command, --help and -h go
    // through kOptions, while a bare "help" is then a PATH.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return resultOfKind(ParseResult::Kind::Help);
    if (args[0] == "--version") return resultOfKind(ParseResult::Kind::Version);
    // The kind starts as Run, and the successful returns at the end rely on that.
    ParseResult result;
    const std::optional<Command> command = commandNamed(args[0]);
    if (!command) {
        return usageError("unknown command '" + std::string(args[0]) + "': name, ext, case, attr or undo (see --help)");
    }

    // A reference into result, so filling it fills what is returned.
    Arguments& a = result.arguments;
    a.command = *command;
    // Arguments has defaults for both the case operation and the attribute change, so it cannot
    // show whether the user chose one. These optionals can: empty means no such option was seen,
    // which the checks after the loop refuse.
    std::optional<CaseOperation> caseOperation;
    std::optional<AttributeChange> attributeChange;
    // The --set or --clear seen earlier, kept for the message about a conflicting second one. It
    // views the caller's argument and so stays valid across iterations.
    std::string_view attributeOption;
    bool onlyPaths = false;

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is shorter than two characters and counts as a PATH. After "--" every
        // argument lands here, including "--help" or a second "--".
        if (onlyPaths || arg.size() < 2 || arg[0] != '-') {
            // An empty argument is caught here with or without a preceding "--", because its
            // length is below two. It typically comes from an unset shell variable in quotes, and
            // is refused rather than handed on as a path.
            if (arg.empty()) return usageError("empty PATH");
            a.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }

        // Splits at the first '='. For "--start=001" it is at index 7, which gives the name
        // "--start" and later the value "001"; "--search=a=b" searches for "a=b". Without '=' the
        // result is npos, and substr(0, npos) is the whole argument.
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionInfo* info = nullptr;
        // Running on after a match does no harm, since the names in the table are distinct.
        for (const OptionInfo& candidate : kOptions) {
            if (candidate.name == name) info = &candidate;
        }
        if (!info) return usageError("unknown option " + std::string(name) + " (see --help)");
        // Asked before the value is taken, so an option that does not fit the command is reported
        // as such even when its value is missing too.
        if (!appliesTo(info->option, a.command)) {
            return usageError("option " + std::string(name) + " does not apply to " +
                              std::string(commandWord(a.command)));
        }

        std::string_view value;
        if (info->takesValue) {
            // "--replace=" is a given but empty value, not a missing one, and does not reach for
            // the next argument.
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, so "--search --after" searches
                // for the text "--after" and a text may begin with a dash. Advancing i keeps the
                // loop from reading the value again as a PATH or an option.
                value = args[++i];
            } else {
                return usageError("option " + std::string(name) + " needs a value");
            }
        } else if (equals != std::string_view::npos) {
            // Refuses even "--apply=", where nothing follows the sign.
            return usageError("option " + std::string(name) + " takes no value");
        }
        // Decoded for the name and ext texts, which are held as UTF-16. --from, --journal, --sort,
        // --set and --clear use the undecoded value instead, so file names keep their exact bytes.
        const std::u16string text = platform::decodeFileName(value);
        // False stands for ext in the cases that use it, because appliesTo has already limited
        // those options to name and ext.
        const bool onName = a.command == Command::Name;

        // A repeated text option simply overwrites the earlier value: "--start 1 --start 5" leaves
        // 5. Case operations and attribute changes are stricter and refuse a second, different
        // choice.
        switch (info->option) {
            case Option::Template: (onName ? a.nameInputs.templateText : a.extensionInputs.templateText) = text; break;
            case Option::Start: (onName ? a.nameInputs.startText : a.extensionInputs.startText) = text; break;
            case Option::Step: (onName ? a.nameInputs.incrementText : a.extensionInputs.incrementText) = text; break;
            case Option::After:
                (onName ? a.nameInputs.position : a.extensionInputs.position) = NumberPosition::After;
                break;
            case Option::Search: (onName ? a.nameInputs.searchText : a.extensionInputs.searchText) = text; break;
            case Option::Replace:
                (onName ? a.nameInputs.replacementText : a.extensionInputs.replacementText) = text;
                break;
            case Option::Upper:
            case Option::Lower:
            case Option::Capitalize: {
                const CaseOperation op = info->option == Option::Upper   ? CaseOperation::Upper
                                         : info->option == Option::Lower ? CaseOperation::Lower
                                                                         : CaseOperation::Capitalize;
                // Repeating the same operation is accepted, so "--upper --upper" passes. "--upper
                // --lower" fails, and the message names --lower, the one that came second.
                if (caseOperation && *caseOperation != op) {
                    return usageError("option " + std::string(name) +
                                      ": give only one of --upper, --lower and --capitalize");
                }
                caseOperation = op;
                break;
            }
            case Option::Base: a.caseParts.baseName = true; break;
            case Option::Extension: a.caseParts.extension = true; break;
            case Option::Set:
            case Option::Clear: {
                const AttributeChange change =
                    info->option == Option::Set ? AttributeChange::Set : AttributeChange::Clear;
                // Looked up before the conflict check, so a misspelt word is reported as unknown
                // even after an earlier valid --set.
                const std::optional<uint32_t> bit = attributeNamed(value);
                if (!bit) {
                    return usageError("option " + std::string(name) + ": unknown attribute '" + std::string(value) +
                                      "' (readonly, hidden, system or archive)");
                }
                // The bit is compared only once attributeChange is set; before that it is just the
                // default. "--set hidden --set hidden" passes, whereas "--set hidden --clear
                // hidden" and "--set hidden --set system" are both refused, since Arguments has
                // room for one change of one attribute.
                if (attributeChange && (*attributeChange != change || a.attributeBit != *bit)) {
                    return usageError("option " + std::string(name) + ": attr takes one --set or --clear, after " +
                                      std::string(attributeOption));
                }
                attributeChange = change;
                attributeOption = name;
                a.attributeBit = *bit;
                break;
            }
            case Option::Apply: a.apply = true; break;
            case Option::Names: a.names = true; break;
            case Option::From:
                // A "-" arrives here as the option's value and is stored as it is; it never passes
                // the PATH test at the top of the loop.
                if (value.empty()) return usageError("option --from needs a FILE, or - for standard input");
                a.from = std::string(value);
                break;
            case Option::Null: a.nullSeparated = true; break;
            case Option::Json: a.json = true; break;
            case Option::Journal:
                // An empty journal in Arguments means that the option was not given. Accepting an
                // empty value would quietly fall back to the default journal although the user
                // asked for a certain file.
                if (value.empty()) return usageError("option --journal needs a file name");
                a.journal = value;
                break;
            case Option::Sort: {
                const std::optional<SortKey> key = sortKeyNamed(value);
                if (!key) {
                    return usageError("option --sort: unknown key '" + std::string(value) +
                                      "' (name, mtime, size, type or path)");
                }
                a.sort = key;
                break;
            }
            case Option::Reverse: a.reverse = true; break;
            case Option::Resolve: a.resolve = true; break;
            // Leaves at once, so later arguments and the checks below are not looked at: "case
            // --help" works without an operation. Errors to its left still win, and directly after
            // an option that needs a value, "--help" is that value.
            case Option::Help: result.kind = ParseResult::Kind::Help; return result;
        }
    }

    if (a.command == Command::Case) {
        if (!caseOperation) return usageError("case needs --upper, --lower or --capitalize");
        a.caseOperation = *caseOperation;
        // caseCommandRefusal decides whether the chosen parts will do. A returned text means no,
        // and it is added in brackets to the command-line wording.
        if (const auto refusal = caseCommandRefusal(a.caseParts, 1)) {
            return usageError("case needs --base, --extension or both (" + utf8(*refusal) + ")");
        }
    }
    // The attribute bit needs no check of its own, since the loop sets it together with
    // attributeChange.
    if (a.command == Command::Attribute) {
        if (!attributeChange) return usageError("attr needs --set WORD or --clear WORD");
        a.attributeChange = *attributeChange;
    }
    if (a.command == Command::Undo) {
        // Undo has to return before the checks below, because a call without any PATH is valid for
        // it and would otherwise end in "no PATH given". Nothing is skipped by this: appliesTo has
        // already refused --apply, --from, --names and the rest.
        if (a.paths.size() > 1) return usageError("undo takes one JOURNAL at most");
        return result;
    }
    // This also settles --journal with --names: without --apply it fails here, and with --apply it
    // fails in the --names block below.
    if (!a.journal.empty() && !a.apply) return usageError("option --journal records a run and needs --apply");
    // Likewise rules out --null with --names, as it demands --from and --names then refuses that.
    if (a.nullSeparated && !a.from) return usageError("option --null goes with --from FILE");
    if (a.names) {
        // Names read from standard input belong to no file, so the options refused in this block,
        // which rename, order or list files, have nothing to work on. --json remains allowed.
        if (a.apply) return usageError("option --names touches no disk and cannot go with --apply");
        if (a.resolve) return usageError("option --resolve orders renames on disk and cannot go with --names");
        if (a.sort || a.reverse) {
            return usageError("options --sort and --reverse order listed PATHs and cannot go with --names");
        }
        if (!a.paths.empty() || a.from) {
            return usageError("option --names reads names from standard input and takes no PATH");
        }
    } else if (a.paths.empty() && !a.from) {
        // One source of PATHs is enough, and both may be given together. A --from list is not read
        // at this point, so one that turns out to be empty passes here and is left to the caller.
        return usageError("no PATH given (or --from FILE, or --names to read names from standard input)");
    }
    return result;
}

}  // namespace quill::cli
