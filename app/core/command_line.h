#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The window's command line: the paths a file manager passes to open (a desktop entry's %F), and
// the two options every installed program answers.
struct WindowCommandLine {
    enum class Kind { Open, Help, Version, UsageError };
    Kind kind = Kind::Open;
    std::vector<std::u16string> paths;  // as given; the front end makes them absolute
    std::u16string error;               // one line, without the program's name, for UsageError
};

WindowCommandLine parseWindowCommandLine(const std::vector<std::u16string>& arguments);

// What --help prints, keyboard shortcuts included; UTF-8, ending in a line feed.
std::string windowHelpText();

// What --version prints: the release, without its patch level.
std::string_view versionText();

}  // namespace quill
