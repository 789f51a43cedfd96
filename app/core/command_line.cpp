#include "app/core/command_line.h"

#include <utility>

namespace quill {
namespace {

WindowCommandLine only(WindowCommandLine::Kind kind, std::u16string error = {}) {
    WindowCommandLine result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

}  // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::u16string>& arguments) {
    WindowCommandLine result;
    bool onlyPaths = false;
    for (const std::u16string& argument : arguments) {
        if (onlyPaths || argument.size() < 2 || argument[0] != u'-') {
            // An empty argument names no file; a file manager never passes one.
            if (!argument.empty()) result.paths.push_back(argument);
            continue;
        }
        if (argument == u"--") {
            onlyPaths = true;
        } else if (argument == u"--help" || argument == u"-h") {
            return only(WindowCommandLine::Kind::Help);
        } else if (argument == u"--version") {
            return only(WindowCommandLine::Kind::Version);
        } else {
            return only(WindowCommandLine::Kind::UsageError,
                        u"unknown option " + argument + u" (see --help; put -- before a path that begins with '-')");
        }
    }
    return result;
}

std::string windowHelpText() {
    return R"(usage: quillmark [--] [PATH...]
       quillmark --help | --version

Opens the Quillmark window, which renames files and folders in batches. Each PATH, a file or a
folder, is listed at start as the add button lists picked paths: a path given twice is listed once,
and a folder is one row (the folder itself is renamed, not its contents). A relative PATH is taken
from the current directory. Files and folders dropped onto the list from a file manager are listed
the same way.

Keyboard:
  Ctrl+O               add files and folders
  Delete               remove the selected rows (while the list has the focus); no file is deleted
  Alt+Up, Alt+Down     move the selected rows up or down (in the list); the numbers follow the rows
  Shift+F10, Menu      the list's menu: sort by name, date, size, type or path, reverse, move, delete
  F5, Ctrl+Enter       start the rename run
  Ctrl+Z               rename back what the last run renamed (in a field it undoes the typing)
  Tab, Shift+Tab       move between the fields; the arrow keys choose within a pair of buttons
  Ctrl+Tab, Ctrl+PgDn  next page; Ctrl+Shift+Tab, Ctrl+PgUp: previous page
  Esc                  close the window

Options:
  --                   every later argument is a PATH, even one that begins with '-'
  -h, --help           this text
  --version            the program's version

Exit status: 0 when the window was closed; 1 when it could not open (no display); 2 for an unknown
option.
)";
}

std::string_view versionText() { return QUILLMARK_VERSION; }

}  // namespace quill
