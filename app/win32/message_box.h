#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <windows.h>

namespace quill {

// The program's name: its file's name without folder and extension. Every message box shows it.
std::u16string programName();

// Every message of the window: modal, OK only, owned by `owner`, captioned with the program's name.
void showMessage(HWND owner, std::u16string_view text);

// Tests take the messages instead of a person: while set, showMessage calls it and shows nothing.
using MessageInterceptor = std::function<void(HWND owner, std::u16string_view caption, std::u16string_view text)>;
void setMessageInterceptor(MessageInterceptor interceptor);

}  // namespace quill
