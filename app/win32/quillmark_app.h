#pragma once

namespace quill {

// The program: registers the common controls, runs the main window modally and ends with it.
class CQuillmarkApp {
public:
    // Returns the process's exit code once the window has closed.
    int run();
};

}  // namespace quill
