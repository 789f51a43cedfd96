// Every #include of the source tree against the layers' arrows. A header-only include from a lower
// layer to a higher one compiles and links, so only reading the includes shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace quill {
namespace {

namespace fs = std::filesystem;

// One row of the layer table. `prefix` is also the area's identity: entries of `mayInclude` are
// compared with it as whole strings, so an entry spelled differently from every row's prefix
// permits nothing.
struct Area {
    std::string_view prefix;                   // of a path from the source root; the longest match names a file's area
    std::vector<std::string_view> mayInclude;  // areas whose headers its files may include besides its own
    bool qt;                                   // may include Qt's headers
    bool windows;                              // may include the Windows headers
    bool any;                                  // tests, benchmarks, fuzzers and resources include what they need
};

// The arrows point down: rules <- filelist <- actions <- app/core, which also uses the picker's core;
// the platform is used from actions upward; Qt only in the Qt window and the picker's dialog and
// model; the Windows headers only in the Windows platform code and the native front ends.
const std::vector<Area> kAreas = {
    {"rules/", {}, false, false, false},
    {"filelist/", {"rules/"}, false, false, false},
    {"platform/", {}, false, false, false},
    {"platform/posix/", {"platform/"}, false, false, false},
    {"platform/win32/", {"platform/"}, false, true, false},
    {"actions/", {"filelist/", "rules/", "platform/"}, false, false, false},
    {"picker/", {"filelist/", "rules/", "platform/"}, false, false, false},
    {"picker/select_dialog",
     {"picker/", "picker/folder_model", "filelist/", "rules/", "platform/"},
     true,
     false,
     false},
    {"picker/folder_model", {"picker/", "filelist/", "rules/", "platform/"}, true, false, false},
    {"picker/win32/", {"picker/", "filelist/", "rules/", "platform/"}, false, true, false},
    {"app/core/", {"picker/", "actions/", "filelist/", "rules/", "platform/"}, false, false, false},
    {"app/qt/",
     {"app/core/", "picker/", "picker/select_dialog", "actions/", "filelist/", "rules/", "platform/"},
     true,
     true,
     false},
    {"app/win32/",
     {"app/core/", "picker/", "picker/win32/", "actions/", "filelist/", "rules/", "platform/"},
     false,
     true,
     false},
    {"cli/", {"cli/win/", "actions/", "filelist/", "rules/", "platform/"}, false, false, false},
    {"cli/win/", {"cli/", "actions/", "filelist/", "rules/", "platform/"}, false, true, false},
    {"tests/", {}, true, true, true},
    {"bench/", {}, true, true, true},
    {"fuzz/", {}, true, true, true},
    {"res/", {}, true, true, true},
};

// Finds the area by the longest matching prefix, so the order of the table does not matter:
// "platform/posix/system_calls.h" matches both "platform/" and "platform/posix/" and gets the
// second. Prefixes are plain text and need not end at a slash, which is how "picker/select_dialog"
// covers both the .h and the .cpp. Returns null when nothing matches, otherwise a pointer into
// `kAreas`, so two results can be compared by address.
const Area* areaOf(std::string_view path) {
    const Area* best = nullptr;
    for (const Area& area : kAreas) {
        if (path.starts_with(area.prefix) && (!best || area.prefix.size() > best->prefix.size())) best = &area;
    }
    return best;
}

// Takes a capital Q followed by a letter at the start, as in "QString" or "QtCore/QString", or a
// whole lower-case name such as "qglobal.h". The standard header "queue" has no ".h" and stays
// out.
bool isQtHeader(std::string_view name) {
    static const std::regex qt(R"(^(Q[A-Za-z]|Qt|q[a-z]+\.h$))");
    return std::regex_search(std::string(name), qt);
}

// Matches the whole name, so "stdio.h" is not taken for "io.h", and ignores case, because
// "Windows.h" and "windows.h" name the same header on Windows.
bool isWindowsHeader(std::string_view name) {
    static const std::regex windows(
        R"(^(windows|windowsx|win[a-z0-9]+|shlobj|shellapi|shobjidl|shlwapi|commctrl|commdlg|objbase|ole2|oleauto|uxtheme|dwmapi|io|direct)\.h$)",
        std::regex::icase);
    return std::regex_search(std::string(name), windows);
}

// Why `file` may not hold `#include <name>` (angled) or `#include "name"`, or nothing when it may.
std::optional<std::string> refusal(std::string_view file, std::string_view name, bool angled) {
    const Area* from = areaOf(file);
    if (!from) return "belongs to no layer";
    // Must come before the checks on the included name: a test may include "window_test.moc",
    // which lies in no area and would be refused further down.
    if (from->any) return std::nullopt;
    // Angled names are tested only for the Qt and Windows families; others, such as <vector>, pass
    // without a look at the table.
    if (angled) {
        if (isQtHeader(name) && !from->qt) return "Qt outside the Qt window and the picker's dialog";
        if (isWindowsHeader(name) && !from->windows) return "a Windows header in platform-free code";
        return std::nullopt;
    }
    // A quoted name has to be spelled from the source root. "number.h" included from within rules/
    // matches no prefix and is refused, although the file is a neighbour. Headers of the areas
    // marked `any` are refused too, so no layer can depend on tests or benchmarks.
    const Area* to = areaOf(name);
    if (!to || to->any) return "not a header of a layer, by its path from the source root";
    // An area may include its own headers without listing itself. Permission does not pass down to
    // a more specific area: actions/ lists "platform/", yet "platform/posix/system_calls.h"
    // belongs to "platform/posix/" and is refused.
    if (to != from &&
        std::find(from->mayInclude.begin(), from->mayInclude.end(), to->prefix) == from->mayInclude.end()) {
        return "points up or across the layers, to " + std::string(to->prefix);
    }
    return std::nullopt;
}

// Checks `refusal` on names alone, without opening files, so the paths need not exist. When an
// arrow in the table changes, the cases here that cross it change too.
TEST(IncludeRules, ArrowsOfTheTable) {
    const struct {
        const char* file;
        const char* name;
        bool angled;
        bool allowed;
    } cases[] = {
        {"rules/name_rules.cpp", "rules/number.h", false, true},
        {"rules/name_rules.h", "filelist/file_list.h", false, false},
        {"filelist/file_list.h", "rules/name_split.h", false, true},
        {"filelist/new_names.h", "actions/rename_run.h", false, false},
        {"actions/rename_run.cpp", "platform/rename.h", false, true},
        {"actions/rename_run.cpp", "platform/posix/system_calls.h", false, false},
        {"actions/case_format.h", "app/core/control_ids.h", false, false},
        {"platform/rename.h", "rules/name_split.h", false, false},
        {"platform/posix/rename_posix.cpp", "platform/posix/system_calls.h", false, true},
        {"platform/win32/rename_win32.cpp", "windows.h", true, true},
        {"platform/posix/rename_posix.cpp", "windows.h", true, false},
        {"picker/add_files.cpp", "filelist/add_paths.h", false, true},
        {"picker/add_files.h", "actions/rename_run.h", false, false},
        {"picker/select_dialog.h", "QFileDialog", true, true},
        {"picker/select_dialog.cpp", "picker/select_dialog.h", false, true},
        {"picker/picker_state.h", "QString", true, false},
        {"picker/win32/select_dialog_win32.cpp", "commdlg.h", true, true},
        {"picker/win32/select_dialog_win32.h", "QFileDialog", true, false},
        {"app/win32/quillmark_dlg.cpp", "picker/win32/select_dialog_win32.h", false, true},
        {"app/core/main_window_controller.h", "picker/add_files.h", false, true},
        {"app/core/main_window_controller.h", "picker/select_dialog.h", false, false},
        {"app/core/main_window_view.h", "QWidget", true, false},
        {"app/core/layout.h", "app/qt/quillmark_dlg.h", false, false},
        {"app/core/layout.h", "Windows.h", true, false},
        {"app/qt/quillmark_dlg.cpp", "picker/select_dialog.h", false, true},
        {"app/qt/quillmark_dlg.cpp", "QtCore/QString", true, true},
        {"app/qt/quillmark_dlg.cpp", "app/win32/main_dialog.h", false, false},
        {"app/win32/main_dialog.cpp", "app/core/main_window_controller.h", false, true},
        {"app/win32/main_dialog.cpp", "commctrl.h", true, true},
        {"cli/commands.cpp", "filelist/new_names.h", false, true},
        {"cli/win/console.cpp", "windows.h", true, true},
        {"cli/commands.cpp", "windows.h", true, false},
        {"cli/main.cpp", "cli/win/console.h", false, true},
        {"cli/path_list.cpp", "platform/path_arguments.h", false, true},
        {"app/qt/quillmark_app.cpp", "platform/path_arguments.h", false, true},
        {"app/win32/quillmark_app.cpp", "platform/path_arguments.h", false, true},
        {"app/qt/quillmark_app.cpp", "cli/path_list.h", false, false},
        {"app/win32/quillmark_app.cpp", "cli/arguments.h", false, false},
        {"app/qt/quillmark_app.cpp", "cli/commands.h", false, false},
        {"platform/path_arguments.h", "cli/path_list.h", false, false},
        {"cli/commands.cpp", "app/core/control_ids.h", false, false},
        {"cli/main.cpp", "window_test.moc", false, false},
        {"tests/app/window_test.cpp", "window_test.moc", false, true},
        {"bench/app/keystroke_bench.cpp", "app/qt/quillmark_dlg.h", false, true},
        {"docs/notes.cpp", "rules/number.h", false, false},
    };
    for (const auto& c : cases) {
        // `refusal` returns a reason when the include is forbidden, so an empty result means
        // allowed, hence the negation.
        EXPECT_EQ(!refusal(c.file, c.name, c.angled).has_value(), c.allowed) << c.file << " -> " << c.name;
    }
}

// Resource scripts count as sources because they hold #include lines as well. The comparison is
// case-sensitive.
bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".rc";
}

