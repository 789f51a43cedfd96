#pragma once

namespace quill::platform {

// The shell's setting that shows the extensions of known file types. The picker needs it on, so that
// the text of every item is the item's whole name. Only Windows has such a setting: elsewhere names are
// always shown whole, reading gives true and writing changes nothing.
bool readShowExtensions();
void writeShowExtensions(bool on);

}  // namespace quill::platform
