#include "platform/show_extensions.h"

#include <windows.h>
#include <shlobj.h>

namespace quill::platform {

// The mask selects the show-extensions flag alone, so no other shell setting is read or written.
bool readShowExtensions() {
    SHELLSTATE state{};
    SHGetSetSettings(&state, SSF_SHOWEXTENSIONS, FALSE);
    return state.fShowExtensions != 0;
}

void writeShowExtensions(bool on) {
    SHELLSTATE state{};
    state.fShowExtensions = on ? TRUE : FALSE;
    SHGetSetSettings(&state, SSF_SHOWEXTENSIONS, TRUE);
}

}  // namespace quill::platform