// Build trees (any folder holding a CMakeCache.txt) and hidden folders hold no sources of ours.
std::vector<fs::path> sourcesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    // Written with an explicit iterator because skipping a folder is a call on the iterator
    // itself, which a range-based loop hides.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            // Applies to entries below the root, never to the root itself, so a source tree that
            // is configured in place is still searched.
            if (path.filename().string().starts_with('.') || fs::exists(path / "CMakeCache.txt")) {
                // Affects only the folder the iterator stands on, and has to be called before the
                // loop advances into it.
                it.disable_recursion_pending();
            }
        } else if (it->is_regular_file() && isSource(path)) {
            files.push_back(path);
        }
    }
    // The order of directory entries is unspecified; sorting reports failures in the same order on
    // every machine.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(IncludeRules, EveryIncludeOfTheTreeFollowsTheArrows) {
    const fs::path root = QUILL_SOURCE_DIR;
    const std::vector<fs::path> files = sourcesBelow(root);
    // With few or no files found, the loop below would pass having checked next to nothing, so the
    // test stops here instead.
    ASSERT_GT(files.size(), 50u) << "the source tree was not found at " << root;
    // Group 1 is the opening mark and group 2 the name. Lines are matched as text, not
    // preprocessed, so includes under every #if branch are checked on whichever platform the test
    // runs. A line that starts with // does not match.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    size_t includes = 0;
    for (const fs::path& path : files) {
        // `generic_string` gives forward slashes on Windows too, as the prefixes in the table are
        // written.
        const std::string file = fs::relative(path, root).generic_string();
        std::ifstream in(path);
        std::string line;
        // The line number advances in the loop header, so lines skipped by `continue` are counted
        // as well.
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            ++includes;
            if (const auto why = refusal(file, match[2].str(), match[1] == "<")) {
                // Records a failure without ending the test, so one run lists every forbidden
                // include with its file and line.
                ADD_FAILURE() << file << ":" << number << ": #include " << match[1] << match[2]
                              << (match[1] == "<" ? ">" : "\"") << ": " << *why;
            }
        }
    }
    // Guards against a pattern that stops matching: with no includes recognised, the loop would
    // report nothing and the test would pass.
    EXPECT_GT(includes, 200u);
}

}  // namespace
}  // namespace quill
