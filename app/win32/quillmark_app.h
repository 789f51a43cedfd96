#pragma once

#include <string>
#include <vector>

namespace quill {

// The program: registers the common controls, runs the main window modally and ends with it. The
// paths a file manager passes on the command line are listed when the window opens; --help and
// --version answer on the console the program was started from.
class CQuillmarkApp {
public:
    // Returns the process's exit code once the window has closed.
    // Started by Explorer's context-menu entry (kExplorerOption first), the paths join the window that
    // an earlier start of the same selection opened a moment before, where there is one.
    int run(std::vector<std::u16string> arguments);
};

// The window classes of the common controls the main window and its dialogs use.
void registerCommonControls();

// The process's arguments after the program's name, as the system splits its wide command line.
std::vector<std::u16string> commandLineArguments();

}  // namespace quill
