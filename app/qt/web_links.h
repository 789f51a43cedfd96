#pragma once

#include <QString>

namespace quill {

// The product web address, a build setting (QUILLMARK_WEB_ADDRESS).
QString productWebAddress();

// Hands the address to the desktop's browser. Whether one opens is not reported.
void openProductWebAddress();

}  // namespace quill
