#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quill::cli {

// Standard streams as the POSIX program has them: bytes in and out, no "\r\n" translation, UTF-8 on
// a console (its code page is put back at exit), the progress bar's escape sequences understood.
void prepareWindowsStreams();

// A list read from a file or a pipe, as UTF-8: one that is not valid UTF-8 (and has no byte-order mark)
// is taken to be text in the ANSI code page, as cmd's "dir /b > list.txt" writes it. nullopt when it
// is not valid in that code page either.
std::optional<std::string> listAsUtf8(std::string data);

// The wide command line as the UTF-8 bytes the parser reads. Fails with the position of the first
// argument that holds a lone surrogate, which no UTF-8 decodes back to.
struct ArgumentBytes {
    std::vector<std::string> arguments;
    std::optional<size_t> badArgument;
};
ArgumentBytes argumentBytes(int argc, wchar_t** argv);

}  // namespace quill::cli
