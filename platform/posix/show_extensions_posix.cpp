#include "platform/show_extensions.h"

namespace quill::platform {

// File dialogs here always show whole names; there is no setting to save or force.
bool readShowExtensions() { return true; }

void writeShowExtensions(bool) {}

}  // namespace quill::platform
